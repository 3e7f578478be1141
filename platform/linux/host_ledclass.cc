#include "platform/linux/host_ledclass.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/keyboard_survey.h"
#include "platform/linux/led_triggers.h"
#include "platform/linux/lock_lights.h"
#include "platform/linux/pacing.h"
#include "platform/linux/put_back_record.h"

namespace morvane {
namespace {

KeyboardSurveyPaths SurveyPathsOf(const LedClassHostPaths& paths) {
  KeyboardSurveyPaths survey;
  survey.inputs = paths.inputs;
  survey.leds = paths.leds;
  survey.devices = paths.devices;
  return survey;
}

// Puts back the trigger the light had when the host opened.
void RestoreTrigger(const Light& light) {
  if (!light.trigger.empty()) AttachTrigger(light.directory, light.trigger);
}

// One lit light's brightness read back through the LED class is what the
// keyboard shows, whoever set it: the kernel asks the input device, so a
// Wayland compositor's or an X server's writes to the event devices show too.
//
// The triggers: a light follows the console's lock while its kbd-capslock
// (kbd-numlock, kbd-scrolllock) trigger is attached, so a lock key pressed on
// a text console would change the indicators in the middle of the signal. The
// host therefore detaches every trigger, but without changing what any
// keyboard shows: when the signal starts it writes 0 to each light that is
// off (which detaches its trigger and changes nothing else), and the clearing
// step, the signal's first batch, writes 0 to each light that is lit. Writing
// "none" to the triggers when the host opens would switch lit indicators off
// outside the signal's timing, with no hold before the start pattern. With
// the triggers off, a lock key pressed on the console cannot reach the
// indicators until the host puts the triggers back at its end, when they show
// the console's locks again. As it opens, before any change, it records the
// triggers it found (platform/linux/put_back_record.h), so that a run killed
// outright does not leave them off for good.
class LedClassHost : public KeyboardHost {
 public:
  const char* Route() const override { return route_.c_str(); }
  // Records the triggers found before anything changes. chosen: the names
  // of the keyboards --keyboard chose; empty for every keyboard. leftBehind:
  // what killed runs left that could not be put back.
  LedClassHost(std::vector<Keyboard> keyboards, const StopRequest* stop, LedClassHostPaths paths,
               const std::string& chosen, const std::vector<std::string>& leftBehind)
      : keyboards_(std::move(keyboards)),
        stop_(stop),
        paths_(std::move(paths)),
        putBack_(chosen.empty()),
        route_(putBack_ ? std::string(kLedClassRoute) : std::string(kLedClassRoute) + " of " + chosen) {
    if (putBack_) {
      if (!leftBehind.empty()) caveat_ = LeftBehindCaveat(leftBehind);
      KeepRecord();
      return;
    }
    caveat_ = "the lock lights of " + chosen +
              " stay off the console's lock keys after the run: putting their console triggers back would set "
              "every keyboard's lights to the console's locks";
  }
  LedClassHost(const LedClassHost&) = delete;
  LedClassHost& operator=(const LedClassHost&) = delete;
  // The triggers go back once the last batch has stood a step time: the
  // console's levels that they bring must not cut it short.
  ~LedClassHost() override {
    if (pacing_.lastBatchNs != 0) SleepUntilNs(EndOfLastStepNs(pacing_), nullptr);
    if (!putBack_) return;
    for (const Keyboard& keyboard : keyboards_) {
      for (const Light& light : keyboard) RestoreTrigger(light);
    }
    record_.Remove();
  }

