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
// Last, morvane check reads a third stand-in with keys as the key device:
// its contacts, the other keyboard's key ignored, its keys grabbed while the
// check runs and free again after it, also after SIGINT.
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/key_config.h"
#include "ledlink/led_message.h"
#include "sim/indicator_timeline.h"
#include "sim/led_receiver.h"
#include "testing/stop_messages.h"
#include "testing/vm_fixture_support.h"

namespace morvane {
namespace {

constexpr uid_t kUnprivilegedUser = 1000;
constexpr gid_t kInputGroup = 105;

// CLOCK_MONOTONIC, the clock of the kernel's input event times.
int64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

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

// Sets the indicators of an event device, saying so when it cannot.
void WriteLevels(const std::string& path, const LockLevels& levels) {
  if (!WriteDeviceLevels(path, levels)) {
    std::printf("vm-fixture: cannot preset %s: %s\n", path.c_str(), std::strerror(errno));
  }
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

// The foreground console's lock flags (KDGKBLED: 1 Scroll, 2 Num, 4 Caps);
// -1 when they cannot be read.
int ConsoleLockFlags() {
  const int fd = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  char flags = 0;
  const int result = ioctl(fd, KDGKBLED, &flags);
  close(fd);
  return result == 0 ? flags & 7 : -1;
}

// An unprivileged user with the given supplementary groups.
Identity User(const std::vector<gid_t>& groups) { return {false, kUnprivilegedUser, kUnprivilegedUser, groups, 0}; }

// A stand-in as the checks name it, with its indicators before a signal.
struct Receiver {
  const char* name = nullptr;
  StandIn* device = nullptr;
  LockLevels initial;
};

struct Fixture : FixtureChecks {
  std::string morvane;
  StandIn* keyDevice = nullptr;
  StandIn* keyboard = nullptr;
  std::vector<std::string> ledDevices;

  std::array<Receiver, 2> Receivers(const LockLevels& keyDeviceLevels, const LockLevels& keyboardLevels) const {
    return {{{"key device", keyDevice, keyDeviceLevels}, {"keyboard", keyboard, keyboardLevels}}};
  }

  void Preset(LockLevels keyDeviceLevels, LockLevels keyboardLevels) {
    for (const std::string& path : ledDevices) {
      WriteLevels(path, path == keyDevice->devnode()  ? keyDeviceLevels
                        : path == keyboard->devnode() ? keyboardLevels
                                                      : LockLevels{});
    }
    Sleep(50);
    keyDevice->Take();
    keyboard->Take();
  }

  void CheckAllOff(const std::string& what) {
    for (const std::string& path : ledDevices) {
      const LockLevels levels = ReadDeviceLevels(path);
      if (AnyOn(levels)) Fail(what, path + " ends with indicators " + Text(levels));
    }
  }

  // One signal: morvane must exit 0 and both stand-ins must decode the exact
  // message, every symbol holding at least two step times.
  void Signal(const std::string& what, const std::string& arguments, LockLevels keyDeviceLevels,
              LockLevels keyboardLevels, bool asUser = false, const std::vector<gid_t>& groups = {}) {
    Preset(keyDeviceLevels, keyboardLevels);
    const KeyConfig config = Parse(arguments);
    const LedMessage expected = BuildLedMessage(config);
    const int stepMs = config.ledStepMs;
    const RunResult run = RunMorvane(morvane, arguments, asUser ? User(groups) : Identity{});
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
    for (const Receiver& receiver : Receivers(keyDeviceLevels, keyboardLevels)) {
      const IndicatorTimeline timeline = TimelineOf(receiver.device->Take(), stepMs);
      const LedReception reception = DecodeLedTimeline(timeline, receiver.initial);
      const std::string where = what + ", " + receiver.name;
      const WholeSignal whole = CheckWholeSignal(reception, receiver.initial, expected, stepMs);
      for (const std::string& fault : whole.faults) Fail(where, fault);
      if (reception.symbols.size() != 4 * static_cast<size_t>(expected.length)) {
        Fail(where, std::to_string(reception.symbols.size()) + " symbols after the start");
      }
      std::printf(
          "vm-fixture: %s: preset %s, %zu of %d bytes decoded, %zu symbols, min symbol hold %.3f ms "
          "(two steps: %d ms), start hold %.3f ms, all-off before start %s, max batch spread %.3f ms, "
          "signal %.3f s, morvane ran %.3f s\n",
          where.c_str(), Text(receiver.initial).c_str(), whole.sameBytes, expected.length, reception.symbols.size(),
          static_cast<double>(whole.minHoldUs) / 1000, 2 * stepMs, static_cast<double>(whole.startHoldUs) / 1000,
          reception.cleared ? (std::to_string(reception.clearHoldUs / 1000) + " ms").c_str() : "(none needed)",
          static_cast<double>(MaxBatchSpreadUs(timeline)) / 1000,
          static_cast<double>(reception.closingUs - reception.startUs) / 1e6, run.seconds);
    }
    CheckAllOff(what);
    Verdict(what, failuresBefore);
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
    kKeyboardGone,  // a keyboard is unplugged
  };

  // The Caps Lock press comes this long after a batch; 0 for the usual half
  // a step.
  int64_t pressAfterUs = 0;
  // The keyboard that kKeyboardGone unplugs.
  std::unique_ptr<StandIn> spare;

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
  bool CutMidway(Cut cut, int stepMs, pid_t child) {
    constexpr size_t kChangesBeforeCut = 60;
    const int64_t stepUs = int64_t{1000} * stepMs;
    switch (cut) {
      case Cut::kCapsLockPressLit:
      case Cut::kCapsLockPressUnlit:
        if (!AfterBatch(kChangesBeforeCut, pressAfterUs > 0 ? pressAfterUs : stepUs / 2, LED_CAPSL,
                        cut == Cut::kCapsLockPressUnlit)) {
          return false;
        }
        keyboard->Tap(KEY_CAPSLOCK);
        return true;
      case Cut::kKeyboardGone:
        if (!AfterBatch(kChangesBeforeCut, stepUs / 2)) return false;
        spare.reset();
        return true;
      case Cut::kIndicatorWrite: {
        if (!AfterBatch(kChangesBeforeCut, stepUs / 2, LED_NUML, false)) return false;
        LockLevels levels = ReadDeviceLevels(keyboard->devnode());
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
  // every byte the message's own, not the whole, no complete message by the
  // device's count of Scroll Lock changes, and after the cut no symbol but
  // the clean-up's Scroll Lock presses (at most three, each with Caps Lock or
  // Num Lock on). A press that comes after morvane's last look before a batch
  // is seen before the one after it: symbolsAfterCut symbols of the message
  // may follow it before the clean-up.
  void CheckPartOfMessage(const std::string& where, const LedReception& reception, const std::vector<uint8_t>& message,
                          int64_t cutUs, long symbolsAfterCut = 0) {
    if (reception.complete) Fail(where, "the message arrived whole");
    if (HeldMessageLength(reception) != 0) {
      Fail(where, "the device holds a complete " + std::to_string(HeldMessageLength(reception)) + "-byte message");
    }
    const auto after = std::ranges::count_if(
        reception.symbols, [cutUs](const LedSymbol& symbol) { return symbol.timeUs > static_cast<uint64_t>(cutUs); });
    long skipped = 0;
    long presses = 0;
    bool pressesOnly = true;
    for (const LedSymbol& symbol : reception.symbols) {
      if (symbol.timeUs <= static_cast<uint64_t>(cutUs)) continue;
      if (skipped < symbolsAfterCut) {
        ++skipped;
        continue;
      }
      ++presses;
      if (!symbol.caps && !symbol.num) pressesOnly = false;
    }
    if (presses > 3 || !pressesOnly) Fail(where, std::to_string(after) + " symbols after the cut");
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
  void CutShort(const std::string& what, const std::string& arguments, Cut cut, LockLevels keyDeviceLevels,
                LockLevels keyboardLevels) {
    Preset(keyDeviceLevels, keyboardLevels);
    const KeyConfig config = Parse(arguments);
    const LedMessage expected = BuildLedMessage(config);
    bool tried = false;
    bool cutMidway = false;
    int64_t cutUs = 0;
    const RunResult run = RunMorvane(morvane, arguments, Identity{}, [&](pid_t child) {
      if (tried) return;
      tried = true;
      cutMidway = CutMidway(cut, config.ledStepMs, child);
      cutUs = NowUs();
    });
    Sleep(100);
    const int failuresBefore = failures;
    if (!cutMidway) Fail(what, "no moment between two batches to cut the signal");
    const bool interrupted = cut == Cut::kInterrupt;
    // The host sees a lock key pressed on the keyboard itself.
    const std::string wantMessage = interrupted                   ? kInterruptedMessage
                                    : cut == Cut::kKeyboardGone   ? kKeyboardGoneMessage
                                    : cut == Cut::kIndicatorWrite ? kDisturbedMessage
                                                                  : kLockKeyPressedMessage;
    if (run.status != (interrupted ? 130 : 1)) Fail(what, "morvane exit status " + std::to_string(run.status));
    if (run.err != wantMessage) Fail(what, "unexpected message: " + run.err);
    const std::vector<uint8_t> message(expected.bytes.begin(), expected.bytes.begin() + expected.length);
    for (const Receiver& receiver : Receivers(keyDeviceLevels, keyboardLevels)) {
      const LedReception reception =
          DecodeLedTimeline(TimelineOf(receiver.device->Take(), config.ledStepMs), receiver.initial);
      const std::string where = what + ", " + receiver.name;
      const bool pressed = cut == Cut::kCapsLockPressLit || cut == Cut::kCapsLockPressUnlit;
      CheckPartOfMessage(where, reception, message, cutUs, pressed && pressAfterUs > 0 ? 1 : 0);
      if (cut == Cut::kCapsLockPressLit && pressAfterUs == 0 && !reception.disturbed) {
        Fail(where, "the console did not light Caps Lock");
      }
    }
    CheckAllOff(what);
    // The console's own Caps Lock, which the press switched on, is off
    // again: typing agrees with the lights.
    const int flags = ConsoleLockFlags();
    if (flags < 0) Fail(what, "cannot read the console's lock flags");
    if (flags > 0) Fail(what, "the console's lock flags end " + std::to_string(flags));
    std::printf("vm-fixture: %s: exit status %d, message: %s", what.c_str(), run.status,
                run.err.empty() ? "(none)\n" : run.err.c_str());
    Verdict(what, failuresBefore);
  }

  // Without access to the event devices: the access message, status 1,
  // nothing written to any indicator.
  void NoAccess(const std::string& what, const std::string& arguments) {
    const LockLevels keyDeviceLevels{false, true, false};
    const LockLevels keyboardLevels{true, false, true};
    Preset(keyDeviceLevels, keyboardLevels);
    const RunResult run = RunMorvane(morvane, arguments, User({}));
    Sleep(100);
    const int failuresBefore = failures;
    if (run.status != 1) Fail(what, "morvane exit status " + std::to_string(run.status));
    // Outside an X11 session the message says, a line per host, why the X11
    // host was not used, then why the evdev host could not be opened.
    const std::string start =
        "no keyboard host available:\n  the X server: no X display (DISPLAY is not set); run morvane in a terminal "
        "of the X session\n";
    const std::string evdevPart = "  the keyboards' event devices: cannot open for reading and writing: ";
    if (run.err.rfind(start + evdevPart, 0) != 0) Fail(what, "unexpected message: " + run.err);
    for (const char* part : {"(Permission denied)", "through the event devices needs root"}) {
      if (run.err.find(part) == std::string::npos) Fail(what, std::string("message lacks ") + part);
    }
    for (const std::string& path : ledDevices) {
      if (run.err.find(path) == std::string::npos) Fail(what, "message does not name " + path);
    }
    if (!run.out.empty()) Fail(what, "morvane wrote to stdout: " + run.out);
    if (!keyDevice->Take().empty() || !keyboard->Take().empty()) Fail(what, "indicators changed");
    if (ReadDeviceLevels(keyDevice->devnode()) != keyDeviceLevels ||
        ReadDeviceLevels(keyboard->devnode()) != keyboardLevels) {
      Fail(what, "indicator states changed");
    }
    std::printf("vm-fixture: %s: exit status %d, message: %s", what.c_str(), run.status, run.err.c_str());
    Verdict(what, failuresBefore);
  }
};

// Whether the process has path open among its files.
bool HoldsOpen(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* directory = opendir(fds.c_str());
  if (directory == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(directory)) {
    char target[256] = {};
    const std::string link = fds + "/" + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && path == target) found = true;
  }
  closedir(directory);
  return found;
}

// The key codes that went down on an event device opened by the fixture
// itself since the last call: a grab by another holds them back from it.
std::vector<unsigned> KeysDown(int fd) {
  std::vector<unsigned> keys;
  input_event event{};
  while (read(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
    if (event.type == EV_KEY && event.value == 1) keys.push_back(event.code);
  }
  return keys;
}

bool Has(const std::vector<unsigned>& keys, unsigned key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// morvane check as root through the event devices: the key device's keys
// are read as contacts and it is named, a second keyboard's key after the
// first contact is ignored, the key device's keys are held back from
// everyone else meanwhile (EVIOCGRAB), and the grab is gone after the
// normal end and after Ctrl+C.
void CheckKeys(Fixture& fixture, StandIn& keyboard) {
  StandIn pad("morvane check key device", {LED_NUML, LED_CAPSL, LED_SCROLLL}, true);
  if (!pad.ok()) {
    fixture.Fail("check", "the key device stand-in could not be set up");
    return;
  }
  Sleep(200);
  for (const bool interrupted : {false, true}) {
    const std::string what = interrupted ? "check stopped by Ctrl+C" : "check of two contacts";
    const int failuresBefore = fixture.failures;
    const int watch = open(pad.devnode().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (watch < 0) {
      fixture.Fail(what, "cannot open " + pad.devnode());
      continue;
    }
    int step = 0;
    int64_t stepUs = 0;
    std::vector<unsigned> seenDuring;
    const RunResult run = RunMorvane(fixture.morvane, "check a n 0 n b n 0 n", Identity{}, [&](pid_t child) {
      const int64_t now = NowUs();
      if (step == 0 && HoldsOpen(child, pad.devnode())) {
        // Its clock set once the device is open drops what came before.
        step = 1;
        stepUs = now;
      } else if (step == 1 && now - stepUs > 1'000'000) {
        pad.Tap(KEY_A);  // contact 0
        step = 2;
        stepUs = now;
      } else if (step == 2 && now - stepUs > 1'000'000) {
        keyboard.Tap(KEY_C);  // another keyboard: ignored
        step = 3;
        stepUs = now;
      } else if (step == 3 && now - stepUs > 500'000) {
        seenDuring = KeysDown(watch);
        if (interrupted) {
          kill(child, SIGINT);
        } else {
          pad.Tap(KEY_B);  // contact 1, held back from the fixture's own reader
        }
        step = 4;
      }
    });
    Sleep(100);
    const std::vector<unsigned> seenAfterRun = KeysDown(watch);
    pad.Tap(KEY_X);
    Sleep(100);
    const std::vector<unsigned> seenAfterEnd = KeysDown(watch);
    close(watch);
    if (step != 4) fixture.Fail(what, "morvane ended before the keys were typed (step " + std::to_string(step) + ")");
    if (run.status != (interrupted ? 130 : 0)) fixture.Fail(what, "morvane exit status " + std::to_string(run.status));
    if (!Has(seenDuring, KEY_A)) fixture.Fail(what, "the first contact's key was held back before it came");
    if (Has(seenAfterRun, KEY_B)) fixture.Fail(what, "the key device's key reached another reader during the check");
    if (!Has(seenAfterEnd, KEY_X)) fixture.Fail(what, "the key device is still grabbed after the check");
    const std::string named = "the key device is the keyboard \"morvane check key device\"";
    if (run.out.find(named) == std::string::npos) fixture.Fail(what, "the key device is not named");
    if (run.out.find("contact 0 closes: a; opens: nothing; no repeat; as asked\n") == std::string::npos) {
      fixture.Fail(what, "contact 0 not read as asked");
    }
    if (!interrupted && run.out.find("contact 1 closes: b; opens: nothing; no repeat; as asked\nevery contact sends "
                                     "what the pairs ask\n") == std::string::npos) {
      fixture.Fail(what, "contact 1 not read as asked (the other keyboard's key counted?)");
    }
    if (interrupted && run.out.find("the check was stopped\n") == std::string::npos) {
      fixture.Fail(what, "no word of the stop");
    }
    std::printf("vm-fixture: %s: exit status %d, output:\n%s", what.c_str(), run.status, run.out.c_str());
    fixture.Verdict(what, failuresBefore);
  }
}

int Run(const std::string& morvane) {
  Fixture fixture;
  fixture.morvane = morvane;
  StandIn keyDevice("morvane key device stand-in", {LED_NUML, LED_CAPSL, LED_SCROLLL}, false);
  StandIn keyboard("morvane plain keyboard", {LED_NUML, LED_CAPSL, LED_SCROLLL}, true);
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

  const LockLevels off{false, false, false};
  const LockLevels all{true, true, true};
  fixture.Signal("19-byte form", "4 s 0 n 5 rc 0 n 255 cCsSaAgG 0 n 30 b 20 td", off, off);
  fixture.Signal("35-byte form", EntryArguments(12) + "300 b 20 t", LockLevels{true, false, false},
                 LockLevels{false, true, false});
  fixture.Signal("101-byte form", EntryArguments(20) + "-1 b 20 t", all, all);
  fixture.CutShort("Caps Lock pressed while off", EntryArguments(5) + "20 t", Fixture::Cut::kCapsLockPressLit, off,
                   off);
  fixture.CutShort("Caps Lock pressed while on", EntryArguments(7) + "20 t", Fixture::Cut::kCapsLockPressUnlit, off,
                   off);
  // Wherever in a symbol's hold the press comes, the console's Caps Lock
  // ends off on every keyboard.
  const struct {
    const char* what;
    int64_t afterUs;  // after the batch; the next one comes 40 ms after it
  } presses[] = {
      {"Caps Lock pressed early in a hold", 2000},
      {"Caps Lock pressed in the middle of a hold", 20000},
      {"Caps Lock pressed just before the next batch", 38500},
  };
  for (const auto& press : presses) {
    fixture.pressAfterUs = press.afterUs;
    fixture.CutShort(press.what, EntryArguments(5) + "20 t", Fixture::Cut::kCapsLockPressLit, off, off);
  }
  fixture.pressAfterUs = 0;
  fixture.spare = std::make_unique<StandIn>("morvane spare keyboard",
                                            std::vector<unsigned>{LED_NUML, LED_CAPSL, LED_SCROLLL}, true);
  Sleep(200);
  fixture.CutShort("a keyboard went away", EntryArguments(5) + "20 t", Fixture::Cut::kKeyboardGone,
                   LockLevels{true, false, false}, off);
  fixture.CutShort("indicator written by another program", EntryArguments(4) + "20 t", Fixture::Cut::kIndicatorWrite,
                   off, off);
  fixture.CutShort("interrupted", EntryArguments(6) + "20 t", Fixture::Cut::kInterrupt, LockLevels{false, true, false},
                   off);
  fixture.NoAccess("no access", "4 s 0 n 10 t");
  // Read and write access for the input group, which some systems give it.
  for (const std::string& path : fixture.ledDevices) {
    if (chown(path.c_str(), 0, kInputGroup) != 0 || chmod(path.c_str(), 0660) != 0) {
      fixture.Fail("input group", "cannot hand " + path + " to the input group");
    }
  }
  fixture.Signal("input group", EntryArguments(3) + "20 t", LockLevels{false, true, true}, off, true, {kInputGroup});
  CheckKeys(fixture, keyboard);

  return fixture.Summary();
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) { return morvane::FixtureMain(argc, argv, "evdev_vm_fixture", morvane::Run); }
