// Sends the LED message through the real Windows keyboard services and reads
// the indicators back as the key device would, also when another program
// presses a lock key, the input is held back or a console event stops the
// signal. The tests toggle the machine's lock keys: run them alone (under
// Wine, in a fresh wineserver), with morvane_press_lock_key.exe beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/driver.h"
#include "base/console.h"
#include "base/key_config.h"
#include "ledlink/keyboard_host.h"
#include "ledlink/led_encoder.h"
#include "ledlink/led_message.h"
#include "platform/platform.h"
#include "platform/windows/stop_catcher.h"
#include "sim/indicator_timeline.h"
#include "sim/led_receiver.h"
#include "testing/stop_messages.h"
#include "testing/test_support.h"

#include <windows.h>

namespace morvane {
namespace {

int64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double Milliseconds(int64_t ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

bool LockOn(KeyboardHost& host, Lock lock) { return (host.GetKeyState(VirtualKeyOf(lock)) & 1) != 0; }

// What a recorded signal showed, and what the test does to it on the way.
struct SignalRecord {
  IndicatorTimeline timeline;
  std::vector<int64_t> keyDownTicks;  // when each key-down call began
  // Called once, right after the SendInput call with this number (counted
  // from 1) returns; 0 never.
  int actAfterCall = 0;
  std::function<void()> act;
  // The first disturbance the host reported, and how many key-down calls
  // came before it.
  Disturbance disturbance = Disturbance::kNone;
  size_t keyDownsBeforeDisturbance = 0;
  // Called when the host reports it, before the signal cleans up.
  std::function<void()> onDisturbance;
  // Called once the recorded host is open, before the signal's first call.
  std::function<void()> onOpen;
};

// Passes every call on to the real host and, after each injected batch, reads
// the lock states with GetKeyState: the indicator timeline as the device sees
// it.
class TimelineRecorder : public KeyboardHost {
 public:
  TimelineRecorder(KeyboardHost& host, SignalRecord& record) : host_(host), record_(record), startTicks_(Ticks()) {
    for (const Lock lock : kAllLocks) locks_[IndexOf(lock)] = LockOn(host_, lock);
  }
  TimelineRecorder(std::unique_ptr<KeyboardHost> host, SignalRecord& record) : TimelineRecorder(*host, record) {
    owned_ = std::move(host);
    if (record_.onOpen) record_.onOpen();
  }

  int16_t GetKeyState(int virtualKey) override { return host_.GetKeyState(virtualKey); }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    const int64_t callTicks = Ticks();
    if (count > 0 && (records[0].flags & kKeyEventKeyUp) == 0) record_.keyDownTicks.push_back(callTicks);
    const unsigned injected = host_.SendInput(count, records, recordSize);
    const auto timeUs = static_cast<uint64_t>(Milliseconds(callTicks - startTicks_) * 1000.0);
    // The changes in the order of the batch's records, as the host made them.
    for (unsigned i = 0; i < count; ++i) {
      const std::optional<Lock> lock = LockOfKey(records[i].virtualKey);
      if (lock) RecordChange(*lock, timeUs);
    }
    for (const Lock lock : kAllLocks) RecordChange(lock, timeUs);
    record_.timeline.push_back({IndicatorEvent::Kind::kBatchEnd, timeUs, Lock::kCaps, false});
    if (++calls_ == record_.actAfterCall && record_.act) record_.act();
    return injected;
  }

  void Sleep(uint32_t milliseconds) override { host_.Sleep(milliseconds); }
  void Hold(uint32_t milliseconds) override { host_.Hold(milliseconds); }
  int StrayScrollChanges() override { return host_.StrayScrollChanges(); }
  int UnappliedScrollChanges() override { return host_.UnappliedScrollChanges(); }

  Disturbance CheckDisturbance() override {
    const Disturbance disturbance = host_.CheckDisturbance();
    if (disturbance != Disturbance::kNone && record_.disturbance == Disturbance::kNone) {
      record_.disturbance = disturbance;
      record_.keyDownsBeforeDisturbance = record_.keyDownTicks.size();
      if (record_.onDisturbance) record_.onDisturbance();
    }
    return disturbance;
  }

 private:
  void RecordChange(Lock lock, uint64_t timeUs) {
    bool& known = locks_[IndexOf(lock)];
    const bool on = LockOn(host_, lock);
    if (on == known) return;
    known = on;
    record_.timeline.push_back({IndicatorEvent::Kind::kChange, timeUs, lock, on});
  }

  std::unique_ptr<KeyboardHost> owned_;
  KeyboardHost& host_;
  SignalRecord& record_;
  int64_t startTicks_;
  bool locks_[3] = {false, false, false};
  int calls_ = 0;
};

// Presses a lock key through the real host until it shows the wanted state.
void SetLock(KeyboardHost& host, Lock lock, bool on) {
  if (LockOn(host, lock) == on) return;
  KeyboardRecord record;
  record.virtualKey = VirtualKeyOf(lock);
  ASSERT_EQ(host.SendInput(1, &record, sizeof record), 1u);
  record.flags = kKeyEventKeyUp;
  ASSERT_EQ(host.SendInput(1, &record, sizeof record), 1u);
  ASSERT_EQ(LockOn(host, lock), on);
}

class WindowsKeyboardHostTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    host_ = OpenPlatformKeyboardHost(KeyboardHostRequest{&stop_, {}}, whyNot);
    ASSERT_NE(host_, nullptr) << whyNot;
    for (const Lock lock : kAllLocks) {
      locksBefore_[IndexOf(lock)] = LockOn(*host_, lock);
    }
  }
  // Leaves the lock states as the test found them, also after a failure.
  void TearDown() override {
    if (!host_) return;
    for (const Lock lock : kAllLocks) {
      SetLock(*host_, lock, locksBefore_[IndexOf(lock)]);
    }
  }

