// Proves the evdev keyboard host on a real kernel, inside a throwaway virtual
// machine (scripts/stages/50-vm.sh boots it; this program runs as its init's
// test step, as root).
//
//   evdev_vm_fixture run MORVANE   runs every check; exit status 0 when all pass
//   evdev_vm_fixture exit CODE     ends the machine: QEMU's isa-debug-exit
//                                  device turns CODE into its exit status
//
// Two uinput devices stand in for the hardware. "key device" has only the
// Caps Lock, Num Lock and Scroll Lock indicators, like the key device, and
// receives every indicator write on its uinput descriptor with the kernel's
// time stamp; "keyboard" is a plain keyboard with keys and the same
// indicators. The fixture runs the real morvane executable, decodes the
// indicator changes each device received with the LED receiver
// (sim/led_receiver.h), and compares the bytes with the message built from the
// same command line. Some signals it cuts short midway: the keyboard presses
// Caps Lock, the fixture writes an indicator itself, or it sends SIGINT.
#include <fcntl.h>
#include <grp.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "app/key_config.h"
#include "ledlink/led_message.h"
#include "sim/indicator_timeline.h"
#include "sim/led_receiver.h"

namespace morvane {
namespace {

constexpr unsigned kDebugExitPort = 0xf4;
constexpr uid_t kUnprivilegedUser = 1000;
constexpr gid_t kInputGroup = 105;

// "CN-": the locks that are on.
std::string Text(const IndicatorLevels& levels) {
  return std::string(levels.caps ? "C" : "-") + (levels.num ? "N" : "-") + (levels.scroll ? "S" : "-");
}

// One indicator write as a device received it.
struct LedEvent {
  int led;
  bool on;
  int64_t timeUs;
};

void Sleep(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

// CLOCK_MONOTONIC, the clock of the kernel's input event times.
int64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// A uinput device and a thread that collects the indicator writes it
// receives. uinput keeps only 16 of them, so the thread reads at once.
class StandIn {
 public:
  StandIn(const char* name, bool withKeys) {
    libevdev* device = libevdev_new();
    libevdev_set_name(device, name);
    libevdev_set_id_bustype(device, BUS_USB);
    for (unsigned led : {LED_NUML, LED_CAPSL, LED_SCROLLL}) libevdev_enable_event_code(device, EV_LED, led, nullptr);
    if (withKeys) {
      for (unsigned key = KEY_ESC; key <= KEY_KPDOT; ++key) libevdev_enable_event_code(device, EV_KEY, key, nullptr);
    }
    const int result = libevdev_uinput_create_from_device(device, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput_);
    libevdev_free(device);
    if (result < 0) {
      std::printf("vm-fixture: cannot create uinput device %s: %s\n", name, std::strerror(-result));
      uinput_ = nullptr;
      return;
    }
    devnode_ = libevdev_uinput_get_devnode(uinput_) ? libevdev_uinput_get_devnode(uinput_) : "";
    reader_ = std::thread([this] { Read(); });
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  ~StandIn() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (uinput_) libevdev_uinput_destroy(uinput_);
  }

  bool ok() const { return uinput_ != nullptr && !devnode_.empty(); }
  const std::string& devnode() const { return devnode_; }

  std::vector<LedEvent> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LedEvent> events;
    events.swap(events_);
    return events;
  }

  // The indicator writes received since the last Take, which keeps them.
  std::vector<LedEvent> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  // A key going down and up, as a person types it.
  void Press(unsigned key) {
    for (const int value : {1, 0}) {
      libevdev_uinput_write_event(uinput_, EV_KEY, key, value);
      libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0);
    }
  }

