#include "platform/linux/console_locks.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace morvane {

ConsoleLocks::ConsoleLocks(const std::string& path) {
  if (path.empty()) return;
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ >= 0 && !Read()) {
    close(fd_);
    fd_ = -1;
  }
  if (fd_ >= 0) atOpen_ = *Read();
}

ConsoleLocks::~ConsoleLocks() {
  if (fd_ >= 0) close(fd_);
}

bool ConsoleLocks::UndoTurnedOn(unsigned locks) const {
  const std::optional<unsigned> now = Read();
  if (!now) return false;
  const unsigned turnedOn = *now & ~atOpen_ & locks & 7u;
  if (turnedOn == 0) return false;
  return ioctl(fd_, KDSKBLED, static_cast<unsigned long>(*now & ~turnedOn & 0x77u)) == 0;
}

std::optional<unsigned> ConsoleLocks::Read() const {
  char flags = 0;
  if (fd_ < 0 || ioctl(fd_, KDGKBLED, &flags) != 0) return std::nullopt;
  return static_cast<unsigned>(static_cast<unsigned char>(flags));
}

}  // namespace morvane
