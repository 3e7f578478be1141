#include "platform/linux/put_back_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/linux/directory_scan.h"
#include "platform/linux/small_files.h"

namespace morvane {
namespace {

// How much of another users' directory a run looks at, at most: enough for
// every run that could be alive at once, few enough that a directory
// someone filled with files costs no noticeable time.
constexpr int kMaxEntriesRead = 4096;
constexpr size_t kMaxRecordsRead = 64;

// Names a record of kind may have: PREFIX.UID.N, and the PREFIX and
// PREFIX.XXXXXX of earlier versions.
bool RecordNamed(const char* name, const RecordKind& kind) {
  const size_t prefix = std::strlen(kind.prefix);
  if (std::strncmp(name, kind.prefix, prefix) != 0) return false;
  return name[prefix] == '\0' || (name[prefix] == '.' && name[prefix + 1] != '\0');
}

bool OwnName(const std::string& name, const RecordKind& kind, uid_t user) {
  for (int n = 0; n < kRecordNamesPerUser; ++n) {
    if (name == RecordName(kind, user, n)) return true;
  }
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_ino == b.st_ino && a.st_dev == b.st_dev; }

// Removes name from the directory if it still names the file seen.
void RemoveIfSame(int directory, const char* name, const struct stat& seen) {
  struct stat now {};
  if (fstatat(directory, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, seen)) {
    unlinkat(directory, name, 0);
  }
}

// Something at a record's name that cannot be a record (a link, a FIFO, a
// socket): no run ever holds it, so it goes where the directory allows. A
// directory stays: removing its contents is no business of ours.
void RemoveNonRecord(int directory, const char* name) {
  struct stat seen {};
  if (fstatat(directory, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode)) return;
  RemoveIfSame(directory, name, seen);
}

// An open file description's lock on the whole file, never waited for. A
// write lock needs the file open for writing: only its writer (and root)
// can take the live-run mark. A read lock can be had by anyone who may read
// it, alongside other read locks, and only while no write lock is held.
bool Lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Reads one record at name, unless a live run holds it (or, with owner, it
// is not that user's), and puts back what it names; then removes it.
// O_NONBLOCK: a FIFO at the name must not wait for a writer; O_NOFOLLOW: a
// link is never followed.
void PutBackOne(int directory, const char* name, const RecordKind& kind, std::optional<uid_t> owner,
                const PutBackSetting& putBack, std::vector<std::string>& left) {
  const FileDescriptor record(openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (record.get() < 0) {
    if (errno == ELOOP || errno == ENXIO) RemoveNonRecord(directory, name);
    return;
  }
  struct stat seen {};
  if (fstat(record.get(), &seen) != 0 || !S_ISREG(seen.st_mode)) {
    RemoveNonRecord(directory, name);
    return;
  }
  // Another user's file at this user's name stands in nobody's way: this
  // user's run passes over it (and removes it where the directory allows).
  if (owner && seen.st_uid != *owner) {
    RemoveIfSame(directory, name, seen);
    return;
  }
  if (seen.st_nlink != 1 || !Lock(record.get(), F_RDLCK)) return;
  const std::optional<std::string> text = ReadSmallText(record.get(), kRecordMaxBytes);
  if (text && (!kind.rootOnly || seen.st_uid == 0)) {
    for (const RecordedSetting& line : ParseRecord(*text, kind)) {
      std::string notBack = putBack(line);
      if (!notBack.empty()) left.push_back(std::move(notBack));
    }
  }
  // Read, or too large to be one, it is no live run's record: it goes.
  RemoveIfSame(directory, name, seen);
}

FileDescriptor OpenDirectory(const std::string& path) {
  return FileDescriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Writes the whole text; 0, or the errno of the write that failed.
int WriteWhole(int fd, const std::string& text) {
  for (size_t written = 0; written < text.size();) {
    const ssize_t wrote = write(fd, text.data() + written, text.size() - written);
    if (wrote > 0) {
      written += static_cast<size_t>(wrote);
    } else if (wrote == 0 || errno != EINTR) {
      return wrote == 0 ? EIO : errno;
    }
  }
  return 0;
}

// One try at a record of text at name in directory (path for created): its
// descriptor, marked; -1 with error 0 when another process took hold of
// the new file first, EEXIST when the name is taken, another errno when the
// directory takes none.
int KeepAt(int directory, const std::string& name, const std::string& path, const std::string& text, bool othersRead,
           const PutBackRecord::CreatedHook& created, int& error) {
  // A new file of this run's alone (mode 0600): the mark is taken before
  // anyone but this user or root may open it.
  const int fd = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (created) created(path);
  struct stat mine {};
  const bool marked = fstat(fd, &mine) == 0 && Lock(fd, F_WRLCK);
  if (marked) {
    error = WriteWhole(fd, text);
    if (error == 0 && othersRead && fchmod(fd, 0644) != 0) error = errno;
  }
  // Only this user or root could have opened it meanwhile, and either may
  // also have removed it: then it is no record of ours any more.
  struct stat now {};
  const bool stillMine = fstatat(directory, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, mine);
  if (marked && error == 0 && stillMine) return fd;
  if (stillMine) unlinkat(directory, name.c_str(), 0);
  close(fd);
  return -1;
}

}  // namespace

std::string RecordName(const RecordKind& kind, uid_t user, int n) {
  return std::string(kind.prefix) + "." + std::to_string(user) + "." + std::to_string(n);
}

std::vector<RecordedSetting> ParseRecord(const std::string& text, const RecordKind& kind) {
  std::vector<RecordedSetting> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    RecordedSetting recorded{line.substr(0, space), line.substr(space + 1)};
    if (kind.takes(recorded)) lines.push_back(std::move(recorded));
  }
  return lines;
}

std::string FormatRecord(const std::vector<RecordedSetting>& lines, const RecordKind& kind) {
  std::string text;
  for (const RecordedSetting& line : lines) {
    if (kind.takes(line)) text += line.place + " " + line.value + "\n";
  }
  return text;
}

std::string LeftBehindCaveat(const std::vector<std::string>& left) {
  std::string message = "cannot put back what a run killed outright left: ";
  for (size_t i = 0; i < left.size(); ++i) message += (i == 0 ? "" : "; ") + left[i];
  return message;
}

std::string CheckRootsPlace(const std::string& directory) {
  struct stat status {};
  if (lstat(directory.c_str(), &status) != 0) {
    if (errno != ENOENT) return std::strerror(errno);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
    if (lstat(directory.c_str(), &status) != 0) return std::strerror(errno);
  }
  if (!S_ISDIR(status.st_mode)) return "not a directory";
  if (status.st_uid != 0 || (status.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return "not root's alone: owner " + std::to_string(status.st_uid) + ", mode " + mode;
  }
  return "";
}

std::vector<std::string> PutBackStaleRecords(const RecordPlace& own, const std::string& othersDirectory,
                                             const RecordKind& kind, const PutBackSetting& putBack) {
  std::vector<std::string> left;
  const uid_t user = geteuid();
  if (!own.directory.empty() && (!own.rootsAlone || CheckRootsPlace(own.directory).empty())) {
    const FileDescriptor directory = OpenDirectory(own.directory);
    for (int n = 0; directory.get() >= 0 && n < kRecordNamesPerUser; ++n) {
      PutBackOne(directory.get(), RecordName(kind, user, n).c_str(), kind, user, putBack, left);
    }
  }
  if (othersDirectory.empty()) return left;
  const FileDescriptor directory = OpenDirectory(othersDirectory);
  if (directory.get() < 0) return left;
  std::vector<std::string> names;
  int entries = 0;
  ScanDirectoryWhile(othersDirectory, [&](const char* name) {
    if (RecordNamed(name, kind) && !OwnName(name, kind, user)) names.emplace_back(name);
    return ++entries < kMaxEntriesRead && names.size() < kMaxRecordsRead;
  });
  for (const std::string& name : names) PutBackOne(directory.get(), name.c_str(), kind, std::nullopt, putBack, left);
  return left;
}

std::string PutBackRecord::Keep(const RecordPlace& place, const std::vector<RecordedSetting>& lines,
                                const CreatedHook& created) {
  Remove();
  if (place.directory.empty()) return "no directory for it";
  if (place.rootsAlone) {
    if (std::string why = CheckRootsPlace(place.directory); !why.empty()) return why;
  }
  struct stat status {};
  if (stat(place.directory.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
  const FileDescriptor directory = OpenDirectory(place.directory);
  if (directory.get() < 0) return std::strerror(errno);
  unprotected_ = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0;
  // Any member of the group may have to put the triggers back, and only
  // reads it for that; in a directory nobody else may enter it stays 0600.
  const bool othersRead = (status.st_mode & 077) != 0;
  const std::string text = FormatRecord(lines, kind_);
  bool lost = false;
  for (int n = 0; n < kRecordNamesPerUser; ++n) {
    const std::string name = RecordName(kind_, geteuid(), n);
    const std::string path = place.directory + "/" + name;
    int error = 0;
    const int fd = KeepAt(directory.get(), name, path, text, othersRead, created, error);
    if (fd >= 0) {
      fd_ = fd;
      path_ = path;
      return "";
    }
    if (error == EEXIST) continue;
    if (error != 0) return std::strerror(error);
    lost = true;
  }
  return lost ? "another process kept taking hold of the new record"
              : "all " + std::to_string(kRecordNamesPerUser) + " names of this user's records are taken";
}

void PutBackRecord::Remove() {
  if (fd_ < 0) return;
  struct stat mine {};
  struct stat now {};
  if (fstat(fd_, &mine) == 0 && lstat(path_.c_str(), &now) == 0 && SameFile(now, mine)) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace morvane
