#include "platform/linux/sysfs_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace morvane {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

std::optional<std::string> ReadSysfsText(int fd) {
  constexpr size_t kMaxBytes = 65536;
  std::string text;
  char buffer[4096];
  while (text.size() <= kMaxBytes) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
  }
  return std::nullopt;
}

std::optional<std::string> ReadSysfsFile(const std::string& path) {
  const FileDescriptor reader(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (reader.get() < 0) return std::nullopt;
  return ReadSysfsText(reader.get());
}

}  // namespace morvane