  // A lock counts as on when any keyboard shows it; a light that cannot be
  // read shows nothing.
  int16_t GetKeyState(int virtualKey) override {
    const std::optional<Lock> lock = LockOfKey(virtualKey);
    if (!lock) return 0;
    if (!started_) Start();
    LookForChanges();
    bool on = false;
    for (const Keyboard& keyboard : keyboards_) {
      on = on || ReadLevel(keyboard[IndexOf(*lock)].brightness.get()).value_or(false);
    }
    SetLevel(on_, *lock, on);
    return on ? 1 : 0;
  }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    if (recordSize != static_cast<int>(sizeof(KeyboardRecord))) return 0;
    if (!started_) Start();
    LookForChanges();
    std::vector<LightWrite> writes;
    unsigned accepted = 0;
    for (; accepted < count; ++accepted) {
      const KeyboardRecord& record = records[accepted];
      const std::optional<Lock> lock = LockOfKey(record.virtualKey);
      if (record.type != kInputKeyboard || !lock) break;
      if ((record.flags & kKeyEventKeyUp) != 0) continue;
      SetLevel(on_, *lock, !LevelOf(on_, *lock));
      writes.push_back({*lock, LevelOf(on_, *lock), accepted});
    }
    if (writes.empty()) return accepted;
    // Keyboard by keyboard, so that each keyboard gets the batch's writes
    // back to back: the key device reads one batch as one symbol. A keyboard
    // that went away is dropped; the others still get the batch.
    size_t writtenEverywhere = writes.size();
    for (size_t k = 0; k < keyboards_.size();) {
      int error = 0;
      const size_t written = WriteBatch(keyboards_[k], writes, error);
      if (error != 0 && DeviceVanished(error)) {
        keyboards_.erase(keyboards_.begin() + static_cast<std::ptrdiff_t>(k));
        gone_ = true;
        continue;
      }
      writtenEverywhere = std::min(writtenEverywhere, written);
      if (written < writes.size()) break;
      ++k;
    }
    NoteBatchAt(pacing_, MonotonicNs());
    // Read back after the whole batch, so that its writes stay together: a
    // light that does not show what was just written to it took no write.
    for (const Keyboard& keyboard : keyboards_) {
      for (const LightWrite& write : writes) {
        if (Differs(keyboard[IndexOf(write.lock)])) notApplied_ = true;
      }
    }
    return writtenEverywhere == writes.size() ? accepted : writes[writtenEverywhere].record;
  }

  // Waits until the waits asked for since the last write have passed: every
  // change holds for at least the waits that follow it, and the time spent
  // between waits (writing, reading back, waking late) does not pile up over
  // a long signal.
  void Sleep(uint32_t milliseconds) override { WaitPaced(pacing_, milliseconds, stop_); }
  void Hold(uint32_t milliseconds) override { WaitPaced(pacing_, milliseconds, nullptr); }

  Disturbance CheckDisturbance() override {
    if (gone_) return Disturbance::kKeyboardGone;
    if (notApplied_) return Disturbance::kNotApplied;
    LookForChanges();
    return disturbed_ ? Disturbance::kStrayChange : Disturbance::kNone;
  }

  int StrayScrollChanges() override {
    LookForChanges();
    return strayScroll_;
  }

  std::string Caveat() const override { return caveat_; }

 private:
  // A run that cannot keep its record still signals: the record only
  // matters should the run be killed outright. The person at the terminal
  // hears of it.
  void KeepRecord() {
    const RecordPlace place = OwnRecordPlace(paths_);
    if (place.directory.empty()) return;
    std::vector<RecordedSetting> triggers;
    for (const Keyboard& keyboard : keyboards_) {
      for (const Light& light : keyboard) triggers.push_back({light.name, light.trigger});
    }
    const std::string whyNot = record_.Keep(place, triggers);
    std::string message;
    if (!whyNot.empty()) {
      message = "cannot record the lock lights' triggers in " + place.directory + " (" + whyNot +
                "): should this run be killed, the lights stop following the lock keys until the next boot";
      // No group folder at all (the package's tmpfiles.d line makes it at
      // boot): the command that makes it, as for a folder without its
      // sticky bit.
      struct stat folder {};
      if (place.directory == paths_.record && lstat(place.directory.c_str(), &folder) != 0 && errno == ENOENT) {
        message += " (sudo install -d -g morvane -m 3775 " + place.directory + ")";
      }
    } else if (record_.DirectoryUnprotected()) {
      message = place.directory +
                " is not sticky: any member of the group morvane can remove this run's record of "
                "the lock lights' triggers (sudo chmod 3775 " +
                place.directory + ")";
    }
    if (!message.empty()) caveat_ += (caveat_.empty() ? "" : "\n") + message;
  }

  // Takes what every light shows as the signal's start, records the
  // triggers, and detaches the triggers of the lights that are off.
  void Start() {
    started_ = true;
    for (Keyboard& keyboard : keyboards_) {
      for (Light& light : keyboard) {
        light.shown = ReadLevel(light.brightness.get());
        if (light.shown == false) WriteLevel(paths_.write, light.brightness.get(), false);
      }
    }
  }

  // One level a batch writes to a lock's light, for a record of the batch.
  struct LightWrite {
    Lock lock;
    bool on;
    unsigned record;
  };

