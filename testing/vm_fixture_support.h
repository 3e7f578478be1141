// What a fixture that proves a Linux keyboard host inside a throwaway virtual
// machine needs: uinput stand-ins for the keyboards that record the indicator
// writes they receive, runs of a program as some user, the checks of a whole
// signal, and the end of the machine with a verdict. The fixtures run as the
// machine's init's test step, as root.
#ifndef MORVANE_TESTING_VM_FIXTURE_SUPPORT_H_
#define MORVANE_TESTING_VM_FIXTURE_SUPPORT_H_

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/key_config.h"
#include "ledlink/led_message.h"
#include "sim/indicator_timeline.h"
#include "sim/led_receiver.h"

struct libevdev_uinput;

namespace morvane {

// One indicator write as a device received it, with the kernel's time stamp.
struct LedEvent {
  int led = 0;  // LED_CAPSL, LED_NUML, ...
  bool on = false;
  int64_t timeUs = 0;
};

// A uinput device and a thread that collects the indicator writes it
// receives. uinput keeps only 16 of them, so the thread reads at once.
class StandIn {
 public:
  // A device with the given indicators (LED_* codes) and, with keys, the
  // keys of a keyboard. ok() says whether it came up.
  StandIn(const char* name, const std::vector<unsigned>& leds, bool withKeys);
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  ~StandIn();

  bool ok() const { return uinput_ != nullptr && !devnode_.empty(); }
  const std::string& name() const { return name_; }
  const std::string& devnode() const { return devnode_; }  // /dev/input/eventN
  // The input device's name in sysfs, "inputN": its LED class devices are
  // /sys/class/leds/inputN::<indicator>. Empty when not found.
  const std::string& input() const { return input_; }

  // Presses and releases the key (KEY_* code), as a person would; false
  // when the events could not be sent.
  bool Tap(unsigned key);

  // The writes received since the last call, oldest first.
  std::vector<LedEvent> Take();
  // The writes Take would return, which it still will.
  std::vector<LedEvent> Received();
  // How many writes wait to be taken.
  size_t Pending();

 private:
  void Read();

  std::string name_;
  libevdev_uinput* uinput_ = nullptr;
  std::string devnode_;
  std::string input_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<LedEvent> events_;
};

// The Caps Lock, Num Lock and Scroll Lock states of an event device, as the
// input core keeps them; all off when the device cannot be read.
LockLevels ReadDeviceLevels(const std::string& devnode);
// Writes all three to the event device in one write; false on failure.
bool WriteDeviceLevels(const std::string& devnode, const LockLevels& levels);

// The lock indicator writes among events as a timeline for the LED receiver.
// The kernel passes on no batch marks: changes within WindowForStep(stepMs)
// of each other make one batch.
IndicatorTimeline TimelineOf(const std::vector<LedEvent>& events, int stepMs);

// Who runs a program: root, or a user and group with supplementary groups;
// and its nice value.
struct Identity {
  bool root = true;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  int nice = 0;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  double seconds = 0;
};

// Runs argv[0] (a path) with argv, as who, with an empty environment and its
// output captured. Calls whileRunning with its process id about every 5 ms
// until it ends.
RunResult RunAs(const std::vector<std::string>& argv, const Identity& who,
                const std::function<void(pid_t)>& whileRunning = {});
// RunAs for morvane (a path) with the whitespace-separated words of arguments.
RunResult RunMorvane(const std::string& morvane, const std::string& arguments, const Identity& who,
                     const std::function<void(pid_t)>& whileRunning = {});

// The configuration morvane reads from the command line arguments.
KeyConfig Parse(const std::string& arguments);
// A command line of `entries` entries with varied codes and modifiers.
std::string EntryArguments(int entries);

// "CN-": the locks that are on.
std::string Text(const LockLevels& levels);

// What a stand-in received of a signal that was to go out whole.
struct WholeSignal {
  // Each check that failed, in words: disturbed, not whole, other bytes than
  // the message's, a symbol or the start pattern held less than two steps,
  // less than 100 ms all off before the start when initial had a lock on, an
  // indicator on at the end.
  std::vector<std::string> faults;
  size_t sameBytes = 0;             // how many leading bytes are the message's
  uint64_t minHoldUs = UINT64_MAX;  // the shortest symbol hold
  uint64_t startHoldUs = 0;         // how long the start pattern held
};
WholeSignal CheckWholeSignal(const LedReception& reception, const LockLevels& initial, const LedMessage& expected,
                             int stepMs);

// The checks of a fixture run, each of which prints a line.
struct FixtureChecks {
  int failures = 0;

  // Counts a failed check and says what failed.
  void Fail(const std::string& what, const std::string& fault);
  // "ok" for what when no check failed since there were failuresBefore,
  // otherwise "FAILED".
  void Verdict(const std::string& what, int failuresBefore) const;
  // The verdict of the run; returns its exit status: 0 when no check failed.
  int Summary() const;
};

void Sleep(int milliseconds);

// The whitespace-separated words of text.
std::vector<std::string> Split(const std::string& text);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Ends the machine: QEMU's isa-debug-exit device turns code into its exit
// status (2 * code + 1). Returns only without that device.
int ExitMachine(int code);

// The main function of a fixture called name:
//   name run MORVANE   returns run(MORVANE)
//   name exit CODE     ends the machine with CODE (see ExitMachine)
// stdout is line-buffered, so the machine's console keeps every line.
int FixtureMain(int argc, char** argv, const char* name, int (*run)(const std::string& morvane));

}  // namespace morvane

#endif  // MORVANE_TESTING_VM_FIXTURE_SUPPORT_H_
