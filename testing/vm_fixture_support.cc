#include "testing/vm_fixture_support.h"

#include <fcntl.h>
#include <grp.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/command_line.h"
#include "base/console.h"

namespace morvane {
namespace {

constexpr unsigned kDebugExitPort = 0xf4;

// The nanosecond difference may be negative and still comes out right: from 1.9 s to 3.1 s gives 2
// + (-0.8) = 1.2.
double Seconds(const timespec& from, const timespec& to) {
  return static_cast<double>(to.tv_sec - from.tv_sec) + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

// "inputN" of an event device, from sysfs.
std::string InputOf(const std::string& devnode) {
  const std::string event = devnode.substr(devnode.rfind('/') + 1);
  char resolved[PATH_MAX] = {};
  // The class entry's "device" link resolves to the parent input device's directory, whose last
  // component is the name wanted. For /dev/input/event5 the link followed is
  // /sys/class/input/event5/device.
  if (realpath(("/sys/class/input/" + event + "/device").c_str(), resolved) == nullptr) return "";
  const std::string path = resolved;
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Describes the device in a temporary libevdev object, creates the uinput device from it, then
// starts the reader. On failure uinput_ stays null and no thread starts, so check ok() before
// using the device.
StandIn::StandIn(const char* name, const std::vector<unsigned>& leds, bool withKeys) : name_(name) {
  libevdev* device = libevdev_new();
  libevdev_set_name(device, name);
  libevdev_set_id_bustype(device, BUS_USB);
  for (const unsigned led : leds) libevdev_enable_event_code(device, EV_LED, led, nullptr);
  if (withKeys) {
    // Key codes are contiguous here, and the range includes the three lock keys.
    for (unsigned key = KEY_ESC; key <= KEY_KPDOT; ++key) libevdev_enable_event_code(device, EV_KEY, key, nullptr);
  }
  const int result = libevdev_uinput_create_from_device(device, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput_);
  // The uinput device doesn't depend on the description once created, so this is freed on success
  // and failure alike.
  libevdev_free(device);
  if (result < 0) {
    std::printf("vm-fixture: cannot create uinput device %s: %s\n", name, std::strerror(-result));
    uinput_ = nullptr;
    return;
  }
  const char* devnode = libevdev_uinput_get_devnode(uinput_);
  devnode_ = devnode != nullptr ? devnode : "";
  input_ = devnode_.empty() ? "" : InputOf(devnode_);
  // Started last, because Read uses uinput_ from its first statement.
  reader_ = std::thread([this] { Read(); });
}

// The order matters: the reader polls the device's descriptor, so it must have ended before the
// device is destroyed. Joining may wait for a poll to time out, about 20 ms.
StandIn::~StandIn() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (uinput_ != nullptr) libevdev_uinput_destroy(uinput_);
}

// Each key state gets its own SYN_REPORT, so press and release arrive as two separate reports. The
// chain stops at the first write that fails. Needs a device that was created, since uinput_ is
// passed on unchecked.
bool StandIn::Tap(unsigned key) {
  return libevdev_uinput_write_event(uinput_, EV_KEY, key, 1) == 0 &&
         libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0) == 0 &&
         libevdev_uinput_write_event(uinput_, EV_KEY, key, 0) == 0 &&
         libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0) == 0;
}

std::vector<LedEvent> StandIn::Take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<LedEvent> events;
  // Swapping under the lock empties the shared list in the same step, so no write is lost or
  // returned twice.
  events.swap(events_);
  return events;
}

std::vector<LedEvent> StandIn::Received() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

size_t StandIn::Pending() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return events_.size();
}