  // Writes the batch to the keyboard's lights in order, up to the first
  // write that fails (error: its errno). Returns how many went out.
  size_t WriteBatch(Keyboard& keyboard, const std::vector<LightWrite>& writes, int& error) const {
    size_t written = 0;
    error = 0;
    for (const LightWrite& write : writes) {
      Light& light = keyboard[IndexOf(write.lock)];
      error = WriteLevel(paths_.write, light.brightness.get(), write.on);
      if (error != 0) {
        light.shown.reset();
        break;
      }
      light.shown = write.on;
      ++written;
    }
    return written;
  }

  // Reads every light back. One that no longer shows the level the host
  // last wrote to it or found on it was changed by someone else: the run is
  // disturbed from then on, and the light's level is taken as found. A
  // Scroll Lock light found changed counts as one change (an even number of
  // changes between two reads does not show).
  void LookForChanges() {
    for (Keyboard& keyboard : keyboards_) {
      for (Light& light : keyboard) {
        if (!light.shown) continue;
        const std::optional<bool> level = ReadLevel(light.brightness.get());
        if (!level || *level == *light.shown) continue;
        disturbed_ = true;
        light.shown = level;
        ++light.strayChanges;
      }
      strayScroll_ = std::max(strayScroll_, keyboard[IndexOf(Lock::kScroll)].strayChanges);
    }
  }

  // Whether the light reads other than the level the host last wrote to it
  // or found on it.
  static bool Differs(const Light& light) {
    if (!light.shown) return false;
    const std::optional<bool> level = ReadLevel(light.brightness.get());
    return level && *level != *light.shown;
  }

  std::vector<Keyboard> keyboards_;
  const StopRequest* stop_;
  LedClassHostPaths paths_;
  // Whether the triggers go back at the end. Attaching a console trigger
  // (kbd-capslock) makes the kernel set every light that has it to the
  // console's lock, on every keyboard: with --keyboard, which must leave the
  // other keyboards' lights alone, the chosen keyboards' triggers stay off,
  // and the run keeps no record and puts back none of killed runs.
  bool putBack_;
  std::string route_;
  PutBackRecord record_{LedTriggerRecords()};
  std::string caveat_;
  bool started_ = false;
  LockLevels on_;
  bool notApplied_ = false;
  bool disturbed_ = false;
  bool gone_ = false;
  int strayScroll_ = 0;  // the most stray Scroll Lock changes of one keyboard, gone ones included
  Pacing pacing_;        // a batch is a write
};

}  // namespace

RecordPlace OwnRecordPlace(const LedClassHostPaths& paths) {
  if (geteuid() == 0) return {paths.rootRecord, true};
  return {paths.record, false};
}

std::unique_ptr<KeyboardHost> OpenLedClassKeyboardHost(const KeyboardHostRequest& request, std::string& whyNot,
                                                       const LedClassHostPaths& paths) {
  // A run killed outright left the triggers it found; they go back first,
  // so that this run finds them too.
  std::vector<std::string> leftBehind;
  if (request.keyboards.empty()) {
    leftBehind =
        PutBackStaleRecords(OwnRecordPlace(paths), paths.record, LedTriggerRecords(),
                            [&paths](const RecordedSetting& line) { return PutBackRecorded(paths.leds, line); });
  }
  int listError = 0;
  std::vector<int> numbers = KeyboardNumbers(paths.leds, listError);
  if (listError != 0) {
    whyNot = "no LED class devices: cannot read " + paths.leds + " (" + std::strerror(listError) + ")";
    return nullptr;
  }
  std::string chosenNames;
  if (!request.keyboards.empty()) {
    const std::vector<ListedKeyboard> chosen = ChooseKeyboards(request.keyboards, SurveyPathsOf(paths));
    std::erase_if(numbers, [&chosen](int number) { return !AmongKeyboards(chosen, number); });
    if (numbers.empty()) {
      whyNot = NoneChosen(request.keyboards, "lock lights");
      return nullptr;
    }
    chosenNames = KeyboardNames(chosen);
  }
  std::vector<Keyboard> keyboards;
  std::vector<OpenFailure> failures;
  for (const int number : numbers) {
    Keyboard keyboard;
    if (OpenKeyboard(paths.leds, number, keyboard, failures)) keyboards.push_back(std::move(keyboard));
  }
  const std::string failed = failures.empty() ? "" : DescribeLightFailures(failures);
  if (std::string reason = WhyNoKeyboards(failed, keyboards.empty(), "lights", paths.leds); !reason.empty()) {
    whyNot = std::move(reason);
    return nullptr;
  }
  return std::make_unique<LedClassHost>(std::move(keyboards), request.stop, paths, chosenNames, leftBehind);
}

}  // namespace morvane
