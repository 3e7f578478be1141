// Sends the LED message through the real Windows keyboard services and reads
// the indicators back as the key device would. The tests toggle the machine's
// lock keys: run them alone (under Wine, in a fresh wineserver).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/driver.h"
#include "app/key_config.h"
#include "ledlink/keyboard_host.h"
#include "ledlink/led_encoder.h"
#include "ledlink/led_message.h"
#include "platform/platform.h"
#include "sim/indicator_timeline.h"
#include "sim/led_receiver.h"

// After the tool's own headers: windows.h defines the lock-key and keyboard
// record names, which those headers declare as constants, as macros.
#include <windows.h>

namespace morvane {
namespace {

constexpr int kLockKeys[3] = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};  // indexed by Lock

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

bool LockOn(KeyboardHost& host, Lock lock) { return (host.GetKeyState(kLockKeys[static_cast<int>(lock)]) & 1) != 0; }

std::optional<Lock> LockOf(int virtualKey) {
  for (const Lock lock : {Lock::kCaps, Lock::kNum, Lock::kScroll}) {
    if (kLockKeys[static_cast<int>(lock)] == virtualKey) return lock;
  }
  return std::nullopt;
}

// Passes every call on to the real host and, after each injected batch, reads
// the lock states with GetKeyState: the indicator timeline as the device sees
// it, in the simulated host's form.
class TimelineRecorder : public KeyboardHost {
 public:
  explicit TimelineRecorder(KeyboardHost& host) : host_(host), startTicks_(Ticks()) {
    for (const Lock lock : {Lock::kCaps, Lock::kNum, Lock::kScroll})
      locks_[static_cast<int>(lock)] = LockOn(host_, lock);
  }

  int16_t GetKeyState(int virtualKey) override { return host_.GetKeyState(virtualKey); }

  unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
    const int64_t callTicks = Ticks();
    if (count > 0 && (records[0].flags & KEYEVENTF_KEYUP) == 0) keyDownTicks.push_back(callTicks);
    const unsigned injected = host_.SendInput(count, records, recordSize);
    const auto timeUs = static_cast<uint64_t>(Milliseconds(callTicks - startTicks_) * 1000.0);
    // The changes in the order of the batch's records, as the host made them.
    for (unsigned i = 0; i < count; ++i) {
      const std::optional<Lock> lock = LockOf(records[i].virtualKey);
      if (lock) RecordChange(*lock, timeUs);
    }
    for (const Lock lock : {Lock::kCaps, Lock::kNum, Lock::kScroll}) RecordChange(lock, timeUs);
    timeline.push_back({IndicatorEvent::Kind::kBatchEnd, timeUs, Lock::kCaps, false});
    return injected;
  }

  void Sleep(uint32_t milliseconds) override { host_.Sleep(milliseconds); }

  IndicatorTimeline timeline;
  std::vector<int64_t> keyDownTicks;  // when each key-down call began

 private:
  void RecordChange(Lock lock, uint64_t timeUs) {
    bool& known = locks_[static_cast<int>(lock)];
    const bool on = LockOn(host_, lock);
    if (on == known) return;
    known = on;
    timeline.push_back({IndicatorEvent::Kind::kChange, timeUs, lock, on});
  }

  KeyboardHost& host_;
  int64_t startTicks_;
  bool locks_[3] = {false, false, false};
};

// Presses a lock key through the real host until it shows the wanted state.
void SetLock(KeyboardHost& host, Lock lock, bool on) {
  if (LockOn(host, lock) == on) return;
  KeyboardRecord record;
  record.virtualKey = static_cast<uint16_t>(kLockKeys[static_cast<int>(lock)]);
  ASSERT_EQ(host.SendInput(1, &record, sizeof record), 1u);
  record.flags = KEYEVENTF_KEYUP;
  ASSERT_EQ(host.SendInput(1, &record, sizeof record), 1u);
  ASSERT_EQ(LockOn(host, lock), on);
}