 private:
  void Read() {
    const int fd = libevdev_uinput_get_fd(uinput_);
    while (!stop_) {
      pollfd ready = {fd, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) continue;
      input_event event{};
      if (read(fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) continue;
      if (event.type != EV_LED) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back({event.code, event.value != 0,
                         static_cast<int64_t>(event.input_event_sec) * 1000000 + event.input_event_usec});
    }
  }

  libevdev_uinput* uinput_ = nullptr;
  std::string devnode_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<LedEvent> events_;
};

// Every event device that has the three indicators: the stand-ins and the
// machine's own PS/2 keyboard.
std::vector<std::string> LedDevices() {
  std::vector<std::string> paths;
  for (int number = 0; number < 64; ++number) {
    const std::string path = "/dev/input/event" + std::to_string(number);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    unsigned long bits = 0;
    if (ioctl(fd, EVIOCGBIT(EV_LED, sizeof bits), &bits) >= 0 && (bits & 7) == 7) paths.push_back(path);
    close(fd);
  }
  return paths;
}

IndicatorLevels ReadLevels(const std::string& path) {
  IndicatorLevels levels;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return levels;
  unsigned long bits = 0;
  if (ioctl(fd, EVIOCGLED(sizeof bits), &bits) >= 0) {
    levels.caps = (bits >> LED_CAPSL) & 1;
    levels.num = (bits >> LED_NUML) & 1;
    levels.scroll = (bits >> LED_SCROLLL) & 1;
  }
  close(fd);
  return levels;
}

void WriteLevels(const std::string& path, IndicatorLevels levels) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  input_event events[4] = {};
  const int leds[3] = {LED_CAPSL, LED_NUML, LED_SCROLLL};
  const bool values[3] = {levels.caps, levels.num, levels.scroll};
  for (int i = 0; i < 3; ++i) {
    events[i].type = EV_LED;
    events[i].code = static_cast<uint16_t>(leds[i]);
    events[i].value = values[i] ? 1 : 0;
  }
  events[3].type = EV_SYN;
  events[3].code = SYN_REPORT;
  if (write(fd, events, sizeof events) != static_cast<ssize_t>(sizeof events)) {
    std::printf("vm-fixture: cannot preset %s: %s\n", path.c_str(), std::strerror(errno));
  }
  close(fd);
}

// The indicator writes a device received as a timeline for the LED receiver.
// The kernel passes on no batch marks: changes within WindowForStep(stepMs) of
// each other make one batch.
IndicatorTimeline TimelineOf(const std::vector<LedEvent>& events, int stepMs) {
  IndicatorTimeline changes;
  for (const LedEvent& event : events) {
    const Lock lock = event.led == LED_CAPSL ? Lock::kCaps : event.led == LED_NUML ? Lock::kNum : Lock::kScroll;
    changes.push_back({IndicatorEvent::Kind::kChange, static_cast<uint64_t>(event.timeUs), lock, event.on});
  }
  return GroupIntoBatches(changes, WindowForStep(stepMs));
}

// The longest time from the first to the last change of one batch.
uint64_t MaxBatchSpreadUs(const IndicatorTimeline& timeline) {
  uint64_t spread = 0;
  bool open = false;
  uint64_t firstUs = 0;
  for (const IndicatorEvent& event : timeline) {
    if (event.kind == IndicatorEvent::Kind::kBatchEnd) {
      open = false;
      continue;
    }
    if (!open) firstUs = event.timeUs;
    open = true;
    spread = std::max(spread, event.timeUs - firstUs);
  }
  return spread;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  double seconds = 0;
};

// Runs morvane with the arguments, as root, or as an unprivileged user with
// the given supplementary groups; meanwhile (if set) runs while it does.
RunResult RunMorvane(const std::string& morvane, const std::string& arguments, bool asUser,
                     const std::vector<gid_t>& groups, const std::function<void(pid_t)>& meanwhile = {}) {
  std::vector<std::string> words = Split(arguments);
  words.insert(words.begin(), morvane);
  timespec begin{};
  clock_gettime(CLOCK_MONOTONIC, &begin);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/tmp/morvane.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("/tmp/morvane.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (asUser && (setgroups(groups.size(), groups.data()) != 0 || setgid(kUnprivilegedUser) != 0 ||
                   setuid(kUnprivilegedUser) != 0)) {
      _exit(126);
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (meanwhile) meanwhile(child);
  RunResult result;
  int status = 0;
  waitpid(child, &status, 0);
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  result.seconds =
      static_cast<double>(end.tv_sec - begin.tv_sec) + static_cast<double>(end.tv_nsec - begin.tv_nsec) / 1e9;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile("/tmp/morvane.out");
  result.err = ReadFile("/tmp/morvane.err");
  return result;
}

// The configuration morvane reads from the same command line.
KeyConfig Parse(const std::string& arguments) {
  KeyConfig config;
  CapturingConsole console;
  ParseCommandLine(Split(arguments), config, console);
  return config;
}

struct Fixture {
  std::string morvane;
  StandIn* keyDevice;
  StandIn* keyboard;
  std::vector<std::string> ledDevices;
  int failures = 0;