  StopRequest stop_;
  std::unique_ptr<KeyboardHost> host_;
  bool locksBefore_[3] = {false, false, false};
};

struct SignalCase {
  const char* name;
  int entryCount;  // picks the form of the message
  int stepMs;
  bool capsOn, numOn, scrollOn;  // the lock states before the signal
  size_t length;
};

const SignalCase kSignalCases[] = {
    {"short form, all locks off", 8, 20, false, false, false, 19},
    {"middle form, Num Lock on", 16, 20, false, true, false, 35},
    {"long form, all locks on", 48, 20, true, true, true, 101},
};

// A configuration whose message holds many different bytes.
KeyConfig VariedConfig(int entryCount) {
  KeyConfig config;
  for (int i = 0; i < kMaxEntries; ++i) {
    config.entries[static_cast<size_t>(i)].modifier = (i * 37 + 5) & 0xFF;
    config.entries[static_cast<size_t>(i)].code = (i * 11 + 200) & 0xFF;
  }
  config.entryCount = entryCount;
  config.repeatMask = 0x00A5C33C;
  config.bounceMs = 255;
  return config;
}

// The locks are set by the fixture's host after the signal's host is open:
// someone else's changes, but before the signal reads the locks, so no
// disturbance.
TEST_F(WindowsKeyboardHostTest, TheKeyDeviceDecodesEachFormOfTheMessage) {
  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(c.name);
    StopRequest stop;
    std::string whyNot;
    const std::unique_ptr<KeyboardHost> signalHost = OpenPlatformKeyboardHost(KeyboardHostRequest{&stop, {}}, whyNot);
    ASSERT_NE(signalHost, nullptr) << whyNot;
    SetLock(*host_, Lock::kCaps, c.capsOn);
    SetLock(*host_, Lock::kNum, c.numOn);
    SetLock(*host_, Lock::kScroll, c.scrollOn);
    const LedMessage message = BuildLedMessage(VariedConfig(c.entryCount));
    ASSERT_EQ(static_cast<size_t>(message.length), c.length);

    SignalRecord record;
    TimelineRecorder recorder(*signalHost, record);
    CapturingConsole console;
    ASSERT_EQ(SendViaKeyboardLeds(message.bytes.data(), message.length, c.stepMs, 0, recorder, console),
              SignalEnd::kSent);

    const LedReception reception = DecodeLedTimeline(record.timeline, {c.capsOn, c.numOn, c.scrollOn});
    EXPECT_TRUE(reception.startSeen);
    EXPECT_EQ(reception.bytes, std::vector<uint8_t>(message.bytes.begin(), message.bytes.begin() + message.length));
    EXPECT_TRUE(reception.closingSeen);
    EXPECT_TRUE(reception.complete);
    EXPECT_FALSE(reception.disturbed) << reception.disturbance;
    EXPECT_FALSE(LockOn(*host_, Lock::kCaps));
    EXPECT_FALSE(LockOn(*host_, Lock::kNum));
    EXPECT_FALSE(LockOn(*host_, Lock::kScroll));

    // The start pattern and every symbol hold their levels at least two
    // step times.
    const bool cleared = c.capsOn || c.numOn || c.scrollOn;
    const size_t start = cleared ? 1 : 0;  // the clearing press comes first
    ASSERT_EQ(record.keyDownTicks.size(), start + 1 + 4 * c.length + 1);
    for (size_t i = start; i + 1 < record.keyDownTicks.size(); ++i) {
      const double holdMs = Milliseconds(record.keyDownTicks[i + 1] - record.keyDownTicks[i]);
      EXPECT_GE(holdMs, 2.0 * c.stepMs) << "press " << i;
    }
  }
}