class Win32KeyboardHostTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    host_ = OpenPlatformKeyboardHost(stop_, whyNot);
    ASSERT_NE(host_, nullptr) << whyNot;
    for (const Lock lock : {Lock::kCaps, Lock::kNum, Lock::kScroll}) {
      locksBefore_[static_cast<int>(lock)] = LockOn(*host_, lock);
    }
  }
  // Leaves the lock states as the test found them, also after a failure.
  void TearDown() override {
    if (!host_) return;
    for (const Lock lock : {Lock::kCaps, Lock::kNum, Lock::kScroll}) {
      SetLock(*host_, lock, locksBefore_[static_cast<int>(lock)]);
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
    {"short form, all locks off", 8, 50, false, false, false, 19},
    {"middle form, Num Lock on", 16, 50, false, true, false, 35},
    {"long form, all locks on", 48, 50, true, true, true, 101},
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

TEST_F(Win32KeyboardHostTest, TheKeyDeviceDecodesEachFormOfTheMessage) {
  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(c.name);
    SetLock(*host_, Lock::kCaps, c.capsOn);
    SetLock(*host_, Lock::kNum, c.numOn);
    SetLock(*host_, Lock::kScroll, c.scrollOn);
    const LedMessage message = BuildLedMessage(VariedConfig(c.entryCount));
    ASSERT_EQ(static_cast<size_t>(message.length), c.length);

    TimelineRecorder recorder(*host_);
    CapturingConsole console;
    const int64_t startTicks = Ticks();
    ASSERT_EQ(SendViaKeyboardLeds(message.bytes.data(), message.length, c.stepMs, 0, recorder, console),
              SignalEnd::kSent);
    const double elapsedMs = Milliseconds(Ticks() - startTicks);

    const LedReception reception = DecodeLedTimeline(recorder.timeline, {c.capsOn, c.numOn, c.scrollOn});
    EXPECT_TRUE(reception.startSeen);
    EXPECT_EQ(reception.bytes, std::vector<uint8_t>(message.bytes.begin(), message.bytes.begin() + message.length));
    EXPECT_TRUE(reception.closingSeen);
    EXPECT_TRUE(reception.complete);
    EXPECT_FALSE(reception.disturbed) << reception.disturbance;
    EXPECT_FALSE(LockOn(*host_, Lock::kCaps));
    EXPECT_FALSE(LockOn(*host_, Lock::kNum));
    EXPECT_FALSE(LockOn(*host_, Lock::kScroll));

    // The start pattern and every symbol hold their levels at least two
    // step times. What they run over shows how late the machine woke the
    // signal up.
    const bool cleared = c.capsOn || c.numOn || c.scrollOn;
    const size_t start = cleared ? 1 : 0;  // the clearing press comes first
    ASSERT_EQ(recorder.keyDownTicks.size(), start + 1 + 4 * c.length + 1);
    double overrunMs = 0;
    double worstOverrunMs = 0;
    for (size_t i = start; i + 1 < recorder.keyDownTicks.size(); ++i) {
      const double holdMs = Milliseconds(recorder.keyDownTicks[i + 1] - recorder.keyDownTicks[i]);
      EXPECT_GE(holdMs, 2.0 * c.stepMs) << "press " << i;
      overrunMs += holdMs - 2.0 * c.stepMs;
      worstOverrunMs = std::max(worstOverrunMs, holdMs - 2.0 * c.stepMs);
    }

    // The signal lasts as long as its waits add up to: neither the timer tick
    // nor the time of the injections may stretch it.
    const double nominalMs =
        2.0 * c.stepMs + 8.0 * c.stepMs * static_cast<double>(c.length) + 2.0 + (cleared ? 120.0 : 0.0);
    std::printf("%s: %.1f ms for a nominal %.1f ms, ratio %.4f; presses ran over by %.1f ms in all, %.2f ms at most\n",
                c.name, elapsedMs, nominalMs, elapsedMs / nominalMs, overrunMs, worstOverrunMs);
    EXPECT_NEAR(elapsedMs / nominalMs, 1.0, 0.01);
  }
}

// Injects one record through the real host and returns how many Windows took.
struct InjectionCase {
  const char* name;
  uint32_t type;
  unsigned expected;
};

TEST_F(Win32KeyboardHostTest, ReportsHowManyRecordsWindowsInjected) {
  const InjectionCase cases[] = {
      {"keyboard record", INPUT_KEYBOARD, 2},
      // Windows' keyboard services do not inject hardware records.
      {"hardware record", INPUT_HARDWARE, 0},
  };
  for (const InjectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool scrollBefore = LockOn(*host_, Lock::kScroll);
    KeyboardRecord records[2];
    records[0].type = c.type;
    records[0].virtualKey = VK_SCROLL;
    records[1] = records[0];
    records[1].flags = KEYEVENTF_KEYUP;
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

TEST_F(Win32KeyboardHostTest, RefusedInputEndsTheRunWithAMessage) {
  CapturingConsole console;
  DriverEnvironment environment;
  environment.makeLibrary = MakePlatformVarnel;
  environment.openKeyboardHost = [](StopRequest& stop, std::string& whyNot) -> std::unique_ptr<KeyboardHost> {
    std::unique_ptr<KeyboardHost> host = OpenPlatformKeyboardHost(stop, whyNot);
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

}  // namespace
}  // namespace morvane
