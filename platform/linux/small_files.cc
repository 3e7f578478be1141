#include "platform/linux/small_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

std::optional<std::string> ReadSmallText(int fd, size_t maxBytes) {
  std::string text;
  char buffer[4096];
  while (text.size() <= maxBytes) {
    const size_t want = std::min(sizeof buffer, maxBytes + 1 - text.size());
    const ssize_t got = pread(fd, buffer, want, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
  }
  return std::nullopt;
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes) {
  const FileDescriptor reader(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (reader.get() < 0 || fstat(reader.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return ReadSmallText(reader.get(), maxBytes);
}

}  // namespace morvane