// Injects one record through the real host and returns how many Windows took.
struct InjectionCase {
  const char* name;
  uint32_t type;
  unsigned expected;
};

TEST_F(WindowsKeyboardHostTest, ReportsHowManyRecordsWindowsInjected) {
  const InjectionCase cases[] = {
      {"keyboard record", kInputKeyboard, 2},
      // Windows' keyboard services do not inject hardware records.
      {"hardware record", INPUT_HARDWARE, 0},
  };
  for (const InjectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool scrollBefore = LockOn(*host_, Lock::kScroll);
    KeyboardRecord records[2];
    records[0].type = c.type;
    records[0].virtualKey = kVkScroll;
    records[1] = records[0];
    records[1].flags = kKeyEventKeyUp;
    EXPECT_EQ(host_->SendInput(2, records, sizeof(KeyboardRecord)), c.expected);
    EXPECT_EQ(LockOn(*host_, Lock::kScroll), c.expected == 2 ? !scrollBefore : scrollBefore);
  }
}

// Passes every call on but turns the records into ones that Windows refuses,
// as it does with input that is blocked.
class RefusedRecords : public KeyboardHost {
 public:
  explicit RefusedRecords(std::unique_ptr<KeyboardHost> host) : host_(std::move(host)) {}
  int16_t GetKeyState(int virtualKey) override { return host_->GetKeyState(virtualKey); }
  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    std::vector<KeyboardRecord> refused(records, records + count);
    for (KeyboardRecord& record : refused) record.type = INPUT_HARDWARE;
    return host_->SendInput(count, refused.data(), recordSize);
  }
  void Sleep(uint32_t milliseconds) override { host_->Sleep(milliseconds); }

 private:
  std::unique_ptr<KeyboardHost> host_;
};

TEST_F(WindowsKeyboardHostTest, RefusedInputEndsTheRunWithAMessage) {
  CapturingConsole console;
  DriverEnvironment environment;
  environment.makeLibrary = MakePlatformVarnel;
  environment.openKeyboardHost = [](const KeyboardHostRequest& request,
                                    std::string& whyNot) -> std::unique_ptr<KeyboardHost> {
    std::unique_ptr<KeyboardHost> host = OpenPlatformKeyboardHost(request, whyNot);
    if (!host) return nullptr;
    return std::make_unique<RefusedRecords>(std::move(host));
  };
  environment.console = &console;
  SetLock(*host_, Lock::kNum, true);

  const DriverOutcome outcome = RunMorvane({"morvane", "4", "s", "0", "n"}, environment);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(console.err, "keyboard input refused by the host\n");
  EXPECT_FALSE(LockOn(*host_, Lock::kCaps));
  EXPECT_TRUE(LockOn(*host_, Lock::kNum));
  EXPECT_FALSE(LockOn(*host_, Lock::kScroll));
}

