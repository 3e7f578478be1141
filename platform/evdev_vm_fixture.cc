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
// indicator changes each device received the way the key device decodes them,
// and compares the bytes with the message built from the same command line.
#include <fcntl.h>
#include <grp.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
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

namespace morvane {
namespace {

constexpr unsigned kDebugExitPort = 0xf4;
constexpr uid_t kUnprivilegedUser = 1000;
constexpr gid_t kInputGroup = 105;

struct Levels {
  bool caps = false;
  bool num = false;
  bool scroll = false;
  bool AllOff() const { return !caps && !num && !scroll; }
  bool AllOn() const { return caps && num && scroll; }
  std::string Text() const { return std::string(caps ? "C" : "-") + (num ? "N" : "-") + (scroll ? "S" : "-"); }
};

void Apply(Levels& levels, int led, bool on) {
  if (led == LED_CAPSL) levels.caps = on;
  if (led == LED_NUML) levels.num = on;
  if (led == LED_SCROLLL) levels.scroll = on;
}

// One indicator write as a device received it.
struct LedEvent {
  int led;
  bool on;
  int64_t timeUs;
};

void Sleep(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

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

Levels ReadLevels(const std::string& path) {
  Levels levels;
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

void WriteLevels(const std::string& path, Levels levels) {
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

// What the key device makes of the indicator changes it received.
struct Decoded {
  std::vector<uint8_t> bytes;
  std::vector<std::string> faults;
  int scrollChanges = 0;   // counted from the end of the start pattern
  int64_t minHoldUs = -1;  // shortest time a symbol's complete levels held
  int64_t startHoldUs = -1;
  int64_t clearHoldUs = -1;  // all off before the start, when cleared
  int64_t maxBatchSpreadUs = 0;
  int64_t signalUs = 0;
  Levels final;
};

// Before the start pattern the indicators go all off (unless they are off
// already); the start pattern turns all three on in one batch. From then on
// every Scroll Lock change marks a symbol, and the Caps Lock and Num Lock
// levels just before the next Scroll Lock change are its two bits, high bit
// on Caps Lock. The last Scroll Lock change closes the signal.
Decoded Decode(const std::vector<LedEvent>& events, Levels initial) {
  Decoded result;
  Levels levels = initial;
  int lastAllOff = initial.AllOff() ? -1 : -2;  // index after which all were off
  int start = -1;
  for (size_t i = 0; i < events.size(); ++i) {
    Apply(levels, events[i].led, events[i].on);
    if (levels.AllOff()) lastAllOff = static_cast<int>(i);
    if (levels.AllOn() && lastAllOff != -2) {
      start = static_cast<int>(i);
      break;
    }
  }
  if (start < 0) {
    result.faults.push_back("no start pattern (all three on after all off)");
    return result;
  }
  if (start - lastAllOff != 3) {
    result.faults.push_back("start pattern is not one batch of three changes");
  }
  if (lastAllOff >= 0) {
    result.clearHoldUs =
        events[static_cast<size_t>(lastAllOff) + 1].timeUs - events[static_cast<size_t>(lastAllOff)].timeUs;
  }
  std::vector<size_t> scrolls;
  for (size_t i = static_cast<size_t>(start) + 1; i < events.size(); ++i) {
    if (events[i].led == LED_SCROLLL) scrolls.push_back(i);
  }
  result.scrollChanges = static_cast<int>(scrolls.size());
  if (scrolls.empty()) {
    result.faults.push_back("no symbol after the start pattern");
    return result;
  }
  result.startHoldUs = events[scrolls[0]].timeUs - events[static_cast<size_t>(start)].timeUs;
  result.signalUs = events.back().timeUs - events[static_cast<size_t>(start)].timeUs;
  int bitCount = 0;
  unsigned byte = 0;
  size_t next = static_cast<size_t>(start) + 1;
  for (size_t k = 0; k + 1 < scrolls.size(); ++k) {
    for (; next < scrolls[k + 1]; ++next) Apply(levels, events[next].led, events[next].on);
    const size_t batchEnd = scrolls[k + 1] - 1;
    const int64_t hold = events[scrolls[k + 1]].timeUs - events[batchEnd].timeUs;
    if (result.minHoldUs < 0 || hold < result.minHoldUs) result.minHoldUs = hold;
    result.maxBatchSpreadUs = std::max(result.maxBatchSpreadUs, events[batchEnd].timeUs - events[scrolls[k]].timeUs);
    byte = (byte << 2) | (levels.caps ? 2u : 0u) | (levels.num ? 1u : 0u);
    if (++bitCount == 4) {
      result.bytes.push_back(static_cast<uint8_t>(byte));
      byte = 0;
      bitCount = 0;
    }
  }
  if (bitCount != 0) result.faults.push_back("the symbols make no whole number of bytes");
  for (; next < events.size(); ++next) Apply(levels, events[next].led, events[next].on);
  result.final = levels;
  return result;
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
// the given supplementary groups.
RunResult RunMorvane(const std::string& morvane, const std::string& arguments, bool asUser,
                     const std::vector<gid_t>& groups) {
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

  void Preset(Levels keyDeviceLevels, Levels keyboardLevels) {
    for (const std::string& path : ledDevices) {
      WriteLevels(path, path == keyDevice->devnode()  ? keyDeviceLevels
                        : path == keyboard->devnode() ? keyboardLevels
                                                      : Levels{});
    }
    Sleep(50);
    keyDevice->Take();
    keyboard->Take();
  }

  void CheckAllOff(const std::string& what) {
    for (const std::string& path : ledDevices) {
      const Levels levels = ReadLevels(path);
      if (!levels.AllOff()) Fail(what, path + " ends with indicators " + levels.Text());
    }
  }

  // One signal: morvane must exit 0 and both stand-ins must decode the exact
  // message, every symbol holding at least two step times.
  void Signal(const std::string& what, const std::string& arguments, Levels keyDeviceLevels, Levels keyboardLevels,
              bool asUser = false, const std::vector<gid_t>& groups = {}) {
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
      Levels initial;
    } receivers[] = {{"key device", keyDevice, keyDeviceLevels}, {"keyboard", keyboard, keyboardLevels}};
    for (const auto& receiver : receivers) {
      const std::vector<LedEvent> events = receiver.device->Take();
      const Decoded decoded = Decode(events, receiver.initial);
      const std::string where = what + ", " + receiver.name;
      for (const std::string& fault : decoded.faults) Fail(where, fault);
      const std::vector<uint8_t> want(expected.bytes.begin(), expected.bytes.begin() + expected.length);
      size_t same = 0;
      while (same < want.size() && same < decoded.bytes.size() && want[same] == decoded.bytes[same]) ++same;
      if (decoded.faults.empty()) {
        if (decoded.bytes != want) {
          Fail(where, "decoded " + std::to_string(decoded.bytes.size()) + " bytes, expected " +
                          std::to_string(want.size()) + ", first difference at byte " + std::to_string(same));
        }
        if (decoded.scrollChanges != 4 * expected.length + 1) {
          Fail(where, std::to_string(decoded.scrollChanges) + " Scroll Lock changes after the start");
        }
        if (decoded.minHoldUs < 2000 * stepMs) {
          Fail(where, "a symbol held only " + std::to_string(decoded.minHoldUs) + " us");
        }
        if (decoded.startHoldUs < 2000 * stepMs) {
          Fail(where, "the start pattern held only " + std::to_string(decoded.startHoldUs) + " us");
        }
        if (!receiver.initial.AllOff() && decoded.clearHoldUs < 100000) {
          Fail(where, "all off for only " + std::to_string(decoded.clearHoldUs) + " us before the start");
        }
      }
      if (!decoded.final.AllOff()) Fail(where, "the signal ends with indicators " + decoded.final.Text());
      std::printf(
          "vm-fixture: %s: preset %s, %zu of %d bytes decoded, %d Scroll Lock changes, min symbol hold %.3f ms "
          "(two steps: %d ms), start hold %.3f ms, all-off before start %s, max batch spread %.3f ms, "
          "signal %.3f s, morvane ran %.3f s\n",
          where.c_str(), receiver.initial.Text().c_str(), same, expected.length, decoded.scrollChanges,
          static_cast<double>(decoded.minHoldUs) / 1000, 2 * stepMs, static_cast<double>(decoded.startHoldUs) / 1000,
          decoded.clearHoldUs < 0 ? "(none needed)" : (std::to_string(decoded.clearHoldUs / 1000) + " ms").c_str(),
          static_cast<double>(decoded.maxBatchSpreadUs) / 1000, static_cast<double>(decoded.signalUs) / 1e6,
          run.seconds);
    }
    CheckAllOff(what);
    std::printf("vm-fixture: %s: %s\n", what.c_str(), failures == failuresBefore ? "ok" : "FAILED");
  }

  // Without access to the event devices: the access message, status 1,
  // nothing written to any indicator.
  void NoAccess(const std::string& what, const std::string& arguments) {
    const Levels keyDeviceLevels{false, true, false};
    const Levels keyboardLevels{true, false, true};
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
    for (const char* part : {"(Permission denied)", "input group", "70-morvane.rules"}) {
      if (run.err.find(part) == std::string::npos) Fail(what, std::string("message lacks ") + part);
    }
    for (const std::string& path : ledDevices) {
      if (run.err.find(path) == std::string::npos) Fail(what, "message does not name " + path);
    }
    if (!run.out.empty()) Fail(what, "morvane wrote to stdout: " + run.out);
    if (!keyDevice->Take().empty() || !keyboard->Take().empty()) Fail(what, "indicators changed");
    if (ReadLevels(keyDevice->devnode()).Text() != keyDeviceLevels.Text() ||
        ReadLevels(keyboard->devnode()).Text() != keyboardLevels.Text()) {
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

  const Levels off{false, false, false};
  const Levels all{true, true, true};
  fixture.Signal("19-byte form", "4 s 0 n 5 rc 0 n 255 cCsSaAgG 0 n 30 b 10 td", off, off);
  fixture.Signal("35-byte form", Entries(12) + "300 b 10 t", Levels{true, false, false}, Levels{false, true, false});
  fixture.Signal("101-byte form", Entries(20) + "-1 b 10 t", all, all);
  fixture.NoAccess("no access", "4 s 0 n 10 t");
  // What the udev rule grants: read and write access for the input group.
  for (const std::string& path : fixture.ledDevices) {
    if (chown(path.c_str(), 0, kInputGroup) != 0 || chmod(path.c_str(), 0660) != 0) {
      fixture.Fail("input group", "cannot hand " + path + " to the input group");
    }
  }
  fixture.Signal("input group", Entries(3) + "10 t", Levels{false, true, true}, off, true, {kInputGroup});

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