  void Fail(const std::string& what, const std::string& fault) {
    std::printf("vm-fixture: FAIL %s: %s\n", what.c_str(), fault.c_str());
    ++failures;
  }

  void Preset(IndicatorLevels keyDeviceLevels, IndicatorLevels keyboardLevels) {
    for (const std::string& path : ledDevices) {
      WriteLevels(path, path == keyDevice->devnode()  ? keyDeviceLevels
                        : path == keyboard->devnode() ? keyboardLevels
                                                      : IndicatorLevels{});
    }
    Sleep(50);
    keyDevice->Take();
    keyboard->Take();
  }

  void CheckAllOff(const std::string& what) {
    for (const std::string& path : ledDevices) {
      const IndicatorLevels levels = ReadLevels(path);
      if (AnyOn(levels)) Fail(what, path + " ends with indicators " + Text(levels));
    }
  }

  // One signal: morvane must exit 0 and both stand-ins must decode the exact
  // message, every symbol holding at least two step times.
  void Signal(const std::string& what, const std::string& arguments, IndicatorLevels keyDeviceLevels,
              IndicatorLevels keyboardLevels, bool asUser = false, const std::vector<gid_t>& groups = {}) {
    Preset(keyDeviceLevels, keyboardLevels);
    const KeyConfig config = Parse(arguments);
    const LedMessage expected = BuildLedMessage(config);
    const int stepMs = config.ledStepMs;
    const RunResult run = RunMorvane(morvane, arguments, asUser, groups);
    Sleep(100);
    const int failuresBefore = failures;
    if (run.status != 0) Fail(what, "morvane exit status " + std::to_string(run.status));
    if (!run.err.empty()) Fail(what, "morvane wrote to stderr: " + run.err.substr(0, run.err.find('\n')));
    if (config.debug) {
      // The per-byte debug lines, in order.
      size_t at = 0;
      for (int p = 0; p < expected.length; ++p) {
        char line[32];
        std::snprintf(line, sizeof line, "%02d: %03d [%02x]\n", p, expected.bytes[static_cast<size_t>(p)],
                      expected.bytes[static_cast<size_t>(p)]);
        at = run.out.find(line, at);
        if (at == std::string::npos) {
          Fail(what, std::string("debug line missing: ") + line);
          break;
        }
      }
    }
    const struct {
      const char* name;
      StandIn* device;
      IndicatorLevels initial;
    } receivers[] = {{"key device", keyDevice, keyDeviceLevels}, {"keyboard", keyboard, keyboardLevels}};
    for (const auto& receiver : receivers) {
      const IndicatorTimeline timeline = TimelineOf(receiver.device->Take(), stepMs);
      const LedReception reception = DecodeLedTimeline(timeline, receiver.initial);
      const std::string where = what + ", " + receiver.name;
      if (reception.disturbed) Fail(where, "disturbed: " + reception.disturbance);
      if (!reception.complete) Fail(where, "the message did not arrive whole");
      const std::vector<uint8_t> want(expected.bytes.begin(), expected.bytes.begin() + expected.length);
      size_t same = 0;
      while (same < want.size() && same < reception.bytes.size() && want[same] == reception.bytes[same]) ++same;
      if (reception.bytes != want) {
        Fail(where, "decoded " + std::to_string(reception.bytes.size()) + " bytes, expected " +
                        std::to_string(want.size()) + ", first difference at byte " + std::to_string(same));
      }
      if (reception.symbols.size() != 4 * want.size()) {
        Fail(where, std::to_string(reception.symbols.size()) + " symbols after the start");
      }
      const auto twoStepsUs = static_cast<uint64_t>(2000 * stepMs);
      uint64_t minHoldUs = UINT64_MAX;
      for (const LedSymbol& symbol : reception.symbols) minHoldUs = std::min(minHoldUs, symbol.holdUs);
      if (minHoldUs < twoStepsUs) Fail(where, "a symbol held only " + std::to_string(minHoldUs) + " us");
      const uint64_t startHoldUs = reception.startEndUs - reception.startUs;
      if (startHoldUs < twoStepsUs) Fail(where, "the start pattern held only " + std::to_string(startHoldUs) + " us");
      if (AnyOn(receiver.initial) && reception.clearHoldUs < 100000) {
        Fail(where, "all off for only " + std::to_string(reception.clearHoldUs) + " us before the start");
      }
      if (AnyOn(reception.end)) Fail(where, "the signal ends with indicators " + Text(reception.end));
      std::printf(
          "vm-fixture: %s: preset %s, %zu of %d bytes decoded, %zu symbols, min symbol hold %.3f ms "
          "(two steps: %d ms), start hold %.3f ms, all-off before start %s, max batch spread %.3f ms, "
          "signal %.3f s, morvane ran %.3f s\n",
          where.c_str(), Text(receiver.initial).c_str(), same, expected.length, reception.symbols.size(),
          static_cast<double>(minHoldUs) / 1000, 2 * stepMs, static_cast<double>(startHoldUs) / 1000,
          reception.cleared ? (std::to_string(reception.clearHoldUs / 1000) + " ms").c_str() : "(none needed)",
          static_cast<double>(MaxBatchSpreadUs(timeline)) / 1000,
          static_cast<double>(reception.closingUs - reception.startUs) / 1e6, run.seconds);
    }
    CheckAllOff(what);
    std::printf("vm-fixture: %s: %s\n", what.c_str(), failures == failuresBefore ? "ok" : "FAILED");
  }

