// The LED class host's record of the triggers it found on the keyboard lock
// lights, kept in a directory that every member of the group morvane may
// write (/run/morvane), so that the next run puts them back when a run was
// killed outright and could not.
//
// The members need not trust each other, so nothing in the directory is
// trusted more than its writer could act directly:
// - each run keeps its record under a name of its own (led-triggers.XXXXXX),
//   created for this run alone and locked before anyone else may open it;
//   nothing another member puts in the directory can stand in its way, and
//   in a sticky directory (mode 3775) no member can remove or replace it;
// - a record is read only when no live run holds it, with a lock that never
//   waits, and never beyond kTriggerRecordMaxBytes whatever the file does
//   meanwhile; links, FIFOs, directories and oversized files at a record's
//   name are passed over (and removed where the directory lets us);
// - a record only names lights and triggers: the caller attaches a trigger
//   only where a member could, and nothing in it is used as a path.
#ifndef MORVANE_PLATFORM_LINUX_TRIGGER_RECORD_H_
#define MORVANE_PLATFORM_LINUX_TRIGGER_RECORD_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

// One line of a record: a lock light (inputN::capslock, ::numlock,
// ::scrolllock) and the trigger it had.
struct RecordedTrigger {
  std::string light;
  std::string trigger;
};

// A record is a few lines per keyboard; anything longer is no record.
inline constexpr size_t kTriggerRecordMaxBytes = 65536;

// Whether the word can be a trigger's name: no path, no space, nothing to
// interpret.
bool PlainTriggerName(const std::string& word);

// The record's text: one "LIGHT TRIGGER" line each, for the lights whose
// trigger is a plain name.
std::string FormatTriggerRecord(const std::vector<RecordedTrigger>& triggers);

// The lines of a record's text that name a lock light and a plain trigger
// name; everything else is passed over.
std::vector<RecordedTrigger> ParseTriggerRecord(const std::string& text);

// What a kind of record holds: the LED triggers (LedTriggerRecords), or
// other settings a run changes and the next run puts back after a kill, in
// the same directory under a prefix of their own (the USB keyboards' power
// control, usb_power.h). takes: which lines a record is taken with;
// rootOnly: a record is taken only when root wrote it (it names changes only
// root may make), and any other at its names is removed where the directory
// allows.
struct RecordKind {
  const char* prefix = "led-triggers";
  std::function<bool(const RecordedTrigger&)> takes;
  bool rootOnly = false;
};

// The LED triggers' records: lock light names and plain trigger names.
const RecordKind& LedTriggerRecords();

// The lines of a record's text that kind takes, and the text of lines.
std::vector<RecordedTrigger> ParseRecord(const std::string& text, const RecordKind& kind);
std::string FormatRecord(const std::vector<RecordedTrigger>& lines, const RecordKind& kind);

// PutBackStaleTriggerRecords for the records of kind.
void PutBackStaleRecords(const std::string& directory, const RecordKind& kind,
                         const std::function<void(const RecordedTrigger&)>& putBack);

// Puts back what the records in directory name that no live run holds (runs
// killed outright left them): putBack is called for each of their lines
// that ParseTriggerRecord takes. Then removes those records, and whatever
// else stands at a record's name that is no record, where the directory
// allows: a sticky directory keeps another user's, so that later runs read
// it again, and putting its triggers back once more must change nothing.
// Looks at a bounded number of directory entries and records, so that a
// directory full of files cannot hold the run up. Does nothing when
// directory is empty or cannot be opened.
void PutBackStaleTriggerRecords(const std::string& directory,
                                const std::function<void(const RecordedTrigger&)>& putBack);

// A run's own record, held locked while it lives and removed when it is
// destroyed.
class TriggerRecord {
 public:
  TriggerRecord() = default;
  // A record of another kind than the LED triggers'.
  explicit TriggerRecord(RecordKind kind) : kind_(std::move(kind)) {}
  TriggerRecord(const TriggerRecord&) = delete;
  TriggerRecord& operator=(const TriggerRecord&) = delete;
  ~TriggerRecord() { Remove(); }

  // Called with the path of each file Keep creates, before Keep locks it:
  // where a test opens and locks it as an intruder would.
  using CreatedHook = std::function<void(const std::string& path)>;

  // Keeps a record of the triggers in directory under a new name of its own.
  // Returns "" once it is kept, or why it could not be (one line, no line
  // end; also when directory is empty). A record that another process got
  // hold of before this run locked it is given up for a new name, a few
  // times, never waited for.
  std::string Keep(const std::string& directory, const std::vector<RecordedTrigger>& triggers,
                   const CreatedHook& created = {});
  // Whether the directory of the kept record lets every member remove any
  // file in it (group or others may write, no sticky bit).
  bool DirectoryUnprotected() const { return unprotected_; }
  // The record's path; "" when none is kept.
  const std::string& path() const { return path_; }
  // Removes the record, if it is still the one this run wrote.
  void Remove();

 private:
  RecordKind kind_ = LedTriggerRecords();
  int fd_ = -1;
  std::string path_;
  bool unprotected_ = false;
};

}  // namespace morvane

#endif  // MORVANE_PLATFORM_LINUX_TRIGGER_RECORD_H_