// Body of the reader thread. The lock is held only while appending, so callers of Take, Received
// and Pending never wait for a poll.
void StandIn::Read() {
  const int fd = libevdev_uinput_get_fd(uinput_);
  while (!stop_) {
    pollfd ready = {fd, POLLIN, 0};
    // The timeout lets the loop look at stop_ again even when no events come.
    if (poll(&ready, 1, 20) <= 0) continue;
    input_event event{};
    if (read(fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) continue;
    // Drops everything but LED events, including the SYN_REPORT that closes each group.
    if (event.type != EV_LED) continue;
    const std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(
        {event.code, event.value != 0, static_cast<int64_t>(event.input_event_sec) * 1000000 + event.input_event_usec});
  }
}

LockLevels ReadDeviceLevels(const std::string& devnode) {
  LockLevels levels;
  const int fd = open(devnode.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return levels;
  unsigned long bits = 0;
  if (ioctl(fd, EVIOCGLED(sizeof bits), &bits) >= 0) {
    levels.caps = ((bits >> LED_CAPSL) & 1) != 0;
    levels.num = ((bits >> LED_NUML) & 1) != 0;
    levels.scroll = ((bits >> LED_SCROLLL) & 1) != 0;
  }
  close(fd);
  return levels;
}

bool WriteDeviceLevels(const std::string& devnode, const LockLevels& levels) {
  const int fd = open(devnode.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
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
  const bool written = write(fd, events, sizeof events) == static_cast<ssize_t>(sizeof events);
  close(fd);
  return written;
}

IndicatorTimeline TimelineOf(const std::vector<LedEvent>& events, int stepMs) {
  IndicatorTimeline changes;
  for (const LedEvent& event : events) {
    Lock lock = Lock::kCaps;
    if (event.led == LED_NUML) {
      lock = Lock::kNum;
    } else if (event.led == LED_SCROLLL) {
      lock = Lock::kScroll;
    } else if (event.led != LED_CAPSL) {
      // Indicators other than the three locks don't enter the timeline.
      continue;
    }
    changes.push_back({IndicatorEvent::Kind::kChange, static_cast<uint64_t>(event.timeUs), lock, event.on});
  }
  return GroupIntoBatches(changes, WindowForStep(stepMs));
}

// Forks, redirects the child's output, drops privileges and executes; the parent polls until the
// child ends, then reads the files. The measured time includes the callbacks and up to one polling
// pause after the end.
RunResult RunAs(const std::vector<std::string>& argv, const Identity& who,
                const std::function<void(pid_t)>& whileRunning) {
  timespec begin{};
  clock_gettime(CLOCK_MONOTONIC, &begin);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/tmp/run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("/tmp/run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // Groups come first and the user last: after setuid to an ordinary user the process could no
    // longer change its groups. The output files are already open by now, so that user needs no
    // right to create them.
    if (!who.root &&
        (setgroups(who.groups.size(), who.groups.data()) != 0 || setgid(who.gid) != 0 || setuid(who.uid) != 0)) {
      // _exit rather than exit, so that the child doesn't flush stdio buffers inherited from the
      // parent. Status 126 means the identity could not be taken on, 127 below that the program
      // could not be executed.
      _exit(126);
    }
    // execve wants pointers to mutable strings, so they point into a copy that outlives the call.
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    char* noEnvironment[] = {nullptr};
    execve(pointers[0], pointers.data(), noEnvironment);
    _exit(127);
  }
  RunResult result;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    // The first call may come before the child has reached execve.
    if (whileRunning) whileRunning(child);
    usleep(5000);
  }
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  result.seconds = Seconds(begin, end);
  // A program killed by signal 9 is reported as 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile("/tmp/run.out");
  result.err = ReadFile("/tmp/run.err");
  return result;
}

RunResult RunMorvane(const std::string& morvane, const std::string& arguments, const Identity& who,
                     const std::function<void(pid_t)>& whileRunning) {
  std::vector<std::string> argv = Split(arguments);
  // The path is inserted after splitting, so it may contain spaces.
  argv.insert(argv.begin(), morvane);
  return RunAs(argv, who, whileRunning);
}

KeyConfig Parse(const std::string& arguments) {
  KeyConfig config;
  CapturingConsole console;
  ParseCommandLine(Split(arguments), config, console);
  return config;
}

std::string EntryArguments(int entries) {
  static const char* const kFlags[] = {"s", "n", "rA", "G", "cR", "SaC", "g", "n"};
  std::string arguments;
  // 37 is odd, so the codes don't repeat within 256 entries. The text begins "4 s 41 n 78 rA ",
  // and the eighth entry wraps from 263 to 7.
  for (int i = 0; i < entries; ++i) arguments += std::to_string((i * 37 + 4) % 256) + " " + kFlags[i % 8] + " ";
  return arguments;
}

std::string Text(const LockLevels& levels) {
  return std::string(levels.caps ? "C" : "-") + (levels.num ? "N" : "-") + (levels.scroll ? "S" : "-");
}

WholeSignal CheckWholeSignal(const LedReception& reception, const LockLevels& initial, const LedMessage& expected,
                             int stepMs) {
  WholeSignal result;
  std::vector<std::string>& faults = result.faults;
  if (reception.disturbed) faults.push_back("disturbed: " + reception.disturbance);
  if (!reception.complete) faults.emplace_back("the message did not arrive whole");
  const std::vector<uint8_t> want(expected.bytes.begin(), expected.bytes.begin() + expected.length);
  size_t& same = result.sameBytes;
  while (same < want.size() && same < reception.bytes.size() && want[same] == reception.bytes[same]) ++same;
  if (reception.bytes != want) {
    faults.push_back("decoded " + std::to_string(reception.bytes.size()) + " bytes, expected " +
                     std::to_string(want.size()) + ", first difference at byte " + std::to_string(same));
  }
  const uint64_t twoStepsUs = 2000 * static_cast<uint64_t>(stepMs);
  for (const LedSymbol& symbol : reception.symbols) result.minHoldUs = std::min(result.minHoldUs, symbol.holdUs);
  if (result.minHoldUs < twoStepsUs) faults.push_back("a symbol held only " + std::to_string(result.minHoldUs) + " us");
  result.startHoldUs = reception.startEndUs - reception.startUs;
  if (result.startHoldUs < twoStepsUs) {
    faults.push_back("the start pattern held only " + std::to_string(result.startHoldUs) + " us");
  }
  if (AnyOn(initial) && reception.clearHoldUs < 100000) {
    faults.push_back("all off for only " + std::to_string(reception.clearHoldUs) + " us before the start");
  }
  if (AnyOn(reception.end)) faults.push_back("the signal ends with indicators " + Text(reception.end));
  return result;
}

void FixtureChecks::Fail(const std::string& what, const std::string& fault) {
  std::printf("vm-fixture: FAIL %s: %s\n", what.c_str(), fault.c_str());
  ++failures;
}

// The caller notes failures before a group of checks and passes it here, so earlier failures don't
// spoil this verdict.
void FixtureChecks::Verdict(const std::string& what, int failuresBefore) const {
  std::printf("vm-fixture: %s: %s\n", what.c_str(), failures == failuresBefore ? "ok" : "FAILED");
}

int FixtureChecks::Summary() const {
  if (failures != 0) {
    std::printf("vm-fixture: %d checks FAILED\n", failures);
    return 1;
  }
  std::printf("vm-fixture: all checks passed\n");
  return 0;
}

void Sleep(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int ExitMachine(int code) {
  // Flushed first, since the port write may end the machine before anything buffered gets out.
  std::fflush(stdout);
  // Even root needs the kernel's permission for this one port before outb, which would otherwise
  // fault.
  if (ioperm(kDebugExitPort, 1, 1) != 0) {
    std::printf("vm-fixture: no access to the debug exit port: %s\n", std::strerror(errno));
    return 1;
  }
  outb(static_cast<unsigned char>(code), static_cast<unsigned short>(kDebugExitPort));
  return 1;
}

int FixtureMain(int argc, char** argv, const char* name, int (*run)(const std::string& morvane)) {
  // Must precede all output, as setvbuf has to come before other operations on the stream.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 3 && std::strcmp(argv[1], "run") == 0) return run(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "exit") == 0) {
    return ExitMachine(static_cast<int>(std::strtol(argv[2], nullptr, 10)));
  }
  std::fprintf(stderr, "usage: %s run MORVANE | exit CODE\n", name);
  return 2;
}

}  // namespace morvane