// morvane_press_lock_key.exe, beside this test program: presses the key from
// a process of its own. Returns its exit status, -1 when it did not start.
int PressFromAnotherProgram(int virtualKey) {
  std::wstring command(MAX_PATH, L'\0');
  command.resize(GetModuleFileNameW(nullptr, command.data(), MAX_PATH));
  command.erase(command.find_last_of(L"\\/") + 1);
  command = L"\"" + command + L"morvane_press_lock_key.exe\" " + std::to_wstring(virtualKey);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

// A low-level keyboard hook that swallows every stroke while it lives.
// Windows calls the hook installed last first: no stroke reaches the host's
// hook or takes effect, while SendInput reports every record injected, as it
// does for input held back from a window of higher integrity.
class SwallowingHook {
 public:
  SwallowingHook() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
    WaitForSingleObject(ready_, INFINITE);
  }
  ~SwallowingHook() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(ready_);
  }
  SwallowingHook(const SwallowingHook&) = delete;
  SwallowingHook& operator=(const SwallowingHook&) = delete;
  SwallowingHook(SwallowingHook&&) = delete;
  SwallowingHook& operator=(SwallowingHook&&) = delete;

  bool installed = false;

 private:
  static LRESULT CALLBACK Swallow(int code, WPARAM message, LPARAM data) {
    return code == HC_ACTION ? 1 : CallNextHookEx(nullptr, code, message, data);
  }
  static DWORD WINAPI Run(void* parameter) {
    auto* self = static_cast<SwallowingHook*>(parameter);
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, Swallow, GetModuleHandleW(nullptr), 0);
    self->installed = hook != nullptr;
    SetEvent(self->ready_);
    if (hook == nullptr) return 0;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    UnhookWindowsHookEx(hook);
    return 0;
  }

  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};

// Keeps what the run prints and notes, for another thread, when the first
// line on standard error is out.
class FlaggingConsole : public Console {
 public:
  void Write(ConsoleStream stream, std::string_view text) override {
    captured.Write(stream, text);
    if (stream == ConsoleStream::kErr) errWritten.store(true);
  }
  CapturingConsole captured;
  std::atomic<bool> errWritten{false};
};

// Runs morvane as morvane.exe does, with the platform's library, keyboard
// host and console-event catcher; the host is recorded.
DriverOutcome RunRecorded(const std::vector<std::string>& arguments, SignalRecord& record, Console& console) {
  DriverEnvironment environment;
  environment.makeLibrary = MakePlatformVarnel;
  environment.openKeyboardHost = [&record](const KeyboardHostRequest& request,
                                           std::string& whyNot) -> std::unique_ptr<KeyboardHost> {
    std::unique_ptr<KeyboardHost> host = OpenPlatformKeyboardHost(request, whyNot);
    if (!host) return nullptr;
    return std::make_unique<TimelineRecorder>(std::move(host), record);
  };
  environment.catchStopRequests = CatchStopRequests;
  environment.console = &console;
  return RunMorvane(arguments, environment);
}

enum class Cut { kStrayCapsLock, kHeldBack, kCtrlBreak, kConsoleClosed };

struct CutCase {
  const char* name;
  Cut cut;
  int status;
  const char* message;
  Disturbance disturbance;
};

