// Proves the LED class keyboard host and the udev rule 70-morvane.rules on a
// real kernel, inside a throwaway virtual machine (scripts/stages/55-vm-leds.sh
// boots it with udev running the installed rule; this program runs as its
// init's test step, as root).
//
//   ledclass_vm_fixture run MORVANE   runs every check; exit status 0 when all pass
//   ledclass_vm_fixture exit CODE     ends the machine: QEMU's isa-debug-exit
//                                     device turns CODE into its exit status
//
// Two uinput devices stand in for the hardware, beside the machine's own PS/2
// keyboard: "key device" has only the Caps Lock, Num Lock and Scroll Lock
// indicators, like the key device; "keyboard" has keys, the same indicators
// and a Compose indicator. The kernel gives every indicator an LED class
// device. The fixture checks what udev made of the rule, then runs the real
// morvane executable as an unprivileged user in the group morvane, as that
// user without the group, and as root, decodes what the stand-ins received
// with the LED receiver (sim/led_receiver.h), and compares the bytes with the
// message built from the same command line. With --keyboard it signals the
// key device stand-in alone and checks that no other keyboard's light or
// trigger changes, and that morvane keyboards lists both stand-ins.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "base/console.h"
#include "base/key_config.h"
#include "ledlink/led_message.h"
#include "sim/indicator_timeline.h"
#include "sim/led_receiver.h"
#include "testing/as_user.h"
#include "testing/stop_messages.h"
#include "testing/vm_fixture_support.h"

namespace morvane {
namespace {

constexpr uid_t kUser = 1000;
// A second member of the group, who need not be the first one's friend.
constexpr uid_t kOtherUser = 1001;
constexpr const char* kRecordDirectory = "/run/morvane";
constexpr const char* kLeds = "/sys/class/leds";
constexpr const char* kLockLights[] = {"capslock", "numlock", "scrolllock"};

// The group's id from /etc/group; -1 when it is not there.
long GroupId(const std::string& name) {
  std::istringstream lines(ReadFile("/etc/group"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":", 0) != 0) continue;
    const size_t id = line.find(':', name.size() + 1);
    if (id != std::string::npos) return std::strtol(line.c_str() + id + 1, nullptr, 10);
  }
  return -1;
}

// Whether an LED class device is a keyboard's lock light: inputN::capslock,
// ::numlock or ::scrolllock.
bool IsLockLight(const std::string& name) {
  if (name.rfind("input", 0) != 0) return false;
  size_t at = 5;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  if (at == 5 || name.compare(at, 2, "::") != 0) return false;
  const std::string light = name.substr(at + 2);
  return std::ranges::any_of(kLockLights, [&light](const char* lock) { return light == lock; });
}

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Every lock light of every keyboard: /sys/class/leds/inputN::capslock, ...
std::vector<std::string> LockLights() {
  std::vector<std::string> lights;
  for (const std::string& name : Entries(kLeds)) {
    if (IsLockLight(name)) lights.push_back(std::string(kLeds) + "/" + name);
  }
  return lights;
}

// The bracketed entry of a light's trigger file.
std::string TriggerOf(const std::string& light) {
  const std::string text = ReadFile(light + "/trigger");
  const size_t open = text.find('[');
  const size_t close = text.find(']', open);
  return open == std::string::npos || close == std::string::npos ? "?" : text.substr(open + 1, close - open - 1);
}

int BrightnessOf(const std::string& light) {
  return static_cast<int>(std::strtol(ReadFile(light + "/brightness").c_str(), nullptr, 10));
}

// Writes an attribute as `echo text > path` would.
bool WriteAttribute(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// The console's trigger of a lock light: kbd-capslock for inputN::capslock.
std::string ConsoleTrigger(const std::string& light) { return "kbd-" + light.substr(light.rfind(':') + 1); }

struct LightState {
  std::string trigger;
  int brightness = 0;
  bool operator==(const LightState&) const = default;
};

std::map<std::string, LightState> Snapshot() {
  std::map<std::string, LightState> lights;
  for (const std::string& light : LockLights()) lights[light] = {TriggerOf(light), BrightnessOf(light)};
  return lights;
}

// The first light that differs, in words; empty when none does.
std::string FirstDifference(const std::map<std::string, LightState>& before,
                            const std::map<std::string, LightState>& after) {
  for (const auto& [light, state] : before) {
    const auto now = after.find(light);
    if (now == after.end()) return light + " is gone";
    if (now->second != state) {
      return light + " was [" + state.trigger + "] " + std::to_string(state.brightness) + ", is [" +
             now->second.trigger + "] " + std::to_string(now->second.brightness);
    }
  }
  return after.size() == before.size() ? "" : "new lights appeared";
}

// How the indicators stand before a run.
struct Preset {
  LockLevels keyDevice;
  LockLevels keyboard;
  // Set through the stand-ins' event devices, as a Wayland compositor or an
  // X server sets its keyboards' indicators, after every light was put out
  // through the LED class; otherwise set through the lights.
  bool throughEventDevices = false;
  // Triggers attached before the levels are set, by light name suffix
  // ("keyboard::numlock" is the keyboard stand-in's Num Lock light); every
  // other light has its console trigger.
  std::vector<std::pair<std::string, std::string>> triggers{};
};

// The lights and the stand-ins' indicators once a preset is applied.
struct Start {
  std::map<std::string, LightState> lights;
  LockLevels keyDevice;
  LockLevels keyboard;
};

// The trigger records in /run/morvane (led-triggers, led-triggers.XXXXXX)
// and who owns each: "name:uid" words, sorted.
std::vector<std::string> RecordsLeft() {
  std::vector<std::string> records;
  DIR* directory = opendir(kRecordDirectory);
  if (directory == nullptr) return records;
  while (const dirent* entry = readdir(directory)) {
    if (std::strncmp(entry->d_name, "led-triggers", 12) != 0) continue;
    struct stat status {};
    const std::string path = std::string(kRecordDirectory) + "/" + entry->d_name;
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      records.push_back(std::string(entry->d_name) + ":" + std::to_string(status.st_uid));
    }
  }
  closedir(directory);
  std::sort(records.begin(), records.end());
  return records;
}

struct Fixture : FixtureChecks {
  std::string morvane;
  gid_t morvaneGroup = 0;
  StandIn* keyDevice = nullptr;
  StandIn* keyboard = nullptr;