  // Waits until the key device has received at least `changes` indicator
  // changes, then until delayUs after the last change of a batch; of a batch
  // that switched `led` to `on` when led is not negative. Between the batches
  // of a signal nothing reaches the key device for two steps. False when no
  // such moment came.
  bool AfterBatch(size_t changes, int64_t delayUs, int led = -1, bool on = false) const {
    const int64_t giveUpUs = NowUs() + 30000000;
    while (NowUs() < giveUpUs) {
      const std::vector<LedEvent> seen = keyDevice->Received();
      if (seen.size() < changes || NowUs() > seen.back().timeUs + delayUs) {
        Sleep(1);
        continue;
      }
      bool changedLed = led < 0;
      for (auto event = seen.rbegin(); event != seen.rend() && event->timeUs + delayUs >= seen.back().timeUs; ++event) {
        changedLed = changedLed || (event->led == led && event->on == on);
      }
      usleep(static_cast<useconds_t>(std::max<int64_t>(0, seen.back().timeUs + delayUs - NowUs())));
      if (changedLed && keyDevice->Received().size() == seen.size()) return true;
    }
    return false;
  }

  enum class Cut {
    kCapsLockPressLit,    // while Caps Lock is off: the console lights it
    kCapsLockPressUnlit,  // while Caps Lock is on: only the key shows
    kIndicatorWrite,      // another program switches Num Lock on
    kInterrupt,
  };