// Each cut comes right after a key-up batch, when no key of the signal is
// down, a symbol into the second byte.
TEST_F(WindowsKeyboardHostTest, ASignalCutShortEndsWithTheLocksOffAndAPrefixOfTheMessage) {
  const CutCase cases[] = {
      {"another program presses Caps Lock", Cut::kStrayCapsLock, 1, kDisturbedMessage, Disturbance::kStrayChange},
      {"the input is held back", Cut::kHeldBack, 1, kNotAppliedMessage, Disturbance::kNotApplied},
      {"Ctrl+Break", Cut::kCtrlBreak, 130, kInterruptedMessage, Disturbance::kNone},
      {"the console window closes", Cut::kConsoleClosed, 130, kInterruptedMessage, Disturbance::kNone},
  };
  const std::vector<std::string> arguments = {"morvane", "4", "s", "0", "n", "20", "t"};
  const std::vector<uint8_t> message = MessageOf({arguments.begin() + 1, arguments.end()});
  constexpr int kCutAfterCall = 12;  // the key-up of the fifth symbol
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Lock lock : kAllLocks) SetLock(*host_, lock, false);
    SignalRecord record;
    FlaggingConsole console;
    std::optional<SwallowingHook> swallowing;
    std::thread handler;
    bool handled = false;
    bool messageOutWhenHandled = false;
    size_t keyDownsAtCut = 0;
    record.actAfterCall = kCutAfterCall;
    record.act = [&] {
      keyDownsAtCut = record.keyDownTicks.size();
      switch (c.cut) {
        case Cut::kStrayCapsLock:
          EXPECT_EQ(PressFromAnotherProgram(kVkCapital), 0);
          break;
        case Cut::kHeldBack:
          swallowing.emplace();
          EXPECT_TRUE(swallowing->installed);
          break;
        case Cut::kCtrlBreak:
        case Cut::kConsoleClosed:
          // Windows calls the handler on a thread of its own.
          handler = std::thread([&, event = c.cut == Cut::kCtrlBreak ? CTRL_BREAK_EVENT : CTRL_CLOSE_EVENT] {
            handled = HandleConsoleEvent(event);
            messageOutWhenHandled = console.errWritten.load();
          });
          break;
      }
    };
    // The clean-up must get through.
    record.onDisturbance = [&] { swallowing.reset(); };

    const DriverOutcome outcome = RunRecorded(arguments, record, console);
    if (handler.joinable()) handler.join();
    swallowing.reset();

    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(console.captured.out, "");
    EXPECT_EQ(console.captured.err, c.message);
    EXPECT_FALSE(LockOn(*host_, Lock::kCaps));
    EXPECT_FALSE(LockOn(*host_, Lock::kNum));
    EXPECT_FALSE(LockOn(*host_, Lock::kScroll));
    EXPECT_EQ(record.disturbance, c.disturbance);
    // A stray change is reported before the next key-down batch.
    if (c.cut == Cut::kStrayCapsLock) {
      EXPECT_EQ(record.keyDownsBeforeDisturbance, keyDownsAtCut);
    }
    if (c.cut == Cut::kCtrlBreak || c.cut == Cut::kConsoleClosed) {
      EXPECT_TRUE(handled);
    }
    // Windows ends the process once the close event's handler returns.
    if (c.cut == Cut::kConsoleClosed) {
      EXPECT_TRUE(messageOutWhenHandled);
    }

    const LedReception reception = DecodeLedTimeline(record.timeline);
    EXPECT_TRUE(reception.startSeen);
    EXPECT_FALSE(reception.complete);
    EXPECT_LT(reception.bytes.size(), message.size());
    EXPECT_TRUE(std::equal(reception.bytes.begin(), reception.bytes.end(), message.begin()))
        << testing::PrintToString(reception.bytes);
  }
}

struct HeldBackCase {
  const char* name;
  // The SendInput call after which input is held back; 0: from the host's
  // opening on.
  int fromCall;
  // The key-down batches out when the host reports it.
  size_t keyDownsBeforeReport;
};

// Held back anywhere, from the first stroke to the closing step, the run
// ends as not applied, with status 1 and the locks off: the host waits for
// the hook to see every batch, the closing one included, before the run may
// end with 0.
TEST_F(WindowsKeyboardHostTest, InputHeldBackAnywhereIsNotApplied) {
  const std::vector<std::string> arguments = {"morvane", "4", "s", "0", "n", "10", "t"};
  const size_t length = MessageOf({arguments.begin() + 1, arguments.end()}).size();
  // From all locks off: the start pattern's press, then a press per symbol.
  const auto closingCall = static_cast<int>(2 + 8 * length + 1);
  const HeldBackCase cases[] = {
      {"from the first stroke", 0, 1},
      {"during the closing step", closingCall - 1, 1 + 4 * length + 1},
  };
  for (const HeldBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Lock lock : kAllLocks) SetLock(*host_, lock, false);
    SignalRecord record;
    FlaggingConsole console;
    std::optional<SwallowingHook> swallowing;
    const auto holdBack = [&] {
      swallowing.emplace();
      EXPECT_TRUE(swallowing->installed);
    };
    // After the host's own hook: Windows calls the hook installed last
    // first, and a stroke it swallows reaches no other.
    if (c.fromCall == 0) record.onOpen = holdBack;
    record.actAfterCall = c.fromCall;
    record.act = holdBack;
    // The clean-up must get through.
    record.onDisturbance = [&] { swallowing.reset(); };

    const DriverOutcome outcome = RunRecorded(arguments, record, console);
    swallowing.reset();

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(console.captured.out, "");
    EXPECT_EQ(console.captured.err, kNotAppliedMessage);
    EXPECT_EQ(record.disturbance, Disturbance::kNotApplied);
    EXPECT_EQ(record.keyDownsBeforeDisturbance, c.keyDownsBeforeReport);
    EXPECT_FALSE(LockOn(*host_, Lock::kCaps));
    EXPECT_FALSE(LockOn(*host_, Lock::kNum));
    EXPECT_FALSE(LockOn(*host_, Lock::kScroll));
    // Held back during the closing step, the last symbol stood with Scroll
    // Lock on: the clean-up must not make its change the message's last.
    EXPECT_EQ(HeldMessageLength(DecodeLedTimeline(record.timeline)), 0);
  }
}

