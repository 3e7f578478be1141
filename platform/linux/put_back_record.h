// The records of what to put back: settings a run changes for the signal and
// undoes at its end (the lock lights' triggers, the USB keyboards' power
// control), kept in a file while the run lives so that the next run puts
// them back when this one is killed outright.
//
// Nothing another user puts in a record directory is trusted more than that
// user could act directly:
// - a run keeps each record under one of a few names of its own user
//   (PREFIX.UID.N), created for this run alone; its live-run mark is a write
//   lock, which only a process that may write the file can take: its writer
//   (and root). Anyone who may read a record may hold it open or locked for
//   reading; that hides nothing;
// - a run finds its own user's records by their names, so no number of
//   other entries in the directory hides one; other users' records are
//   looked for among a bounded number of entries;
// - root's records live in root's place, a directory root alone may open
//   (owner and mode checked before use), where no member can read, lock or
//   crowd anything;
// - a record is read only when no live run holds it, never beyond
//   kRecordMaxBytes; links, FIFOs, directories and oversized files at a
//   record's name are passed over (and removed where the directory lets us);
// - a record only names places and values the caller checks: nothing in it
//   is used as a path.
#ifndef MORVANE_PLATFORM_LINUX_PUT_BACK_RECORD_H_
#define MORVANE_PLATFORM_LINUX_PUT_BACK_RECORD_H_

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace morvane {

// One line of a record: what a run changed, and what to put back there.
struct RecordedSetting {
  std::string place;  // a lock light ("input3::capslock"), a USB port ("1-1")
  std::string value;  // its trigger ("kbd-capslock"), its power control ("auto")
};

// A record is a few lines per keyboard; anything longer is no record.
inline constexpr size_t kRecordMaxBytes = 65536;

// What a kind of record holds: its file names' prefix, which lines a record
// is taken with, and whether a record counts only when root wrote it (it
// names changes only root may make).
struct RecordKind {
  const char* prefix = "";
  std::function<bool(const RecordedSetting&)> takes;
  bool rootOnly = false;
};

// Where a run keeps its records.
struct RecordPlace {
  std::string directory;  // empty: nowhere
  // Root's place: before use it must be a directory of root's that nobody
  // else may open (made so when it is missing), and records in it stay
  // root's to read.
  bool rootsAlone = false;
};

// The lines of a record's text that kind takes, and the text of lines.
std::vector<RecordedSetting> ParseRecord(const std::string& text, const RecordKind& kind);
std::string FormatRecord(const std::vector<RecordedSetting>& lines, const RecordKind& kind);

// Puts a recorded setting back; returns "" when it is back (or nothing is
// left to do), otherwise the setting left behind and why, for the person at
// the terminal ("input3::capslock without its trigger kbd-capslock
// (Permission denied)").
using PutBackSetting = std::function<std::string(const RecordedSetting&)>;

// Puts back what the records of kind that no live run holds name (runs
// killed outright left them): first every record of this run's user in
// own.directory, then those of other users that a bounded look at
// othersDirectory finds (empty: none). Each line that kind takes goes to
// putBack. Then removes those records, and whatever else stands at a
// record's name that is no record, where the directory allows: a sticky
// directory keeps another user's, so that its own user's next run reads it
// again, and putting it back once more must change nothing. Returns what
// putBack could not put back. Does nothing with a directory that cannot be
// opened, or a root's place that is not root's alone.
std::vector<std::string> PutBackStaleRecords(const RecordPlace& own, const std::string& othersDirectory,
                                             const RecordKind& kind, const PutBackSetting& putBack);

// What the person at the terminal hears when settings of runs killed
// outright could not be put back (left: PutBackStaleRecords' answer, not
// empty): one line naming each.
std::string LeftBehindCaveat(const std::vector<std::string>& left);

// Checks that directory is root's alone (a directory, no link, owned by
// root, no access for group or others), making it so when it is missing.
// Returns "" or why not.
std::string CheckRootsPlace(const std::string& directory);

// A run's own record, held with its live-run mark while it lives and removed
// when it is destroyed.
class PutBackRecord {
 public:
  explicit PutBackRecord(RecordKind kind) : kind_(std::move(kind)) {}
  PutBackRecord(const PutBackRecord&) = delete;
  PutBackRecord& operator=(const PutBackRecord&) = delete;
  ~PutBackRecord() { Remove(); }

  // Called with the path of each file Keep creates, before Keep marks it:
  // where a test opens and locks it as an intruder would.
  using CreatedHook = std::function<void(const std::string& path)>;

  // Keeps a record of lines in place under a name of this user's own.
  // Returns "" once it is kept, or why it could not be (one line, no line
  // end; also when the directory is empty). A file that another process got
  // hold of before this run marked it is given up for the next name, never
  // waited for.
  std::string Keep(const RecordPlace& place, const std::vector<RecordedSetting>& lines,
                   const CreatedHook& created = {});
  // Whether the directory of the kept record lets every member remove any
  // file in it (group or others may write, no sticky bit).
  bool DirectoryUnprotected() const { return unprotected_; }
  // The record's path; "" when none is kept.
  const std::string& path() const { return path_; }
  // Removes the record, if it is still the one this run wrote.
  void Remove();

 private:
  RecordKind kind_;
  int fd_ = -1;
  std::string path_;
  bool unprotected_ = false;
};

// How many names a user's records of one kind may have in a directory: as
// many runs of one user as could be alive at once.
inline constexpr int kRecordNamesPerUser = 16;

// The name of a user's record number n of kind: PREFIX.UID.N.
std::string RecordName(const RecordKind& kind, uid_t user, int n);

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_PUT_BACK_RECORD_H_
