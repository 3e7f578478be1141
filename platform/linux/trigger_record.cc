#include "platform/linux/trigger_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/linux/lock_lights.h"
#include "platform/linux/small_files.h"

namespace morvane {
namespace {

// How much of a directory a run looks at, at most: enough for every run
// that could be alive at once, few enough that a directory someone filled
// with files costs no noticeable time.
constexpr int kMaxEntriesRead = 4096;
constexpr size_t kMaxRecordsRead = 64;

// How often Keep starts again under a new name when another process took
// hold of its new file first.
constexpr int kKeepAttempts = 4;

// Names a record may have: led-triggers.XXXXXX, and led-triggers, which
// earlier versions used (and the same for the other kinds' prefixes).
bool RecordName(const char* name, const RecordKind& kind) {
  const size_t prefix = std::strlen(kind.prefix);
  if (std::strncmp(name, kind.prefix, prefix) != 0) return false;
  return name[prefix] == '\0' || (name[prefix] == '.' && name[prefix + 1] != '\0');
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

// Reads one record at name, unless a live run holds it, and puts back what
// it names; then removes it. O_NONBLOCK: a FIFO at the name must not wait
// for a writer; O_NOFOLLOW: a link is never followed.
void PutBackOne(int directory, const char* name, const RecordKind& kind,
                const std::function<void(const RecordedTrigger&)>& putBack) {
  const int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO) RemoveNonRecord(directory, name);
    return;
  }
  struct stat seen {};
  const bool regular = fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode);
  if (!regular) {
    close(fd);
    RemoveNonRecord(directory, name);
    return;
  }
  // A run in progress holds its record locked; a lock that waits would let
  // whoever holds the file hold this run up.
  if (seen.st_nlink != 1 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  const std::optional<std::string> text = ReadSmallText(fd, kTriggerRecordMaxBytes);
  if (text && (!kind.rootOnly || seen.st_uid == 0)) {
    for (const RecordedTrigger& line : ParseRecord(*text, kind)) putBack(line);
  }
  // Read or too large to be one, it is no live run's record: it goes, the
  // lock still held, so that no other run reads it meanwhile.
  RemoveIfSame(directory, name, seen);
  close(fd);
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

// One try at a record of text at path (a mkostemp pattern, filled in):
// its descriptor, locked; -1 with error 0 when another process took hold of
// the new file first; -1 with error set when the directory takes none.
int KeepOnce(std::string& path, const std::string& text, const TriggerRecord::CreatedHook& created, int& error) {
  // mkostemp makes the file for this run alone (mode 0600, a name no one
  // had): the lock is taken before the group may open it, so no member can
  // take it first and hold this run up.
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (created) created(path);
  struct stat mine {};
  // Only this user or root could have opened it meanwhile, and either may
  // also have removed it: then it is no record of ours any more.
  bool kept = fstat(fd, &mine) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (kept) {
    error = WriteWhole(fd, text);
    // Any member of the group may have to put the triggers back, and only
    // reads it for that.
    if (error == 0 && fchmod(fd, 0644) != 0) error = errno;
    kept = error == 0;
  }
  struct stat now {};
  const bool stillMine = lstat(path.c_str(), &now) == 0 && SameFile(now, mine);
  if (kept && stillMine) return fd;
  if (stillMine) unlink(path.c_str());
  close(fd);
  return -1;
}

}  // namespace

bool PlainTriggerName(const std::string& word) {
  if (word.empty() || word.size() > 64) return false;
  return std::ranges::all_of(word, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
  });
}

const RecordKind& LedTriggerRecords() {
  static const RecordKind kind{
      "led-triggers",
      [](const RecordedTrigger& line) { return ParseLightName(line.light) && PlainTriggerName(line.trigger); }, false};
  return kind;
}

std::string FormatTriggerRecord(const std::vector<RecordedTrigger>& triggers) {
  return FormatRecord(triggers, LedTriggerRecords());
}

std::vector<RecordedTrigger> ParseTriggerRecord(const std::string& text) {
  return ParseRecord(text, LedTriggerRecords());
}

std::string FormatRecord(const std::vector<RecordedTrigger>& lines, const RecordKind& kind) {
  std::string text;
  for (const RecordedTrigger& line : lines) {
    if (kind.takes(line)) text += line.light + " " + line.trigger + "\n";
  }
  return text;
}

std::vector<RecordedTrigger> ParseRecord(const std::string& text, const RecordKind& kind) {
  std::vector<RecordedTrigger> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    RecordedTrigger recorded{line.substr(0, space), line.substr(space + 1)};
    if (kind.takes(recorded)) lines.push_back(std::move(recorded));
  }
  return lines;
}

void PutBackStaleTriggerRecords(const std::string& directory,
                                const std::function<void(const RecordedTrigger&)>& putBack) {
  PutBackStaleRecords(directory, LedTriggerRecords(), putBack);
}

void PutBackStaleRecords(const std::string& directory, const RecordKind& kind,
                         const std::function<void(const RecordedTrigger&)>& putBack) {
  if (directory.empty()) return;
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // The listing gets a descriptor of its own: closedir closes it.
  DIR* listing = fdopendir(dup(fd));
  if (listing == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> names;
  for (int entries = 0; entries < kMaxEntriesRead && names.size() < kMaxRecordsRead; ++entries) {
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    if (RecordName(entry->d_name, kind)) names.emplace_back(entry->d_name);
  }
  closedir(listing);
  for (const std::string& name : names) PutBackOne(fd, name.c_str(), kind, putBack);
  close(fd);
}

std::string TriggerRecord::Keep(const std::string& directory, const std::vector<RecordedTrigger>& triggers,
                                const CreatedHook& created) {
  Remove();
  if (directory.empty()) return "no directory for it";
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
  unprotected_ = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0;
  const std::string text = FormatRecord(triggers, kind_);
  for (int attempt = 0; attempt < kKeepAttempts; ++attempt) {
    std::string path = directory + "/" + kind_.prefix + ".XXXXXX";
    int error = 0;
    const int fd = KeepOnce(path, text, created, error);
    if (error != 0) return std::strerror(error);
    if (fd < 0) continue;
    fd_ = fd;
    path_ = std::move(path);
    return "";
  }
  return "another process kept taking hold of the new record";
}

void TriggerRecord::Remove() {
  if (fd_ < 0) return;
  struct stat mine {};
  struct stat now {};
  if (fstat(fd_, &mine) == 0 && lstat(path_.c_str(), &now) == 0 && SameFile(now, mine)) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace morvane