  // Waits for a moment between two batches after the signal's first
  // kChangesBeforeCut changes and cuts the signal there. False when no such
  // moment came.
  //
  // The receiver takes changes within a step of each other for one batch
  // unless they change a lock twice, so a change that is not the signal's
  // could pass for part of a symbol. The fixture therefore changes a lock, or
  // presses its key, half a step after a batch that changed it (the console
  // lights Caps Lock on every keyboard within a millisecond of the press), and
  // morvane notices it before the next batch, one and a half steps later; an
  // interrupt, which morvane answers at once, comes one and a half steps
  // after a batch.
  bool CutMidway(Cut cut, int stepMs, pid_t child) const {
    constexpr size_t kChangesBeforeCut = 60;
    const int64_t stepUs = int64_t{1000} * stepMs;
    switch (cut) {
      case Cut::kCapsLockPressLit:
      case Cut::kCapsLockPressUnlit:
        if (!AfterBatch(kChangesBeforeCut, stepUs / 2, LED_CAPSL, cut == Cut::kCapsLockPressUnlit)) return false;
        keyboard->Press(KEY_CAPSLOCK);
        return true;
      case Cut::kIndicatorWrite: {
        if (!AfterBatch(kChangesBeforeCut, stepUs / 2, LED_NUML, false)) return false;
        IndicatorLevels levels = ReadLevels(keyboard->devnode());
        levels.num = true;
        WriteLevels(keyboard->devnode(), levels);
        return true;
      }
      case Cut::kInterrupt:
        if (!AfterBatch(kChangesBeforeCut, 3 * stepUs / 2)) return false;
        kill(child, SIGINT);
        return true;
    }
    return false;
  }

  // What a stand-in decoded of a signal cut short at cutUs: at least a byte,
  // every byte the message's own, not the whole, and no symbol after the cut.
  void CheckPartOfMessage(const std::string& where, const LedReception& reception, const std::vector<uint8_t>& message,
                          int64_t cutUs) {
    if (reception.complete) Fail(where, "the message arrived whole");
    const auto after = std::ranges::count_if(
        reception.symbols, [cutUs](const LedSymbol& symbol) { return symbol.timeUs > static_cast<uint64_t>(cutUs); });
    if (after > 0) Fail(where, std::to_string(after) + " symbols after the cut");
    if (reception.bytes.empty() || reception.bytes.size() >= message.size()) {
      Fail(where, "decoded " + std::to_string(reception.bytes.size()) + " bytes of " + std::to_string(message.size()));
    } else if (!std::equal(reception.bytes.begin(), reception.bytes.end(), message.begin())) {
      Fail(where, "the decoded bytes are not the start of the message");
    }
    std::printf("vm-fixture: %s: %zu of %zu bytes decoded, %s\n", where.c_str(), reception.bytes.size(), message.size(),
                reception.disturbed ? ("disturbance: " + reception.disturbance).c_str() : "no disturbance");
  }