  // The machine has one virtual processor, which the signal would share
  // with udev's workers (every trigger change sends udev an event) and the
  // fixture's threads; on a real machine they run beside it. morvane goes
  // first here.
  static constexpr int kNice = -10;
  Identity AsMember() const { return {false, kUser, kUser, {morvaneGroup}, kNice}; }
  Identity AsOtherMember() const { return {false, kOtherUser, kOtherUser, {morvaneGroup}, kNice}; }
  static Identity AsOutsider() { return {false, kUser, kUser, {}, kNice}; }
  static Identity AsRoot() { return {true, 0, 0, {}, kNice}; }

  // The light of a stand-in, "key device::capslock", or of any keyboard.
  std::string LightPath(const std::string& name) const {
    const size_t colons = name.find("::");
    const std::string owner = name.substr(0, colons);
    const std::string input = owner == "key device" ? keyDevice->input()
                              : owner == "keyboard" ? keyboard->input()
                                                    : owner;
    return std::string(kLeds) + "/" + input + name.substr(colons);
  }

  // The level a light is to show for the preset.
  int PresetLevel(const Preset& preset, const std::string& light) const {
    const std::string name = light.substr(light.rfind('/') + 1);
    const std::string input = name.substr(0, name.find("::"));
    LockLevels levels;
    if (!preset.throughEventDevices && input == keyDevice->input()) levels = preset.keyDevice;
    if (!preset.throughEventDevices && input == keyboard->input()) levels = preset.keyboard;
    Lock lock = Lock::kScroll;
    if (name.ends_with("capslock")) lock = Lock::kCaps;
    if (name.ends_with("numlock")) lock = Lock::kNum;
    return LevelOf(levels, lock) ? 1 : 0;
  }

  void Apply(const std::string& what, const Preset& preset) {
    for (const std::string& light : LockLights()) WriteAttribute(light + "/trigger", ConsoleTrigger(light));
    for (const auto& [name, trigger] : preset.triggers) {
      if (!WriteAttribute(LightPath(name) + "/trigger", trigger)) Fail(what, "cannot attach " + trigger);
    }
    for (const std::string& light : LockLights()) {
      const int want = PresetLevel(preset, light);
      if (BrightnessOf(light) != want) WriteAttribute(light + "/brightness", std::to_string(want));
    }
    if (preset.throughEventDevices) {
      WriteDeviceLevels(keyDevice->devnode(), preset.keyDevice);
      WriteDeviceLevels(keyboard->devnode(), preset.keyboard);
    }
    Sleep(50);
    keyDevice->Take();
    keyboard->Take();
    if (ReadDeviceLevels(keyDevice->devnode()) != preset.keyDevice ||
        ReadDeviceLevels(keyboard->devnode()) != preset.keyboard) {
      Fail(what, "the stand-ins do not show the preset");
    }
  }

  // Applies the preset (see Apply) and says how everything then stands.
  Start Begin(const std::string& what, const Preset& preset) {
    Apply(what, preset);
    return {Snapshot(), ReadDeviceLevels(keyDevice->devnode()), ReadDeviceLevels(keyboard->devnode())};
  }

  // What the stand-in received: the whole message, each symbol held two
  // steps, a clear all-off before the start when anything was on, all off at
  // the end. With trailingCaps, the last change must be Caps Lock going on
  // after the signal, and is left out.
  void CheckReception(const std::string& where, StandIn& standIn, const LockLevels& initial, const LedMessage& expected,
                      int stepMs, double runSeconds, bool trailingCaps = false) {
    std::vector<LedEvent> events = standIn.Take();
    if (trailingCaps) {
      if (events.empty() || events.back().led != LED_CAPSL || !events.back().on) {
        Fail(where, "Caps Lock did not go on after the signal");
      } else {
        events.pop_back();
      }
    }
    const IndicatorTimeline timeline = TimelineOf(events, stepMs);
    const LedReception reception = DecodeLedTimeline(timeline, initial);
    const WholeSignal whole = CheckWholeSignal(reception, initial, expected, stepMs);
    for (const std::string& fault : whole.faults) Fail(where, fault);
    if (reception.disturbed || !reception.complete) PrintHead(where, timeline);
    std::printf(
        "vm-fixture: %s: preset %s, %zu of %d bytes decoded, min symbol hold %.3f ms (two steps: %d ms), start "
        "hold %.3f ms, all-off before start %s, signal %.3f s, morvane ran %.3f s\n",
        where.c_str(), Text(initial).c_str(), whole.sameBytes, expected.length,
        static_cast<double>(whole.minHoldUs) / 1000, 2 * stepMs, static_cast<double>(whole.startHoldUs) / 1000,
        reception.cleared ? (std::to_string(reception.clearHoldUs / 1000) + " ms").c_str() : "(none needed)",
        static_cast<double>(reception.closingUs - reception.startUs) / 1e6, runSeconds);
  }

  // The first changes the stand-in received, for a reception that went wrong.
  static void PrintHead(const std::string& where, const IndicatorTimeline& timeline) {
    std::string text;
    int shown = 0;
    for (const IndicatorEvent& event : timeline) {
      if (shown == 24) break;
      if (event.kind == IndicatorEvent::Kind::kBatchEnd) {
        text += " |";
        continue;
      }
      ++shown;
      char change[32];
      std::snprintf(change, sizeof change, " %.1f:%c%d",
                    static_cast<double>(event.timeUs - timeline.front().timeUs) / 1000, "CNS"[IndexOf(event.lock)],
                    event.on ? 1 : 0);
      text += change;
    }
    std::printf("vm-fixture: %s: first changes (ms:lock level, | batch end):%s\n", where.c_str(), text.c_str());
  }

