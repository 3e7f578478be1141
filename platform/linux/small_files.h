// Reading the small files that the Linux hosts take from places others
// control (sysfs attributes, /proc entries, the records of what to put back):
// every read bounded, never through a link, never waiting on a FIFO or a
// device, through file descriptors that close themselves.
#ifndef MORVANE_PLATFORM_LINUX_SMALL_FILES_H_
#define MORVANE_PLATFORM_LINUX_SMALL_FILES_H_

#include <cstddef>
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

// A sysfs attribute is one page at most (a trigger file lists every trigger
// the kernel has); 64 KiB leaves room.
inline constexpr size_t kSmallFileMaxBytes = 65536;

// The whole text of the file open at fd, read from offset 0 (each read of a
// sysfs attribute gives its value now): nothing when a read fails (a FIFO
// or a socket cannot be read at an offset), or when the file holds more than
// maxBytes. Never reads more than maxBytes + 1 bytes, whatever the file does
// meanwhile.
std::optional<std::string> ReadSmallText(int fd, size_t maxBytes = kSmallFileMaxBytes);

// The same for the regular file at path, opened for reading only, without
// following a link in its place and without blocking: nothing for a link, a
// FIFO, a device, a directory, or a file that cannot be opened.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes = kSmallFileMaxBytes);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_SMALL_FILES_H_