  // One signal cut short midway (see CutMidway): morvane must end with the
  // status and message of that cut and every indicator off, and each stand-in
  // must decode part of the message (see CheckPartOfMessage).
  void CutShort(const std::string& what, const std::string& arguments, Cut cut, IndicatorLevels keyDeviceLevels,
                IndicatorLevels keyboardLevels) {
    Preset(keyDeviceLevels, keyboardLevels);
    const KeyConfig config = Parse(arguments);
    const LedMessage expected = BuildLedMessage(config);
    bool cutMidway = false;
    int64_t cutUs = 0;
    const RunResult run = RunMorvane(morvane, arguments, false, {}, [&](pid_t child) {
      cutMidway = CutMidway(cut, config.ledStepMs, child);
      cutUs = NowUs();
    });
    Sleep(100);
    const int failuresBefore = failures;
    if (!cutMidway) Fail(what, "no moment between two batches to cut the signal");
    const bool interrupted = cut == Cut::kInterrupt;
    const std::string wantMessage =
        interrupted ? "interrupted: the keyboard locks are off again; the device did not get the configuration\n"
                    : "keyboard locks changed by someone else during the signal; the device did not get the "
                      "configuration. Run morvane again and leave the lock keys alone.\n";
    if (run.status != (interrupted ? 130 : 1)) Fail(what, "morvane exit status " + std::to_string(run.status));
    if (run.err != wantMessage) Fail(what, "unexpected message: " + run.err);
    const std::vector<uint8_t> message(expected.bytes.begin(), expected.bytes.begin() + expected.length);
    const struct {
      const char* name = nullptr;
      StandIn* device = nullptr;
      IndicatorLevels initial;
    } receivers[] = {{"key device", keyDevice, keyDeviceLevels}, {"keyboard", keyboard, keyboardLevels}};
    for (const auto& receiver : receivers) {
      const LedReception reception =
          DecodeLedTimeline(TimelineOf(receiver.device->Take(), config.ledStepMs), receiver.initial);
      const std::string where = what + ", " + receiver.name;
      CheckPartOfMessage(where, reception, message, cutUs);
      if (cut == Cut::kCapsLockPressLit && !reception.disturbed) Fail(where, "the console did not light Caps Lock");
    }
    CheckAllOff(what);
    if (cut == Cut::kCapsLockPressLit || cut == Cut::kCapsLockPressUnlit) {
      // The console toggled its Caps Lock; a second press gives it back.
      keyboard->Press(KEY_CAPSLOCK);
      Sleep(50);
    }
    std::printf("vm-fixture: %s: exit status %d, message: %s", what.c_str(), run.status,
                run.err.empty() ? "(none)\n" : run.err.c_str());
    std::printf("vm-fixture: %s: %s\n", what.c_str(), failures == failuresBefore ? "ok" : "FAILED");
  }