  // Every trigger back as it was, and every indicator off but for the
  // lights whose trigger is litTrigger.
  void CheckEnd(const std::string& what, const std::map<std::string, LightState>& before,
                const std::string& litTrigger = "") {
    for (const auto& [light, state] : before) {
      const std::string trigger = TriggerOf(light);
      if (trigger != state.trigger) Fail(what, light + " ends with another trigger");
      const int want = trigger == litTrigger ? 1 : 0;
      if (BrightnessOf(light) != want) Fail(what, light + " ends " + (want != 0 ? "dark" : "lit"));
    }
    if (!litTrigger.empty()) return;
    for (StandIn* standIn : {keyDevice, keyboard}) {
      const LockLevels levels = ReadDeviceLevels(standIn->devnode());
      if (AnyOn(levels)) Fail(what, "the " + standIn->name() + " ends with indicators " + Text(levels));
    }
  }

  // A light's brightness reads what the keyboard shows, also after a write
  // to its event device: the LED class host counts on it to find the
  // indicators another program lit and to notice its changes.
  void CheckLightsShowTheKeyboards() {
    const std::string what = "lights show the keyboards";
    const int failuresBefore = failures;
    const std::string light = LightPath("key device::numlock");
    const int levels[] = {1, 0};
    for (const int level : levels) {
      WriteDeviceLevels(keyDevice->devnode(), {false, level != 0, false});
      Sleep(20);
      if (BrightnessOf(light) != level) Fail(what, light + " does not read " + std::to_string(level));
    }
    keyDevice->Take();
    Verdict(what, failuresBefore);
  }

  // udev applied the rule to the stand-ins' lights as they came, and to
  // those already there when asked: the group morvane may write brightness
  // and trigger of every keyboard's three lock lights, and nothing else
  // changed.
  void CheckRule() {
    const std::string what = "udev rule";
    const int failuresBefore = failures;
    // The keyboards there before the rule: `udevadm trigger` applies it to
    // them, as at boot or when the package is installed. One light stands
    // for them.
    const std::string reset = LightPath("keyboard::scrolllock");
    for (const std::string& file : {reset + "/brightness", reset + "/trigger"}) {
      if (chown(file.c_str(), 0, 0) != 0 || chmod(file.c_str(), 0644) != 0) Fail(what, "cannot reset " + file);
    }
    // What the package's postinst runs (the stage copies its command): it
    // names the keyboard lock lights and no other LED.
    const RunResult dryRun = RunAs({"/bin/replay-lock-leds", "--dry-run", "--verbose"}, Identity{});
    size_t named = 0;
    for (const std::string& path : Split(dryRun.out)) {
      ++named;
      if (!IsLockLight(path.substr(path.rfind('/') + 1))) Fail(what, "the postinst's replay names " + path);
    }
    if (dryRun.status != 0 || named != LockLights().size()) {
      Fail(what, "the postinst's replay names " + std::to_string(named) + " devices for " +
                     std::to_string(LockLights().size()) + " lock lights (status " + std::to_string(dryRun.status) +
                     ")");
    }
    RunAs({"/bin/replay-lock-leds"}, Identity{});
    RunAs({"/bin/udevadm", "settle", "--timeout=30"}, Identity{});
    int granted = 0;
    int untouched = 0;
    for (const std::string& name : Entries(kLeds)) CheckLedFiles(what, name, granted, untouched);
    for (const char* name : {"key device::capslock", "key device::numlock", "key device::scrolllock",
                             "keyboard::capslock", "keyboard::numlock", "keyboard::scrolllock"}) {
      const std::string light = LightPath(name);
      if (!IsLockLight(light.substr(light.rfind('/') + 1)) || access(light.c_str(), F_OK) != 0) {
        Fail(what, std::string("no light ") + name);
      }
    }
    if (access(LightPath("keyboard::compose").c_str(), F_OK) != 0) Fail(what, "the keyboard has no compose light");
    const size_t lights = LockLights().size();
    if (static_cast<size_t>(granted) != 2 * lights) {
      Fail(what, std::to_string(granted) + " files granted for " + std::to_string(lights) + " lock lights");
    }
    const int devices = CheckEventDevices(what);
    std::printf(
        "vm-fixture: %s: %zu lock lights, %d files writable by the group morvane (gid %u), %d other LED files and "
        "%d event devices untouched\n",
        what.c_str(), lights, granted, static_cast<unsigned>(morvaneGroup), untouched, devices);
    Verdict(what, failuresBefore);
  }

  // The files of one LED class device: brightness and trigger of a lock
  // light belong to the group morvane, which may write them; every other
  // file is root's, as the kernel made it. No file is open to others.
  void CheckLedFiles(const std::string& what, const std::string& name, int& granted, int& untouched) {
    const std::string light = std::string(kLeds) + "/" + name;
    for (const std::string& file : Entries(light)) {
      std::string path = light;
      path += '/';
      path += file;
      struct stat status {};
      if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
      const bool grant = IsLockLight(name) && (file == "brightness" || file == "trigger");
      const bool groupWrites = (status.st_mode & S_IWGRP) != 0;
      if (status.st_uid != 0 || (status.st_mode & S_IWOTH) != 0) Fail(what, path + " is open to others");
      if (grant && (status.st_gid != morvaneGroup || !groupWrites)) Fail(what, path + " is not the group's");
      if (!grant && (status.st_gid != 0 || groupWrites)) Fail(what, path + " was changed");
      ++(grant ? granted : untouched);
    }
  }

  // The event devices keep the owner and mode the kernel gave them: root's
  // alone. Returns how many there are.
  int CheckEventDevices(const std::string& what) {
    int devices = 0;
    for (const std::string& node : Entries("/dev/input")) {
      const std::string path = "/dev/input/" + node;
      struct stat status {};
      if (stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) continue;
      ++devices;
      if (status.st_uid != 0 || status.st_gid != 0 || (status.st_mode & 077) != 0) {
        Fail(what, path + " is open to others");
      }
    }
    return devices;
  }