// Key-down and key-up records of one lock key, injected through a host.
void Inject(KeyboardHost& host, int virtualKey, const std::string& upsAndDowns) {
  for (const char stroke : upsAndDowns) {
    KeyboardRecord record;
    record.virtualKey = static_cast<uint16_t>(virtualKey);
    record.flags = stroke == 'u' ? uint32_t{kKeyEventKeyUp} : 0u;
    ASSERT_EQ(host.SendInput(1, &record, sizeof record), 1u);
  }
}

struct StrayScrollCase {
  const char* name;
  // In order: h the host presses Scroll Lock, n the host presses Num Lock,
  // S another program presses Scroll Lock, C another program presses Caps
  // Lock, o another host of this process presses Scroll Lock, r another host
  // holds Scroll Lock down (its key-down repeated) and releases it.
  std::string steps;
  int expected;
};

// The host counts the Scroll Lock presses that are not its own, from its
// opening on: once per press, and only Scroll Lock's.
TEST_F(WindowsKeyboardHostTest, CountsOthersScrollLockPresses) {
  const StrayScrollCase cases[] = {
      {"own presses only", "hhnh", 0},
      {"another program twice", "hSS", 2},
      {"another program between own presses", "hShnh", 1},
      {"other locks only", "hCnC", 0},
      {"another host of this process", "hoh", 1},
      {"a key held down", "hr", 1},
  };
  for (const StrayScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    StopRequest stop;
    std::string whyNot;
    const std::unique_ptr<KeyboardHost> host = OpenPlatformKeyboardHost(KeyboardHostRequest{&stop, {}}, whyNot);
    ASSERT_NE(host, nullptr) << whyNot;
    host->GetKeyState(kVkScroll);
    for (const char step : c.steps) {
      switch (step) {
        case 'h':
          Inject(*host, kVkScroll, "du");
          break;
        case 'n':
          Inject(*host, kVkNumLock, "du");
          break;
        case 'S':
          EXPECT_EQ(PressFromAnotherProgram(kVkScroll), 0);
          break;
        case 'C':
          EXPECT_EQ(PressFromAnotherProgram(kVkCapital), 0);
          break;
        case 'o':
          Inject(*host_, kVkScroll, "du");
          break;
        case 'r':
          Inject(*host_, kVkScroll, "dddu");
          break;
        default:
          FAIL() << "unknown step " << step;
      }
    }
    EXPECT_EQ(host->StrayScrollChanges(), c.expected);
  }
}

// Once a console event has raised the stop request, a Sleep ends at once
// while a Hold, for the clean-up, waits its whole time.
TEST_F(WindowsKeyboardHostTest, AHoldOutlastsAStop) {
  const std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop_);
  EXPECT_TRUE(HandleConsoleEvent(CTRL_BREAK_EVENT));
  ASSERT_EQ(stop_.Status(), 130);
  constexpr uint32_t kLongWaitMs = 40'000;
  constexpr uint32_t kHoldMs = 300;
  const int64_t sleepStart = Ticks();
  host_->Sleep(kLongWaitMs);
  EXPECT_LT(Milliseconds(Ticks() - sleepStart), kLongWaitMs);
  // As in the clean-up: a key-down batch, whose waits count from its
  // return, then the hold.
  const int64_t holdStart = Ticks();
  Inject(*host_, kVkScroll, "du");
  host_->Hold(kHoldMs);
  EXPECT_GE(Milliseconds(Ticks() - holdStart), kHoldMs);
}

TEST_F(WindowsKeyboardHostTest, AConsoleEventEndsAWaitInProgress) {
  const std::unique_ptr<StopRequestCatcher> catcher = CatchStopRequests(stop_);
  constexpr uint32_t kLongWaitMs = 40'000;
  std::future<void> wait = std::async(std::launch::async, [this] { host_->Sleep(kLongWaitMs); });
  ::Sleep(100);
  EXPECT_TRUE(HandleConsoleEvent(CTRL_BREAK_EVENT));
  EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(kLongWaitMs / 2)), std::future_status::ready);
  EXPECT_EQ(stop_.Status(), 130);
}

}  // namespace
}  // namespace morvane