  // Without access to the event devices: the access message, status 1,
  // nothing written to any indicator.
  void NoAccess(const std::string& what, const std::string& arguments) {
    const IndicatorLevels keyDeviceLevels{false, true, false};
    const IndicatorLevels keyboardLevels{true, false, true};
    Preset(keyDeviceLevels, keyboardLevels);
    const RunResult run = RunMorvane(morvane, arguments, true, {});
    Sleep(100);
    const int failuresBefore = failures;
    if (run.status != 1) Fail(what, "morvane exit status " + std::to_string(run.status));
    // Outside an X11 session the message first says why the X11 host was not
    // used, then why the evdev host could not be opened.
    const std::string start = "no keyboard host available: no X display (DISPLAY is not set); ";
    const std::string evdevPart = "cannot open for reading and writing: ";
    if (run.err.rfind(start + evdevPart, 0) != 0) Fail(what, "unexpected message: " + run.err);
    for (const char* part : {"(Permission denied)", "through the event devices needs root"}) {
      if (run.err.find(part) == std::string::npos) Fail(what, std::string("message lacks ") + part);
    }
    for (const std::string& path : ledDevices) {
      if (run.err.find(path) == std::string::npos) Fail(what, "message does not name " + path);
    }
    if (!run.out.empty()) Fail(what, "morvane wrote to stdout: " + run.out);
    if (!keyDevice->Take().empty() || !keyboard->Take().empty()) Fail(what, "indicators changed");
    if (ReadLevels(keyDevice->devnode()) != keyDeviceLevels || ReadLevels(keyboard->devnode()) != keyboardLevels) {
      Fail(what, "indicator states changed");
    }
    std::printf("vm-fixture: %s: exit status %d, message: %s", what.c_str(), run.status, run.err.c_str());
    std::printf("vm-fixture: %s: %s\n", what.c_str(), failures == failuresBefore ? "ok" : "FAILED");
  }
};

// A command line of `entries` entries with varied codes and modifiers.
std::string Entries(int entries) {
  static const char* const kFlags[] = {"s", "n", "rA", "G", "cR", "SaC", "g", "n"};
  std::string arguments;
  for (int i = 0; i < entries; ++i) {
    arguments += std::to_string((i * 37 + 4) % 256) + " " + kFlags[i % 8] + " ";
  }
  return arguments;
}

int Run(const std::string& morvane) {
  Fixture fixture;
  fixture.morvane = morvane;
  StandIn keyDevice("morvane key device stand-in", false);
  StandIn keyboard("morvane plain keyboard", true);
  if (!keyDevice.ok() || !keyboard.ok()) {
    std::printf("vm-fixture: FAIL: the uinput devices could not be set up\n");
    return 1;
  }
  fixture.keyDevice = &keyDevice;
  fixture.keyboard = &keyboard;
  Sleep(200);  // let the console's keyboard handler attach to the new keyboard
  fixture.ledDevices = LedDevices();
  std::printf("vm-fixture: key device %s, keyboard %s, devices with the three indicators:", keyDevice.devnode().c_str(),
              keyboard.devnode().c_str());
  for (const std::string& path : fixture.ledDevices) std::printf(" %s", path.c_str());
  std::printf("\n");

  const IndicatorLevels off{false, false, false};
  const IndicatorLevels all{true, true, true};
  fixture.Signal("19-byte form", "4 s 0 n 5 rc 0 n 255 cCsSaAgG 0 n 30 b 20 td", off, off);
  fixture.Signal("35-byte form", Entries(12) + "300 b 20 t", IndicatorLevels{true, false, false},
                 IndicatorLevels{false, true, false});
  fixture.Signal("101-byte form", Entries(20) + "-1 b 20 t", all, all);
  fixture.CutShort("Caps Lock pressed while off", Entries(5) + "20 t", Fixture::Cut::kCapsLockPressLit, off, off);
  fixture.CutShort("Caps Lock pressed while on", Entries(7) + "20 t", Fixture::Cut::kCapsLockPressUnlit, off, off);
  fixture.CutShort("indicator written by another program", Entries(4) + "20 t", Fixture::Cut::kIndicatorWrite, off,
                   off);
  fixture.CutShort("interrupted", Entries(6) + "20 t", Fixture::Cut::kInterrupt, IndicatorLevels{false, true, false},
                   off);
  fixture.NoAccess("no access", "4 s 0 n 10 t");
  // Read and write access for the input group, which some systems give it.
  for (const std::string& path : fixture.ledDevices) {
    if (chown(path.c_str(), 0, kInputGroup) != 0 || chmod(path.c_str(), 0660) != 0) {
      fixture.Fail("input group", "cannot hand " + path + " to the input group");
    }
  }
  fixture.Signal("input group", Entries(3) + "20 t", IndicatorLevels{false, true, true}, off, true, {kInputGroup});

  if (fixture.failures != 0) {
    std::printf("vm-fixture: %d checks FAILED\n", fixture.failures);
    return 1;
  }
  std::printf("vm-fixture: all checks passed\n");
  return 0;
}

int ExitMachine(int code) {
  std::fflush(stdout);
  if (ioperm(kDebugExitPort, 1, 1) != 0) {
    std::printf("vm-fixture: no access to the debug exit port: %s\n", std::strerror(errno));
    return 1;
  }
  outb(static_cast<unsigned char>(code), static_cast<unsigned short>(kDebugExitPort));
  return 1;  // only reached without the debug exit device
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 3 && std::strcmp(argv[1], "run") == 0) return morvane::Run(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "exit") == 0) return morvane::ExitMachine(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: evdev_vm_fixture run MORVANE | exit CODE\n");
  return 2;
}
