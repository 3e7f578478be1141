// Reading the small text files of sysfs (an LED's brightness and trigger)
// through file descriptors that close themselves.
#ifndef MORVANE_PLATFORM_LINUX_SYSFS_FILES_H_
#define MORVANE_PLATFORM_LINUX_SYSFS_FILES_H_

#include <optional>
#include <string>
#include <utility>

namespace morvane {

// An open file descriptor, closed when the object goes; -1 for none.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }

 private:
  int fd_;
};

// A sysfs attribute's whole text. Each read from offset 0 gives its value
// now; nothing when it cannot be read, or runs past 64 KiB (a trigger file
// lists every trigger the kernel has: one page at most).
std::optional<std::string> ReadSysfsText(int fd);

// The same for the file at path, opened for reading only, without
// following a link in its place and without blocking.
std::optional<std::string> ReadSysfsFile(const std::string& path);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_SYSFS_FILES_H_