  // One signal through the LED class host: morvane exits 0, both stand-ins
  // decode the exact message, and the lights end off with their triggers
  // back. midway, when given, runs once the key device has seen 40 changes,
  // some 20 symbols into the message. With capsOnAfter, the console's Caps
  // Lock is on when the host puts the triggers back: the Caps Lock lights go
  // on after the signal and stay on.
  void Signal(const std::string& what, const std::string& arguments, const Preset& preset,
              const std::function<void()>& midway = {}, bool capsOnAfter = false) {
    const int failuresBefore = failures;
    const Start start = Begin(what, preset);
    const std::map<std::string, LightState>& before = start.lights;
    const KeyConfig config = Parse(arguments);
    const LedMessage expected = BuildLedMessage(config);
    // Whether the host took the triggers off the lights during the run:
    // only the LED class host does.
    bool detached = false;
    bool done = !midway;
    const RunResult run = RunMorvane(morvane, arguments, AsMember(), [&](pid_t) {
      for (const auto& [light, state] : before) detached = detached || TriggerOf(light) != state.trigger;
      if (!done && keyDevice->Pending() >= 40) {
        midway();
        done = true;
      }
    });
    Sleep(100);
    if (!done) Fail(what, "the signal ended too soon");
    if (run.status != 0) Fail(what, "morvane exit status " + std::to_string(run.status));
    if (!run.err.empty()) Fail(what, "morvane wrote to stderr: " + run.err.substr(0, run.err.find('\n')));
    if (!run.out.empty()) Fail(what, "morvane wrote to stdout: " + run.out.substr(0, run.out.find('\n')));
    if (!detached) Fail(what, "no trigger changed during the run: was it the LED class host?");
    CheckReception(what + ", key device", *keyDevice, start.keyDevice, expected, config.ledStepMs, run.seconds,
                   capsOnAfter);
    CheckReception(what + ", keyboard", *keyboard, start.keyboard, expected, config.ledStepMs, run.seconds,
                   capsOnAfter);
    CheckEnd(what, before, capsOnAfter ? "kbd-capslock" : "");
    Verdict(what, failuresBefore);
  }

  // A signal that ends early, when midway(morvane's process) has run once the
  // key device has seen 40 changes: the exit status and message, the message
  // cut short, every light off and its trigger back.
  //
  // With goneInput ("inputN"), that keyboard goes away midway: its lights
  // are not looked at the end.
  void EndEarly(const std::string& what, const std::string& arguments, const Preset& preset,
                const std::function<void(pid_t)>& midway, int status, const std::string& message,
                const std::string& goneInput = "") {
    const int failuresBefore = failures;
    Start start = Begin(what, preset);
    if (!goneInput.empty()) {
      std::erase_if(start.lights, [&goneInput](const auto& light) {
        return light.first.rfind(std::string(kLeds) + "/" + goneInput + "::", 0) == 0;
      });
    }
    bool done = false;
    const RunResult run = RunMorvane(morvane, arguments, AsMember(), [&](pid_t child) {
      if (!done && keyDevice->Pending() >= 40) {
        midway(child);
        done = true;
      }
    });
    Sleep(100);
    if (!done) Fail(what, "the signal ended too soon");
    if (run.status != status) Fail(what, "morvane exit status " + std::to_string(run.status));
    if (run.err != message) Fail(what, "morvane wrote to stderr: " + run.err);
    if (!run.out.empty()) Fail(what, "morvane wrote to stdout: " + run.out.substr(0, run.out.find('\n')));
    const KeyConfig config = Parse(arguments);
    const LedReception reception = DecodeLedTimeline(TimelineOf(keyDevice->Take(), config.ledStepMs), start.keyDevice);
    keyboard->Take();
    if (!reception.startSeen || reception.complete ||
        reception.bytes.size() >= static_cast<size_t>(BuildLedMessage(config).length)) {
      Fail(what, "the key device did not see a signal cut short");
    }
    CheckEnd(what, start.lights);
    std::printf("vm-fixture: %s: exit status %d after %.3f s, %zu bytes out, message: %s", what.c_str(), run.status,
                run.seconds, reception.bytes.size(), run.err.c_str());
    Verdict(what, failuresBefore);
  }

  // Without the group: evdev and LED class host both refused, the reasons
  // and the group to join named, status 1, nothing written.
  void NoGroup(const std::string& what, const std::string& arguments, const Preset& preset) {
    const int failuresBefore = failures;
    const std::map<std::string, LightState> before = Begin(what, preset).lights;
    const RunResult run = RunMorvane(morvane, arguments, AsOutsider());
    Sleep(100);
    if (run.status != 1) Fail(what, "morvane exit status " + std::to_string(run.status));
    if (!run.out.empty()) Fail(what, "morvane wrote to stdout: " + run.out);
    // A line per host: the X11 host, the evdev host, the LED class host.
    const std::string start =
        "no keyboard host available:\n  the X server: no X display (DISPLAY is not set); run morvane in a terminal "
        "of the X session\n  the keyboards' event devices: cannot open for reading and writing: ";
    const std::string end =
        " (Permission denied); join the group morvane (installed with the morvane package's udev rule) and log in "
        "again\n";
    if (run.err.rfind(start, 0) != 0 || !run.err.ends_with(end) || std::ranges::count(run.err, '\n') != 4) {
      Fail(what, "unexpected message: " + run.err);
    }
    const size_t lights = run.err.find("\n  the keyboard LED files: cannot write the keyboard lock lights ");
    if (lights == std::string::npos) Fail(what, "the message does not name the lights");
    for (const auto& [light, state] : before) {
      if (run.err.find(light + "/brightness", lights) == std::string::npos) Fail(what, "the message lacks " + light);
    }
    if (!keyDevice->Take().empty() || !keyboard->Take().empty()) Fail(what, "indicators changed");
    const std::string changed = FirstDifference(before, Snapshot());
    if (!changed.empty()) Fail(what, changed);
    std::printf("vm-fixture: %s: exit status %d, message: %s", what.c_str(), run.status, run.err.c_str());
    Verdict(what, failuresBefore);
  }

  // A run killed outright (SIGKILL) midway leaves the triggers off the
  // lights and its record of them in /run/morvane; the next run, by another
  // member of the group, puts them back first, signals, and ends with every
  // trigger as it was before the killed run. That member may not remove the
  // killed run's record (the directory is sticky); the next run of its
  // writer does, and puts nothing back twice.
  void KilledThenRerun(const std::string& what, const std::string& arguments, const Preset& preset) {
    const int failuresBefore = failures;
    const Start start = Begin(what, preset);
    bool killed = false;
    const RunResult first = RunMorvane(morvane, arguments, AsMember(), [&](pid_t child) {
      if (!killed && keyDevice->Pending() >= 40) {
        kill(child, SIGKILL);
        killed = true;
      }
    });
    Sleep(100);
    if (first.status != 128 + SIGKILL) Fail(what, "the first run's exit status " + std::to_string(first.status));
    const std::string afterKill = FirstDifference(start.lights, Snapshot());
    if (afterKill.empty()) Fail(what, "the killed run left every light as it was: nothing to put back");
    const std::vector<std::string> left = RecordsLeft();
    if (left.size() != 1 || left[0].substr(left[0].find(':') + 1) != std::to_string(kUser)) {
      Fail(what, "not one record of the killed run's user left in /run/morvane");
    }
    keyDevice->Take();
    keyboard->Take();
    const RunResult second = RunMorvane(morvane, "4 s 0 n 10 t", AsOtherMember());
    Sleep(100);
    if (second.status != 0) Fail(what, "the other member's run's exit status " + std::to_string(second.status));
    if (!second.err.empty()) Fail(what, "the other member's run wrote to stderr: " + second.err);
    keyDevice->Take();
    keyboard->Take();
    CheckEnd(what, start.lights);
    if (RecordsLeft() != left) Fail(what, "the other member's run changed the killed run's record");
    const RunResult third = RunMorvane(morvane, "4 s 0 n 10 t", AsMember());
    Sleep(100);
    if (third.status != 0) Fail(what, "the third run's exit status " + std::to_string(third.status));
    keyDevice->Take();
    keyboard->Take();
    CheckEnd(what, start.lights);
    if (!RecordsLeft().empty()) Fail(what, "a record is left in /run/morvane after its writer's next run");
    std::printf(
        "vm-fixture: %s: first run killed (status %d), then %s; record %s; the other member's run status %d "
        "after %.3f s, the writer's next %d\n",
        what.c_str(), first.status, afterKill.c_str(), left.empty() ? "none" : left[0].c_str(), second.status,
        second.seconds, third.status);
    Verdict(what, failuresBefore);
  }

  // Another member of the group fills /run/morvane with what could hold up
  // or fool a run (a FIFO with a writer that never writes, a directory, a
  // link, a file of 4 GiB at a record's name, a record naming triggers for
  // lights that are not the lock lights) and, midway through a run, tries to
  // remove or overwrite its record. The run signals whole all the same,
  // keeps its record, and the traps are the other member's to clear.
  void OtherMembersTraps(const std::string& what, const std::string& arguments, const Preset& preset) {
    const int failuresBefore = failures;
    const std::string directory = kRecordDirectory;
    const Identity other = AsOtherMember();
    const std::string laid = InChildAsUser(other.uid, other.gid, other.groups, [&directory] {
      std::string fault;
      if (mkfifo((directory + "/led-triggers").c_str(), 0666) != 0) fault += "mkfifo; ";
      if (mkdir((directory + "/led-triggers.dir").c_str(), 0777) != 0) fault += "mkdir; ";
      if (symlink("/etc/passwd", (directory + "/led-triggers.link").c_str()) != 0) fault += "symlink; ";
      const int big = open((directory + "/led-triggers.big").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (big < 0 || ftruncate(big, off_t{1} << 32) != 0) fault += "big file; ";
      if (big >= 0) close(big);
      const int planted = open((directory + "/led-triggers.planted").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      const std::string text = "input0::capslock heartbeat\n../../../etc/passwd none\n";
      if (planted < 0 || write(planted, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        fault += "planted record; ";
      }
      if (planted >= 0) close(planted);
      return fault;
    });
    if (!laid.empty()) Fail(what, "the other member could not lay the traps: " + laid);
    // A FIFO's reader waits until a writer comes and writes: this one never
    // writes.
    const int fifoWriter = open((directory + "/led-triggers").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    std::string attempts;
    Signal(what, arguments, preset, [&] {
      attempts = InChildAsUser(other.uid, other.gid, other.groups, [&directory] {
        std::string fault;
        for (const std::string& record : RecordsLeft()) {
          if (record.substr(record.find(':') + 1) != std::to_string(kUser)) continue;
          const std::string path = directory + "/" + record.substr(0, record.find(':'));
          if (unlink(path.c_str()) == 0) fault += "removed " + path + "; ";
          if (rename(path.c_str(), (directory + "/led-triggers.moved").c_str()) == 0) fault += "moved " + path + "; ";
          if (open(path.c_str(), O_WRONLY | O_CLOEXEC) >= 0) fault += "opened " + path + " for writing; ";
          fault += "+";
        }
        return fault;
      });
    });
    if (attempts != "+")
      Fail(what,
           "the other member's attempts on the run's record: " + (attempts.empty() ? "no record found" : attempts));
    if (fifoWriter >= 0) close(fifoWriter);
    const std::vector<std::string> left = RecordsLeft();
    for (const std::string& record : left) {
      if (record.substr(record.find(':') + 1) == std::to_string(kUser))
        Fail(what, "the run's record is left: " + record);
    }
    std::printf("vm-fixture: %s: records left afterwards:", what.c_str());
    for (const std::string& record : left) std::printf(" %s", record.c_str());
    std::printf("\n");
    // The traps are the other member's: root clears them.
    for (const char* name : {"led-triggers", "led-triggers.dir", "led-triggers.link", "led-triggers.big",
                             "led-triggers.planted", "led-triggers.moved"}) {
      const std::string path = directory + "/" + name;
      if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    Verdict(what, failuresBefore);
  }

  // Root opens the event devices: the evdev host signals, and no light's
  // trigger changes at any time (the LED class host would take them off).
  void Root(const std::string& what, const std::string& arguments, const Preset& preset) {
    const int failuresBefore = failures;
    const Start start = Begin(what, preset);
    const std::map<std::string, LightState>& before = start.lights;
    const KeyConfig config = Parse(arguments);
    std::string changed;
    const RunResult run = RunMorvane(morvane, arguments, AsRoot(), [&changed, &before](pid_t) {
      for (const auto& [light, state] : before) {
        if (changed.empty() && TriggerOf(light) != state.trigger) changed = light + " [" + TriggerOf(light) + "]";
      }
    });
    Sleep(100);
    if (run.status != 0) Fail(what, "morvane exit status " + std::to_string(run.status));
    if (!run.err.empty()) Fail(what, "morvane wrote to stderr: " + run.err.substr(0, run.err.find('\n')));
    if (!changed.empty()) Fail(what, "a trigger changed: " + changed);
    const LedMessage expected = BuildLedMessage(config);
    CheckReception(what + ", key device", *keyDevice, start.keyDevice, expected, config.ledStepMs, run.seconds);
    CheckReception(what + ", keyboard", *keyboard, start.keyboard, expected, config.ledStepMs, run.seconds);
    Verdict(what, failuresBefore);
  }

  // The lights of every keyboard but the key device stand-in: those of the
  // keyboard stand-in and of the machine's own keyboard.
  std::map<std::string, LightState> OthersOf(const std::map<std::string, LightState>& lights) const {
    std::map<std::string, LightState> others = lights;
    const std::string prefix = std::string(kLeds) + "/" + keyDevice->input() + "::";
    std::erase_if(others, [&prefix](const auto& light) { return light.first.rfind(prefix, 0) == 0; });
    return others;
  }
  std::map<std::string, LightState> KeyDeviceLights(const std::map<std::string, LightState>& lights) const {
    std::map<std::string, LightState> own = lights;
    for (const auto& [light, state] : OthersOf(lights)) own.erase(light);
    return own;
  }

  // A run with --keyboard choosing the key device alone ("device" is in no
  // other keyboard's name), as who. The other keyboards' lights and triggers
  // must stay as they were at every look while it runs and at its end, and
  // the keyboard stand-in must receive no indicator write at all. midway,
  // when given, runs once the key device has seen 40 changes. Returns the
  // run and what it started from; the key device's reception is the
  // caller's to check.
  std::pair<RunResult, Start> RunChosen(const std::string& what, const std::string& arguments, const Preset& preset,
                                        const Identity& who, const std::function<void(pid_t)>& midway = {}) {
    const Start start = Begin(what, preset);
    const std::map<std::string, LightState> others = OthersOf(start.lights);
    std::string touched;
    bool done = !midway;
    const RunResult run = RunMorvane(morvane, "--keyboard device " + arguments, who, [&](pid_t child) {
      if (touched.empty()) touched = FirstDifference(others, OthersOf(Snapshot()));
      if (!done && keyDevice->Pending() >= 40) {
        midway(child);
        done = true;
      }
    });
    Sleep(100);
    if (!done) Fail(what, "the signal ended too soon");
    if (touched.empty()) touched = FirstDifference(others, OthersOf(Snapshot()));
    if (!touched.empty()) Fail(what, "another keyboard's light changed: " + touched);
    const std::vector<LedEvent> received = keyboard->Take();
    if (!received.empty()) {
      Fail(what, "the keyboard stand-in received " + std::to_string(received.size()) + " indicator writes");
    }
    return {run, start};
  }

  // The key device's lights after a --keyboard run: off, and off their
  // console triggers when the LED class host (a member's run) wrote them,
  // which puts no console trigger back (it would set the other keyboards'
  // lights too); the evdev host (root) leaves the triggers alone.
  void CheckChosenEnd(const std::string& what, const std::map<std::string, LightState>& before, bool root) {
    for (const auto& [light, state] : KeyDeviceLights(before)) {
      const std::string trigger = TriggerOf(light);
      if (trigger != (root ? state.trigger : "none")) Fail(what, light + " ends with the trigger " + trigger);
      if (BrightnessOf(light) != 0) Fail(what, light + " ends lit");
    }
    const LockLevels levels = ReadDeviceLevels(keyDevice->devnode());
    if (AnyOn(levels)) Fail(what, "the key device ends with indicators " + Text(levels));
  }

  // --keyboard choosing the key device, run through whole by who.
  void ChosenWhole(const std::string& what, const std::string& arguments, const Preset& preset, const Identity& who) {
    const int failuresBefore = failures;
    const auto [run, start] = RunChosen(what, arguments, preset, who);
    if (run.status != 0) Fail(what, "morvane exit status " + std::to_string(run.status));
    if (!run.err.empty()) Fail(what, "morvane wrote to stderr: " + run.err.substr(0, run.err.find('\n')));
    if (!run.out.empty()) Fail(what, "morvane wrote to stdout: " + run.out.substr(0, run.out.find('\n')));
    const KeyConfig config = Parse(arguments);
    CheckReception(what + ", key device", *keyDevice, start.keyDevice, BuildLedMessage(config), config.ledStepMs,
                   run.seconds);
    CheckChosenEnd(what, start.lights, who.root);
    if (!RecordsLeft().empty()) Fail(what, "a record is left in /run/morvane");
    Verdict(what, failuresBefore);
  }

  // --keyboard choosing the key device, stopped by SIGINT midway (the lights
  // of the key device end off) or killed by SIGKILL (then the next run with
  // --keyboard signals, and the key device's lights end off). Neither keeps
  // a record in /run/morvane: there is nothing it would put back.
  void ChosenEndsEarly(const std::string& what, const std::string& arguments, const Preset& preset, int signal) {
    const int failuresBefore = failures;
    std::string recorded;
    const auto [run, start] = RunChosen(what, arguments, preset, AsMember(), [&recorded, signal](pid_t child) {
      for (const std::string& record : RecordsLeft()) {
        recorded += ReadFile(std::string(kRecordDirectory) + "/" + record.substr(0, record.find(':')));
      }
      kill(child, signal);
    });
    if (!recorded.empty()) Fail(what, "a record in /run/morvane while it ran: " + recorded);
    keyDevice->Take();
    if (signal == SIGINT) {
      if (run.status != 130) Fail(what, "morvane exit status " + std::to_string(run.status));
      if (run.err != kInterruptedMessage) Fail(what, "morvane wrote to stderr: " + run.err);
      CheckChosenEnd(what, start.lights, false);
    } else {
      if (run.status != 128 + SIGKILL) Fail(what, "morvane exit status " + std::to_string(run.status));
      const auto [rerun, unused] = RunChosen(what + ", run again", "4 s 0 n 10 t", preset, AsMember());
      if (rerun.status != 0) Fail(what, "the next run's exit status " + std::to_string(rerun.status));
      keyDevice->Take();
      CheckChosenEnd(what, start.lights, false);
    }
    if (!RecordsLeft().empty()) Fail(what, "a record is left in /run/morvane");
    std::printf("vm-fixture: %s: exit status %d after %.3f s\n", what.c_str(), run.status, run.seconds);
    Verdict(what, failuresBefore);
  }

  // Caps Lock pressed on the keyboard stand-in during a --keyboard run. The
  // LED class host (a member) took the key device's triggers off, so the
  // console's lock reaches only the other keyboards: the signal is whole.
  // The evdev host (root) leaves them on: the console's change reaches the
  // key device, the run ends with status 1 and says the press may have come
  // from another keyboard; the console's lock is the person's, and stays.
  void CapsOnTheOtherKeyboard(const std::string& what, const std::string& arguments, const Identity& who) {
    const int failuresBefore = failures;
    const Start start = Begin(what, {.keyDevice = {}, .keyboard = {}});
    bool done = false;
    const RunResult run = RunMorvane(morvane, "--keyboard device " + arguments, who, [&](pid_t) {
      if (!done && keyDevice->Pending() >= 40) {
        keyboard->Tap(KEY_CAPSLOCK);
        done = true;
      }
    });
    Sleep(100);
    if (!done) Fail(what, "the signal ended too soon");
    const KeyConfig config = Parse(arguments);
    if (!who.root) {
      if (run.status != 0 || !run.err.empty())
        Fail(what, "morvane ended " + std::to_string(run.status) + " " + run.err);
      CheckReception(what + ", key device", *keyDevice, start.keyDevice, BuildLedMessage(config), config.ledStepMs,
                     run.seconds);
    } else {
      const std::string said =
          std::string(kDisturbedMessage) +
          "a lock key pressed on any keyboard, not only on the chosen one, changes the console's or the X server's "
          "lock state, which reaches the chosen keyboard too\n";
      if (run.status != 1 || run.err != said) Fail(what, "morvane ended " + std::to_string(run.status) + " " + run.err);
      keyDevice->Take();
    }
    if (BrightnessOf(LightPath("keyboard::capslock")) != 1) Fail(what, "the console's Caps Lock did not stay on");
    keyboard->Tap(KEY_CAPSLOCK);
    Sleep(50);
    keyDevice->Take();
    keyboard->Take();
    const std::string others = FirstDifference(OthersOf(start.lights), OthersOf(Snapshot()));
    if (!others.empty()) Fail(what, "after Caps Lock again: " + others);
    CheckChosenEnd(what, start.lights, who.root);
    std::printf("vm-fixture: %s: exit status %d after %.3f s\n", what.c_str(), run.status, run.seconds);
    Verdict(what, failuresBefore);
  }

  // morvane keyboards names both stand-ins with their event devices and
  // what this run could do with each.
  void Listing(const std::string& what, const Identity& who, const std::string& right) {
    const int failuresBefore = failures;
    const RunResult run = RunMorvane(morvane, "keyboards", who);
    if (run.status != 0 || !run.err.empty()) Fail(what, "morvane ended " + std::to_string(run.status) + " " + run.err);
    for (const StandIn* standIn : {keyDevice, keyboard}) {
      const std::string entry =
          "'" + standIn->name() + "' (" + standIn->input() + ")\n  event device: " + standIn->devnode() +
          "\n  lock lights:  Caps Lock, Num Lock and Scroll Lock\n  this run:     " + right + "\n";
      if (run.out.find(entry) == std::string::npos) Fail(what, "no entry " + entry + "in:\n" + run.out);
    }
    std::printf("vm-fixture: %s:\n%s", what.c_str(), run.out.c_str());
    Verdict(what, failuresBefore);
  }
};

int Run(const std::string& morvane) {
  Fixture fixture;
  fixture.morvane = morvane;
  const long group = GroupId("morvane");
  if (group <= 0) {
    std::printf("vm-fixture: FAIL: no group morvane in /etc/group\n");
    return 1;
  }
  fixture.morvaneGroup = static_cast<gid_t>(group);
  StandIn keyDevice("key device", {LED_NUML, LED_CAPSL, LED_SCROLLL}, false);
  StandIn keyboard("keyboard", {LED_NUML, LED_CAPSL, LED_SCROLLL, LED_COMPOSE}, true);
  if (!keyDevice.ok() || !keyboard.ok() || keyDevice.input().empty() || keyboard.input().empty()) {
    std::printf("vm-fixture: FAIL: the uinput devices could not be set up\n");
    return 1;
  }
  fixture.keyDevice = &keyDevice;
  fixture.keyboard = &keyboard;
  // udev handles the stand-ins' lights as they appear.
  const RunResult settle = RunAs({"/bin/udevadm", "settle", "--timeout=30"}, Identity{});
  if (settle.status != 0) std::printf("vm-fixture: udevadm settle: status %d %s", settle.status, settle.err.c_str());
  std::printf("vm-fixture: key device %s (%s), keyboard %s (%s); lock lights:", keyDevice.devnode().c_str(),
              keyDevice.input().c_str(), keyboard.devnode().c_str(), keyboard.input().c_str());
  for (const auto& [light, state] : Snapshot()) std::printf(" %s [%s]", light.c_str(), state.trigger.c_str());
  std::printf("\n");

  fixture.CheckRule();
  fixture.CheckLightsShowTheKeyboards();
  const LockLevels off{false, false, false};
  const LockLevels all{true, true, true};
  fixture.Root("root", EntryArguments(3) + "10 t",
               {.keyDevice = {false, true, true}, .keyboard = {true, false, false}});
  fixture.Signal("19-byte form", "4 s 0 n 5 rc 0 n 255 cCsSaAgG 0 n 30 b 10 t", {.keyDevice = off, .keyboard = off});
  fixture.Signal("35-byte form", EntryArguments(12) + "300 b 10 t",
                 {.keyDevice = {true, false, false},
                  .keyboard = {false, true, false},
                  .triggers = {{"keyboard::numlock", "kbd-capslock"}, {"keyboard::scrolllock", "none"}}});
  fixture.Signal("101-byte form", EntryArguments(20) + "-1 b 10 t", {.keyDevice = all, .keyboard = all});
  fixture.Signal("lit through the event devices", EntryArguments(3) + "10 t",
                 {.keyDevice = {true, true, false}, .keyboard = {false, false, true}, .throughEventDevices = true});
  // The console's lock changes, but its triggers are off the lights: the
  // indicators stay out of it until the host puts the triggers back, and
  // then show it.
  fixture.Signal(
      "Caps Lock pressed on the console", EntryArguments(3) + "10 t",
      {.keyDevice = off, .keyboard = {false, true, false}}, [&keyboard] { keyboard.Tap(KEY_CAPSLOCK); }, true);
  keyboard.Tap(KEY_CAPSLOCK);
  Sleep(50);
  fixture.CheckEnd("Caps Lock pressed again", Snapshot());
  fixture.EndEarly(
      "interrupted", EntryArguments(20) + "10 t", {.keyDevice = {false, true, false}, .keyboard = {true, false, true}},
      [](pid_t child) { kill(child, SIGINT); }, 130, kInterruptedMessage);
  // As a Wayland compositor does when a lock key is pressed in its session.
  fixture.EndEarly(
      "another program lit Caps Lock", EntryArguments(20) + "10 t", {.keyDevice = off, .keyboard = off},
      [&keyboard](pid_t) {
        LockLevels levels = ReadDeviceLevels(keyboard.devnode());
        levels.caps = !levels.caps;
        WriteDeviceLevels(keyboard.devnode(), levels);
      },
      1, kDisturbedMessage);
  {
    // A third keyboard, unplugged midway: the signal stops, the others end
    // with every light off and their triggers back.
    auto spare =
        std::make_unique<StandIn>("spare keyboard", std::vector<unsigned>{LED_NUML, LED_CAPSL, LED_SCROLLL}, true);
    RunAs({"/bin/udevadm", "settle", "--timeout=30"}, Identity{});
    const std::string spareInput = spare->input();
    if (!spare->ok() || spareInput.empty()) fixture.Fail("a keyboard went away", "no spare keyboard");
    fixture.EndEarly(
        "a keyboard went away", EntryArguments(20) + "10 t", {.keyDevice = {false, true, false}, .keyboard = off},
        [&spare](pid_t) { spare.reset(); }, 1, kKeyboardGoneMessage, spareInput);
  }
  fixture.KilledThenRerun("killed, then run again", EntryArguments(20) + "10 t",
                          {.keyDevice = {true, false, false},
                           .keyboard = {false, true, false},
                           .triggers = {{"keyboard::numlock", "kbd-capslock"}, {"keyboard::scrolllock", "none"}}});
  fixture.OtherMembersTraps("another member's traps", EntryArguments(3) + "10 t",
                            {.keyDevice = {false, true, false}, .keyboard = {true, false, false}});
  // The LED class host's changes the kernel still held back from the event
  // devices' readers are no disturbance to the evdev host after it.
  fixture.Root("root, after the LED class host", EntryArguments(3) + "10 t",
               {.keyDevice = {true, false, true}, .keyboard = {false, true, false}});
  // --keyboard: the key device alone, the other keyboards untouched.
  fixture.Listing("morvane keyboards, a member", fixture.AsMember(),
                  "can signal it through the keyboard LED files (the group morvane)");
  fixture.Listing("morvane keyboards, root", Fixture::AsRoot(), "can signal it through its event device (root)");
  fixture.Listing("morvane keyboards, without the group", Fixture::AsOutsider(),
                  "cannot signal it: run morvane as root (sudo morvane ...), or join the group morvane and log in "
                  "again");
  const Preset mixed{.keyDevice = {true, false, true}, .keyboard = {false, true, false}};
  fixture.ChosenWhole("--keyboard, a member", EntryArguments(3) + "10 t", mixed, fixture.AsMember());
  fixture.ChosenWhole("--keyboard, root", EntryArguments(3) + "10 t", mixed, Fixture::AsRoot());
  fixture.ChosenEndsEarly("--keyboard, interrupted", EntryArguments(20) + "10 t", mixed, SIGINT);
  fixture.ChosenEndsEarly("--keyboard, killed", EntryArguments(20) + "10 t", mixed, SIGKILL);
  fixture.CapsOnTheOtherKeyboard("--keyboard, Caps Lock on the other keyboard, a member", EntryArguments(3) + "10 t",
                                 fixture.AsMember());
  fixture.CapsOnTheOtherKeyboard("--keyboard, Caps Lock on the other keyboard, root", EntryArguments(3) + "10 t",
                                 Fixture::AsRoot());
  fixture.NoGroup("without the group", "4 s 0 n 10 t",
                  {.keyDevice = {true, false, true}, .keyboard = {false, true, false}});

  return fixture.Summary();
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) { return morvane::FixtureMain(argc, argv, "ledclass_vm_fixture", morvane::Run); }
