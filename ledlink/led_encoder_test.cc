#include "ledlink/led_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledlink/led_message.h"
#include "sim/call_log.h"
#include "sim/led_receiver.h"
#include "sim/simulated_host.h"

namespace morvane {
namespace {

// Puts the tool's output into the call log, so a trace shows where each debug
// line falls among the host calls.
class LoggingConsole : public Console {
 public:
  explicit LoggingConsole(CallLog& log) : log_(log) {}
  void Write(ConsoleStream stream, std::string_view text) override {
    log_.Add((stream == ConsoleStream::kOut ? "stdout " : "stderr ") + std::string(text));
  }

 private:
  CallLog& log_;
};

// The four trace lines of a press: keys as "0x91 0x14".
std::vector<std::string> Press(const std::string& keys, int count, int holdMs, int settleMs) {
  const std::string result = " -> " + std::to_string(count);
  return {"SendInput down " + keys + result, "Sleep " + std::to_string(holdMs), "SendInput up " + keys + result,
          "Sleep " + std::to_string(settleMs)};
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

bool AllLocksOff(const SimulatedHostState& state) { return !state.locks[0] && !state.locks[1] && !state.locks[2]; }

class LedEncoderTest : public ::testing::Test {
 protected:
  void SetLocks(bool caps, bool num, bool scroll) {
    state_.locks[IndexOf(Lock::kCaps)] = caps;
    state_.locks[IndexOf(Lock::kNum)] = num;
    state_.locks[IndexOf(Lock::kScroll)] = scroll;
  }
  // A fresh host with only Num Lock on, an empty log and no stop request.
  void StartAfresh() {
    state_ = {};
    log_ = {};
    stop_.emplace();
    SetLocks(false, true, false);
  }

  bool Send(const std::vector<uint8_t>& message, int stepMs = 100, int debug = 0) {
    return SendLength(message.data(), static_cast<int>(message.size()), stepMs, debug);
  }
  bool SendLength(const uint8_t* message, int length, int stepMs, int debug) {
    SimulatedHost host(state_, log_);
    return SendViaKeyboardLeds(message, length, stepMs, debug, host, console_) == SignalEnd::kSent;
  }
  // With a stop request that the host raises at state_.interruptAtCall.
  SignalEnd SendWatched(const std::vector<uint8_t>& message, int stepMs, SignalProgress* progress = nullptr) {
    SimulatedHost host(state_, log_, &*stop_);
    SignalWatchers watchers;
    watchers.stop = &*stop_;
    watchers.progress = progress;
    return SendViaKeyboardLeds(message.data(), static_cast<int>(message.size()), stepMs, 0, host, console_, watchers);
  }

  // The keys of every key-down call, in call order.
  std::vector<std::string> DownBatches() const {
    std::vector<std::string> batches;
    const std::string prefix = "SendInput down ";
    for (const std::string& line : log_.lines()) {
      if (line.rfind(prefix, 0) == 0) batches.push_back(line.substr(prefix.size(), line.find(" -> ") - prefix.size()));
    }
    return batches;
  }

  SimulatedHostState state_;
  CallLog log_;
  std::optional<StopRequest> stop_{std::in_place};
  LoggingConsole console_{log_};
};

// Three bytes of the two-entry message with Num Lock on beforehand.
TEST_F(LedEncoderTest, WorkedExampleCallByCall) {
  SetLocks(false, true, false);
  ASSERT_TRUE(Send({0x40, 0x0A, 0x02}, 100, 1));

  std::vector<std::string> expected = {"GetKeyState 0x14 -> 0", "GetKeyState 0x90 -> 1", "GetKeyState 0x91 -> 0"};
  Append(expected, Press("0x90", 1, 20, 100));
  Append(expected, Press("0x14 0x90 0x91", 3, 100, 100));
  expected.push_back("stdout 00: 064 [40]\n");
  Append(expected, Press("0x91 0x14", 2, 100, 100));  // 01
  Append(expected, Press("0x91 0x90", 2, 100, 100));  // 00
  Append(expected, Press("0x91", 1, 100, 100));       // 00
  Append(expected, Press("0x91", 1, 100, 100));       // 00
  expected.push_back("stdout 01: 010 [0a]\n");
  Append(expected, Press("0x91", 1, 100, 100));       // 00
  Append(expected, Press("0x91", 1, 100, 100));       // 00
  Append(expected, Press("0x91 0x14", 2, 100, 100));  // 10
  Append(expected, Press("0x91", 1, 100, 100));       // 10
  expected.push_back("stdout 02: 002 [02]\n");
  Append(expected, Press("0x91 0x14", 2, 100, 100));  // 00
  Append(expected, Press("0x91", 1, 100, 100));       // 00
  Append(expected, Press("0x91", 1, 100, 100));       // 00
  Append(expected, Press("0x91 0x14", 2, 100, 100));  // 10
  // Caps is left on and Num off, so the closing batch is Scroll and Caps.
  Append(expected, {"SendInput down 0x91 0x14 -> 2", "Sleep 2", "SendInput up 0x91 0x14 -> 2"});
  EXPECT_EQ(log_.lines(), expected);

  // The indicators after each key-down call, as Caps Num Scroll; every other
  // batch end belongs to a key-up call, which changes nothing.
  std::vector<std::string> shown;
  bool levels[3] = {false, true, false};  // as before the run
  bool keyDown = true;
  for (const IndicatorEvent& event : state_.timeline) {
    if (event.kind == IndicatorEvent::Kind::kChange) {
      levels[IndexOf(event.lock)] = event.on;
      continue;
    }
    if (keyDown) {
      std::string row;
      for (const bool on : levels) row += on ? "1" : "0";
      shown.push_back(row);
    }
    keyDown = !keyDown;
  }
  const std::vector<std::string> expectedShown = {
      "000",                       // clearing
      "111",                       // start
      "010", "001", "000", "001",  // 0x40
      "000", "001", "100", "101",  // 0x0A
      "000", "001", "000", "101",  // 0x02
      "000",                       // closing
  };
  EXPECT_EQ(shown, expectedShown);
  EXPECT_TRUE(AllLocksOff(state_));
}

TEST_F(LedEncoderTest, WholeShortMessage) {
  SetLocks(false, true, false);
  KeyConfig config;
  config.entries[0] = {kLeftShift, 0x04};
  config.entryCount = 2;
  const LedMessage message = BuildLedMessage(config);
  ASSERT_TRUE(SendLength(message.bytes.data(), message.length, 100, 0));

  const std::vector<std::string> downs = DownBatches();
  EXPECT_EQ(downs.size(), 79u);  // clear, start, 76 symbols, close
  EXPECT_EQ(downs.back(), "0x91");
  EXPECT_EQ(log_.lines().back(), "SendInput up 0x91 -> 1");
  EXPECT_EQ(state_.clockMs, 120u + 2 * 100 + 8 * 100 * 19 + 2);
  EXPECT_TRUE(AllLocksOff(state_));
}

TEST_F(LedEncoderTest, ClearingPhase) {
  const struct {
    bool caps, num, scroll;
    std::vector<std::string> firstCalls;  // after the three queries
  } cases[] = {
      {false, false, false, {"SendInput down 0x14 0x90 0x91 -> 3", "Sleep 100"}},
      {true,
       true,
       true,
       {"SendInput down 0x14 0x90 0x91 -> 3", "Sleep 20", "SendInput up 0x14 0x90 0x91 -> 3", "Sleep 100",
        "SendInput down 0x14 0x90 0x91 -> 3"}},
      {false,
       true,
       true,
       {"SendInput down 0x90 0x91 -> 2", "Sleep 20", "SendInput up 0x90 0x91 -> 2", "Sleep 100",
        "SendInput down 0x14 0x90 0x91 -> 3"}},
      {true, false, false, {"SendInput down 0x14 -> 1", "Sleep 20", "SendInput up 0x14 -> 1", "Sleep 100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.caps << c.num << c.scroll);
    state_ = {};
    log_ = {};
    SetLocks(c.caps, c.num, c.scroll);
    ASSERT_TRUE(Send({0x00}));
    const std::vector<std::string>& lines = log_.lines();
    ASSERT_GE(lines.size(), 3 + c.firstCalls.size());
    EXPECT_EQ(lines[0], std::string("GetKeyState 0x14 -> ") + (c.caps ? "1" : "0"));
    EXPECT_EQ(lines[1], std::string("GetKeyState 0x90 -> ") + (c.num ? "1" : "0"));
    EXPECT_EQ(lines[2], std::string("GetKeyState 0x91 -> ") + (c.scroll ? "1" : "0"));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 3 + static_cast<long>(c.firstCalls.size())),
              c.firstCalls);
    // No query after the clearing phase.
    for (size_t i = 3; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("GetKeyState", 0), std::string::npos);
    EXPECT_TRUE(AllLocksOff(state_));
  }
}

// A key held down reports bit 15 with its lock off; it counts as on.
TEST_F(LedEncoderTest, HeldKeyCountsAsOn) {
  class HeldCapsHost : public SimulatedHost {
   public:
    using SimulatedHost::SimulatedHost;
    int16_t GetKeyState(int virtualKey) override {
      const int16_t state = SimulatedHost::GetKeyState(virtualKey);
      return virtualKey == kVkCapital ? static_cast<int16_t>(state | INT16_MIN) : state;
    }
  };
  HeldCapsHost host(state_, log_);
  ASSERT_EQ(SendViaKeyboardLeds(nullptr, 0, 100, 0, host, console_), SignalEnd::kSent);
  EXPECT_EQ(DownBatches().front(), "0x14");
}

// Symbol batches of each data byte, between the start and the closing step.
TEST_F(LedEncoderTest, SymbolBatches) {
  const struct {
    std::vector<uint8_t> message;
    std::vector<std::string> symbols;
    std::string closing;
  } cases[] = {
      // After the start both tracked states are 1.
      {{0xFF}, {"0x91", "0x91", "0x91", "0x91"}, "0x91 0x90 0x14"},
      {{0x00}, {"0x91 0x14 0x90", "0x91", "0x91", "0x91"}, "0x91"},
      {{0x00, 0x00}, {"0x91 0x14 0x90", "0x91", "0x91", "0x91", "0x91", "0x91", "0x91", "0x91"}, "0x91"},
      // 10 01 11 00
      {{0x9C}, {"0x91 0x90", "0x91 0x14 0x90", "0x91 0x14", "0x91 0x14 0x90"}, "0x91"},
      // 11 10 01 01, then 00 ...: Num on at the end of the first byte
      {{0xE5, 0x3F},
       {"0x91", "0x91 0x90", "0x91 0x14 0x90", "0x91", "0x91 0x90", "0x91 0x14 0x90", "0x91", "0x91"},
       "0x91 0x90 0x14"},
      {{0x02}, {"0x91 0x14 0x90", "0x91", "0x91", "0x91 0x14"}, "0x91 0x14"},
      {{0x01}, {"0x91 0x14 0x90", "0x91", "0x91", "0x91 0x90"}, "0x91 0x90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.message));
    state_ = {};
    log_ = {};
    ASSERT_TRUE(Send(c.message));
    std::vector<std::string> downs = DownBatches();
    ASSERT_EQ(downs.size(), c.symbols.size() + 2);
    EXPECT_EQ(downs.front(), "0x14 0x90 0x91");
    EXPECT_EQ(std::vector<std::string>(downs.begin() + 1, downs.end() - 1), c.symbols);
    EXPECT_EQ(downs.back(), c.closing);
    EXPECT_TRUE(AllLocksOff(state_));
  }
}

// The closing step holds 2 ms and returns at once.
TEST_F(LedEncoderTest, ClosingWithBothStatesOn) {
  ASSERT_TRUE(Send({0xFF}));
  const std::vector<std::string>& lines = log_.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 3, lines.end()),
      (std::vector<std::string>{"SendInput down 0x91 0x90 0x14 -> 3", "Sleep 2", "SendInput up 0x91 0x90 0x14 -> 3"}));
  EXPECT_TRUE(AllLocksOff(state_));
}

// Every record as the host's keyboard input expects it.
TEST_F(LedEncoderTest, RecordsAndCalls) {
  class CheckingHost : public SimulatedHost {
   public:
    using SimulatedHost::SimulatedHost;
    unsigned SendInput(unsigned count, const KeyboardRecord* records, int recordSize) override {
      EXPECT_EQ(recordSize, static_cast<int>(sizeof(KeyboardRecord)));
      EXPECT_GE(count, 1u);
      EXPECT_LE(count, 3u);
      const uint32_t flags = keyUp ? uint32_t{kKeyEventKeyUp} : uint32_t{0};
      for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(records[i].type, kInputKeyboard);
        EXPECT_EQ(records[i].scanCode, 0);
        EXPECT_EQ(records[i].flags, flags);
        EXPECT_EQ(records[i].time, 0u);
        EXPECT_EQ(records[i].extraInfo, 0u);
      }
      keyUp = !keyUp;
      return SimulatedHost::SendInput(count, records, recordSize);
    }
    bool keyUp = false;
  };
  SetLocks(true, false, true);
  CheckingHost host(state_, log_);
  const std::vector<uint8_t> message = {0x00, 0x5A, 0xFF, 0x93};
  ASSERT_EQ(SendViaKeyboardLeds(message.data(), 4, 10, 0, host, console_), SignalEnd::kSent);
  EXPECT_EQ(state_.sendInputCalls, 2 * (1 + 1 + 16 + 1));
}

TEST_F(LedEncoderTest, NoBytes) {
  for (const int length : {0, -1, INT_MIN}) {
    SCOPED_TRACE(length);
    state_ = {};
    log_ = {};
    // The message is never read.
    ASSERT_TRUE(SendLength(nullptr, length, 50, 1));
    std::vector<std::string> expected = {"GetKeyState 0x14 -> 0", "GetKeyState 0x90 -> 0", "GetKeyState 0x91 -> 0"};
    Append(expected, Press("0x14 0x90 0x91", 3, 50, 50));
    Append(expected, {"SendInput down 0x91 0x90 0x14 -> 3", "Sleep 2", "SendInput up 0x91 0x90 0x14 -> 3"});
    EXPECT_EQ(log_.lines(), expected);
    EXPECT_TRUE(AllLocksOff(state_));
  }
}

// A negative step counts as 0; the fixed waits stay.
TEST_F(LedEncoderTest, StepTime) {
  const struct {
    int stepMs;
    uint32_t stepWait;
  } cases[] = {{0, 0}, {-1, 0}, {-100, 0}, {INT_MIN, 0}, {7, 7}, {INT_MAX, INT_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stepMs);
    state_ = {};
    log_ = {};
    SetLocks(false, true, false);
    ASSERT_TRUE(Send({0x00, 0xFF}, c.stepMs));
    std::vector<uint32_t> expected = {20, 100};
    expected.insert(expected.end(), size_t{2 + 8 * 2}, c.stepWait);
    expected.push_back(2);
    EXPECT_EQ(state_.sleeps, expected);
  }
}

TEST_F(LedEncoderTest, DebugLines) {
  std::vector<uint8_t> message(101);
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 37 + 5);
  message[0] = 0x40;
  message[9] = 0x00;
  message[100] = 0xAB;
  ASSERT_TRUE(Send(message, 0, 7));
  std::vector<std::string> printed;
  for (const std::string& line : log_.lines()) {
    if (line.rfind("stdout ", 0) == 0) printed.push_back(line.substr(7));
    EXPECT_NE(line.rfind("stderr ", 0), 0u) << line;
  }
  ASSERT_EQ(printed.size(), 101u);
  EXPECT_EQ(printed[0], "00: 064 [40]\n");
  EXPECT_EQ(printed[1], "01: 042 [2a]\n");
  EXPECT_EQ(printed[9], "09: 000 [00]\n");
  EXPECT_EQ(printed[10], "10: 119 [77]\n");
  EXPECT_EQ(printed[100], "100: 171 [ab]\n");

  // The last line comes before the four symbols of its byte and the closing.
  const std::vector<std::string>& lines = log_.lines();
  const auto last = std::find(lines.begin(), lines.end(), "stdout 100: 171 [ab]\n");
  ASSERT_NE(last, lines.end());
  EXPECT_EQ(
      std::count_if(last, lines.end(), [](const std::string& line) { return line.rfind("SendInput down", 0) == 0; }),
      5);

  state_ = {};
  log_ = {};
  ASSERT_TRUE(Send(message, 0, 0));
  for (const std::string& line : log_.lines()) EXPECT_EQ(line.rfind("std", 0), std::string::npos) << line;
}

// The host refuses from the given SendInput call on: the signal stops at that
// call, with no wait or call after it. Once the closing key-down is out the
// message is complete: a refused key-up after it changes nothing.
TEST_F(LedEncoderTest, RefusedInputStopsTheSignal) {
  // Calls: 1-2 clearing, 3-4 start, 5-20 the eight symbols, 21-22 closing.
  for (const int refusedCall : {1, 2, 3, 4, 5, 6, 11, 20, 21, 22}) {
    SCOPED_TRACE(refusedCall);
    state_ = {};
    log_ = {};
    state_.refuseFromCall = refusedCall;
    SetLocks(false, true, false);
    EXPECT_EQ(Send({0x00, 0xFF}, 100, 1), refusedCall == 22);
    EXPECT_EQ(state_.sendInputCalls, refusedCall);
    const std::string& lastLine = log_.lines().back();
    EXPECT_EQ(lastLine.rfind("SendInput ", 0), 0u) << lastLine;
    EXPECT_EQ(lastLine.substr(lastLine.size() - 5), " -> 0");
    EXPECT_EQ(lastLine.find(" up ") != std::string::npos, refusedCall % 2 == 0) << lastLine;
  }
  state_ = {};
  log_ = {};
  state_.refuseFromCall = 23;
  SetLocks(false, true, false);
  EXPECT_TRUE(Send({0x00, 0xFF}, 100, 1));
  EXPECT_EQ(state_.sendInputCalls, 22);
}

// What the key device reads from its indicators is the message, and the data
// take eight steps per byte between the start pattern and the closing step.
TEST_F(LedEncoderTest, ReceiverRecoversTheMessage) {
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) & 0x3FF) - 0x100;  // also outside 0..255
  };
  std::vector<uint8_t> everyValue;
  everyValue.reserve(512);
  for (int value = 0; value < 256; ++value) everyValue.push_back(static_cast<uint8_t>(value));
  for (int value = 255; value >= 0; --value) everyValue.push_back(static_cast<uint8_t>(value));

  const struct {
    int entryCount;  // 0: send everyValue instead of a built message
    int stepMs;
    bool caps, num, scroll;
    size_t length;
  } cases[] = {
      {2, 100, false, true, false, 19}, {8, 13, true, true, true, 19},      {12, 100, false, false, false, 35},
      {16, 1, true, false, true, 35},   {40, 100, false, false, true, 101}, {48, 0, true, true, false, 101},
      {0, 3, false, false, false, 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "entries " << c.entryCount << " step " << c.stepMs);
    state_ = {};
    log_ = {};
    SetLocks(c.caps, c.num, c.scroll);
    std::vector<uint8_t> message = everyValue;
    if (c.entryCount > 0) {
      KeyConfig config;
      for (KeyEntry& entry : config.entries) entry = {next(), next()};
      config.entryCount = c.entryCount;
      config.repeatMask = next() * 0x10203;
      config.bounceMs = next();
      const LedMessage built = BuildLedMessage(config);
      message.assign(built.bytes.begin(), built.bytes.begin() + built.length);
    }
    ASSERT_EQ(message.size(), c.length);
    ASSERT_TRUE(Send(message, c.stepMs));

    const LedReception reception = DecodeLedTimeline(state_.timeline, {c.caps, c.num, c.scroll});
    EXPECT_TRUE(reception.startSeen);
    EXPECT_EQ(reception.cleared, c.caps || c.num || c.scroll);
    EXPECT_TRUE(reception.closingSeen);
    EXPECT_EQ(reception.symbols.size(), 4 * c.length);
    EXPECT_EQ(reception.bytes, message);
    EXPECT_EQ(reception.complete, c.entryCount > 0);  // 512 bytes is no length of the message
    EXPECT_FALSE(reception.disturbed) << reception.disturbance;
    EXPECT_EQ(reception.closingUs - reception.startEndUs, 8000u * static_cast<uint64_t>(c.stepMs) * c.length);
    EXPECT_TRUE(AllLocksOff(state_));
  }
}

// The host calls of the two-byte signal below, with Num Lock on beforehand:
// 1-3 GetKeyState; clearing 4-7 (down, 20, up, 100); start 8-11; symbol k
// (from 1) at 8 + 4k to 11 + 4k: down, hold, up, settle; closing 44-46 (down,
// 2, up).
std::vector<uint8_t> TwoBytes() { return {0x5A, 0xC3}; }
constexpr int kClosingDownCall = 44;

// What follows the point where the signal had to stop: only the clean-up. A
// batch whose keys are down gets its key-up and the three locks are read.
// Then, at most three Scroll Lock presses held a step each way (Num Lock
// with the first when Caps and Num Lock are off), and a last batch held
// 2 ms that switches off what is still on: Caps and Num Lock only once a
// Scroll Lock press came. No message key goes down again.
void ExpectOnlyCleanUpAfter(const std::vector<std::string>& lines, size_t from, int stepMs = 10) {
  size_t at = from;
  if (at < lines.size() && lines[at].rfind("SendInput up ", 0) == 0) ++at;
  const std::vector<std::string> reads(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines.size())),
                                       lines.begin() + static_cast<std::ptrdiff_t>(std::min(at + 3, lines.size())));
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].substr(0, 16), "GetKeyState 0x91");
  EXPECT_EQ(reads[1].substr(0, 16), "GetKeyState 0x90");
  EXPECT_EQ(reads[2].substr(0, 16), "GetKeyState 0x14");
  at += 3;
  const std::string step = "Sleep " + std::to_string(stepMs);
  int presses = 0;
  while (at + 4 <= lines.size() && lines[at + 1] == step) {
    const std::string& down = lines[at];
    EXPECT_TRUE(down == "SendInput down 0x91 -> 1" || down == "SendInput down 0x91 0x90 -> 2") << down;
    EXPECT_EQ(lines[at + 2], "SendInput up" + down.substr(std::string("SendInput down").size()));
    EXPECT_EQ(lines[at + 3], step);
    at += 4;
    ++presses;
  }
  EXPECT_LE(presses, 3);
  if (at == lines.size()) return;
  ASSERT_EQ(lines.size(), at + 3);
  EXPECT_EQ(lines[at].rfind("SendInput down ", 0), 0u);
  if (presses > 0) {
    EXPECT_EQ(lines[at].find("0x91"), std::string::npos) << lines[at];
  }
  EXPECT_EQ(lines[at + 1], "Sleep 2");
  EXPECT_EQ(lines[at + 2], "SendInput up" + lines[at].substr(std::string("SendInput down").size()));
}

bool IsPrefix(const std::vector<uint8_t>& part, const std::vector<uint8_t>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// An interrupt at any point before the closing batch's key-down stops the
// signal and leaves every lock off; one during the closing step changes
// nothing.
TEST_F(LedEncoderTest, InterruptCleansUpAtEveryPoint) {
  const struct {
    const char* point;
    int call;
    SignalEnd end;
  } cases[] = {
      {"reading the locks", 2, SignalEnd::kInterrupted},
      {"clearing key-down", 4, SignalEnd::kInterrupted},
      {"clearing hold", 5, SignalEnd::kInterrupted},
      {"clearing settle", 7, SignalEnd::kInterrupted},
      {"start key-down", 8, SignalEnd::kInterrupted},
      {"start hold", 9, SignalEnd::kInterrupted},
      {"symbol key-down", 12, SignalEnd::kInterrupted},
      {"symbol hold", 13, SignalEnd::kInterrupted},
      {"symbol key-up", 14, SignalEnd::kInterrupted},
      {"symbol settle", 15, SignalEnd::kInterrupted},
      {"last symbol settle", kClosingDownCall - 1, SignalEnd::kInterrupted},
      {"closing key-down", kClosingDownCall, SignalEnd::kSent},
      {"closing hold", kClosingDownCall + 1, SignalEnd::kSent},
      {"after the end", 1000, SignalEnd::kSent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    StartAfresh();
    state_.interruptAtCall = c.call;
    EXPECT_EQ(SendWatched(TwoBytes(), 10), c.end);
    EXPECT_TRUE(AllLocksOff(state_));
    const LedReception reception = DecodeLedTimeline(state_.timeline);
    const std::vector<std::string>& lines = log_.lines();
    if (c.end == SignalEnd::kSent) {
      EXPECT_EQ(reception.bytes, TwoBytes());
      EXPECT_TRUE(reception.closingSeen);
      continue;
    }
    EXPECT_TRUE(IsPrefix(reception.bytes, TwoBytes()));
    const auto interrupt = std::find(lines.begin(), lines.end(), "Interrupt 130");
    ASSERT_NE(interrupt, lines.end());
    ExpectOnlyCleanUpAfter(lines, static_cast<size_t>(interrupt - lines.begin()) + 1);
  }
}

// A second request during the clean-up cuts nothing short.
TEST_F(LedEncoderTest, SecondInterruptDoesNotShortenTheCleanUp) {
  SetLocks(false, true, false);
  state_.interruptAtCall = 13;
  stop_->Raise(143);  // the first request wins
  state_.interruptStatus = 130;
  EXPECT_EQ(SendWatched(TwoBytes(), 10), SignalEnd::kInterrupted);
  EXPECT_EQ(stop_->Status(), 143);
  EXPECT_TRUE(AllLocksOff(state_));
}

// A lock changed by someone else stops the signal before its next key-down,
// unless the change came before the lock was read (the signal starts from
// what it reads) or after the closing key-down (the message is complete).
TEST_F(LedEncoderTest, StrayLockChangeStopsTheSignal) {
  const struct {
    const char* point;
    int afterCall;
    Lock lock;
    SignalEnd end;
    size_t keyDownsBefore;  // the message's key-down calls before the stop
  } cases[] = {
      {"before Num Lock is read", 1, Lock::kNum, SignalEnd::kSent, 0},
      {"after Caps Lock is read", 1, Lock::kCaps, SignalEnd::kDisturbed, 0},
      {"clearing hold", 5, Lock::kCaps, SignalEnd::kDisturbed, 1},
      {"start hold", 9, Lock::kScroll, SignalEnd::kDisturbed, 2},
      {"between a symbol's key-down and key-up", 12, Lock::kNum, SignalEnd::kDisturbed, 3},
      {"symbol settle", 15, Lock::kCaps, SignalEnd::kDisturbed, 3},
      {"last settle", kClosingDownCall - 1, Lock::kNum, SignalEnd::kDisturbed, 10},
      {"after the closing key-down", kClosingDownCall, Lock::kCaps, SignalEnd::kSent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    StartAfresh();
    state_.strays.push_back({c.afterCall, c.lock});
    EXPECT_EQ(SendWatched(TwoBytes(), 10), c.end);
    const LedReception reception = DecodeLedTimeline(state_.timeline);
    if (c.end == SignalEnd::kSent) {
      if (c.afterCall < kClosingDownCall) {
        EXPECT_EQ(reception.bytes, TwoBytes());
        EXPECT_TRUE(AllLocksOff(state_));
      } else {
        EXPECT_TRUE(state_.locks[IndexOf(c.lock)]) << "the user's own change is left alone";
      }
      continue;
    }
    EXPECT_TRUE(AllLocksOff(state_));
    EXPECT_TRUE(IsPrefix(reception.bytes, TwoBytes()));
    const std::vector<std::string>& lines = log_.lines();
    const auto stray =
        std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Stray ", 0) == 0; });
    ASSERT_NE(stray, lines.end());
    // After the stray line: the rest of the calls up to detection, none of
    // them a key-down, then the clean-up, which reads Scroll Lock first.
    const auto cleanUp = std::find_if(lines.rbegin(), lines.rend(),
                                      [](const std::string& line) { return line.rfind("GetKeyState 0x91", 0) == 0; });
    ASSERT_NE(cleanUp, lines.rend());
    const size_t at = static_cast<size_t>(lines.rend() - cleanUp) - 1;
    for (size_t i = static_cast<size_t>(stray - lines.begin()) + 1; i < at; ++i) {
      EXPECT_EQ(lines[i].rfind("SendInput down ", 0), std::string::npos) << lines[i];
    }
    ExpectOnlyCleanUpAfter(lines, at);
    const size_t keyDowns = static_cast<size_t>(
        std::count_if(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at),
                      [](const std::string& line) { return line.rfind("SendInput down ", 0) == 0; }));
    EXPECT_EQ(keyDowns, c.keyDownsBefore) << "the next key-down is the one that is not sent";
  }
}

// A batch the host accepted without applying stops the signal too, the
// closing batch included: without it the device never sees the message end.
// A key-up not applied changes no lock.
TEST_F(LedEncoderTest, BatchNotAppliedStopsTheSignal) {
  const struct {
    const char* point;
    int fromSendInput;  // ignored from this SendInput call on
    SignalEnd end;
    size_t downBatches;
    size_t cleanUpFrom;  // the log line where the clean-up begins
  } cases[] = {
      // Clearing, start, the first symbol, the clean-up (Scroll Lock read on:
      // one Scroll Lock press, then Caps and Num Lock off); the symbol's
      // press ends before the next key-down.
      {"the first symbol's key-down", 5, SignalEnd::kNotApplied, 5, 15},
      // The clean-up after the closing hold.
      {"the closing key-down", kClosingDownCall / 2 - 1, SignalEnd::kNotApplied, 13, kClosingDownCall + 1},
      {"the closing key-up", kClosingDownCall / 2, SignalEnd::kSent, 11, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    StartAfresh();
    state_.ignoreFromCall = c.fromSendInput;
    EXPECT_EQ(SendWatched(TwoBytes(), 10), c.end);
    EXPECT_EQ(DownBatches().size(), c.downBatches);
    if (c.cleanUpFrom != 0) ExpectOnlyCleanUpAfter(log_.lines(), c.cleanUpFrom);
  }
}

// What a sweep run stages at one host call of the signal.
enum class SweepEvent {
  kStop,
  kStrayCaps,
  kStrayNum,
  kStrayScroll,
  // Scroll Lock tapped twice before the tool looks again: the parity of its
  // state cannot tell, only the host's count of stray changes.
  kTwoStrayScrolls,
  kStrayScrollUncounted,
  kNotApplied,
  kRefused,
  kKeyboardGone,
  kLockKeyPressed,
  kKeyboardAsleep,
};

// A host that notices stray changes but cannot count them: the encoder goes
// by the Scroll Lock state it reads.
class UncountingHost : public SimulatedHost {
 public:
  using SimulatedHost::SimulatedHost;
  int StrayScrollChanges() override { return 0; }
};

// A host that sees the lock keys themselves: its stray changes are a lock key
// pressed. And a keyboard that falls asleep at a host call, from which on the
// host reports it; the locks keep working, since the host reads back what was
// written whether or not the keyboard took it.
class KeySeeingHost : public SimulatedHost {
 public:
  KeySeeingHost(SimulatedHostState& state, CallLog& log, StopRequest* stop, int asleepFromCall)
      : SimulatedHost(state, log, stop), state_(state), asleepFromCall_(asleepFromCall) {}
  Disturbance CheckDisturbance() override {
    if (asleepFromCall_ > 0 && state_.hostCalls >= asleepFromCall_) return Disturbance::kKeyboardAsleep;
    const Disturbance seen = SimulatedHost::CheckDisturbance();
    return seen == Disturbance::kStrayChange ? Disturbance::kLockKeyPressed : seen;
  }

 private:
  const SimulatedHostState& state_;
  int asleepFromCall_;
};

struct SweepEventCase {
  const char* name;
  SweepEvent event;
  // The ends the run may have: stopped by the event, or sent when the event
  // came too late (or too early) to matter.
  SignalEnd stopped;
};

constexpr SweepEventCase kSweepEvents[] = {
    {"Ctrl+C", SweepEvent::kStop, SignalEnd::kInterrupted},
    {"stray Caps Lock change", SweepEvent::kStrayCaps, SignalEnd::kDisturbed},
    {"stray Num Lock change", SweepEvent::kStrayNum, SignalEnd::kDisturbed},
    {"stray Scroll Lock change", SweepEvent::kStrayScroll, SignalEnd::kDisturbed},
    {"two stray Scroll Lock changes", SweepEvent::kTwoStrayScrolls, SignalEnd::kDisturbed},
    {"stray Scroll Lock change the host cannot count", SweepEvent::kStrayScrollUncounted, SignalEnd::kDisturbed},
    {"not applied from there", SweepEvent::kNotApplied, SignalEnd::kNotApplied},
    {"refused from there", SweepEvent::kRefused, SignalEnd::kRefused},
    {"keyboard gone from there", SweepEvent::kKeyboardGone, SignalEnd::kKeyboardGone},
    {"Caps Lock key pressed", SweepEvent::kLockKeyPressed, SignalEnd::kLockKeyPressed},
    {"keyboard asleep from there", SweepEvent::kKeyboardAsleep, SignalEnd::kKeyboardAsleep},
};

// A message of the form that entryCount gives, with many 0x00 bytes: their
// symbols leave all three indicators off, where a stop is most dangerous.
std::vector<uint8_t> SweepMessage(int entryCount) {
  KeyConfig config;
  for (int i = 0; i < entryCount; ++i) {
    config.entries[static_cast<size_t>(i)] = {0, i % 2 == 0 ? 4 + i : 0};
  }
  config.entryCount = entryCount;
  config.repeatMask = 0x02;
  const LedMessage built = BuildLedMessage(config);
  return {built.bytes.begin(), built.bytes.begin() + built.length};
}

// The timeline up to its last `changes` changes: what the key device had
// when a person changed locks after the closing key-down.
IndicatorTimeline BeforeLastChanges(const IndicatorTimeline& timeline, int changes) {
  size_t end = timeline.size();
  for (size_t i = timeline.size(); i > 0 && changes > 0; --i) {
    if (timeline[i - 1].kind != IndicatorEvent::Kind::kChange) continue;
    end = i - 1;
    --changes;
  }
  return {timeline.begin(), timeline.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Built with a sanitizer, whose runs are some twenty times slower, the sweep
// keeps the 19-byte form whole and, of the longer forms, the host calls near
// every point where the device's count can reach a message count: up to the
// third symbol, from the key-down of symbol 4L - 2 to the one of symbol
// 4L + 3 for L = 19, 35, 101, and the end. Every other build sweeps every
// call of every form.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Which host calls of an undisturbed run of `length` bytes the sweep stages
// an event at (index by call, from 1). symbolDown[k]: the host call of the
// key-down that makes Scroll Lock change k after the start pattern (the
// closing step's is 4 x length + 1); [0] is the start pattern's.
std::vector<bool> SweptCalls(int length, int calls, const std::vector<int>& symbolDown) {
  std::vector<bool> swept(static_cast<size_t>(calls) + 1, !kSanitized || length == 19);
  auto sweep = [&swept, calls](int from, int to) {
    for (int call = std::max(from, 1); call <= std::min(to, calls); ++call) swept[static_cast<size_t>(call)] = true;
  };
  const int changes = static_cast<int>(symbolDown.size()) - 1;
  auto downOf = [&symbolDown, changes, calls](int k) {
    return k <= changes ? symbolDown[static_cast<size_t>(k)] : calls + 1;
  };
  sweep(1, downOf(3) - 1);
  for (const int form : {19, 35, 101}) {
    if (4 * form + 1 <= changes) sweep(downOf(4 * form - 2), downOf(4 * form + 3) - 1);
  }
  return swept;
}

// Every way a signal can end early, at every host call of it: a run that
// ends as sent leaves the key device exactly the message; any other leaves
// it no complete message of any length (by the device's own count of Scroll
// Lock changes), no key down and every lock off. A host that refuses input,
// or accepts it without applying it, takes nothing more from there: then
// only the first holds (and no key is down after input not applied).
//
// The one exception, which no clean-up can undo: the host stops taking input
// right after the message's own symbol that made Scroll Lock change 77 or 141
// and left all three indicators off (a byte's first symbol 00 after 19 or
// 35 whole bytes). The device then holds the message's own first 19 or 35
// bytes.
// The undisturbed run of a sweep: which host calls are SendInput calls, and
// where the key-downs of the start pattern and the symbols fall.
struct SweepBaseline {
  std::vector<int> sendInputOrdinal;  // by host call from 1; 0: not SendInput
  std::vector<int> symbolDown;        // as for SweptCalls
  // By host call from 1: whether the tool looks at the locks before it (a
  // key-down batch, whose disturbance check comes first, or a key state).
  std::vector<bool> looksBefore;
  int closingDownCall = 0;

  int calls() const { return static_cast<int>(sendInputOrdinal.size()) - 1; }
};

constexpr int kSweepStepMs = 1;

SweepBaseline RunUndisturbed(const SimulatedHostState& fresh, const std::vector<uint8_t>& message) {
  SweepBaseline baseline;
  SimulatedHostState state = fresh;
  CallLog log;
  SimulatedHost host(state, log);
  CapturingConsole console;
  EXPECT_EQ(SendViaKeyboardLeds(message.data(), static_cast<int>(message.size()), kSweepStepMs, 0, host, console),
            SignalEnd::kSent);
  baseline.sendInputOrdinal.push_back(0);
  baseline.looksBefore.push_back(false);
  int sendInputs = 0;
  for (const std::string& line : log.lines()) {
    const bool sendInput = line.rfind("SendInput ", 0) == 0;
    baseline.sendInputOrdinal.push_back(sendInput ? ++sendInputs : 0);
    baseline.looksBefore.push_back(line.rfind("SendInput down ", 0) == 0 || line.rfind("GetKeyState ", 0) == 0);
    if (line.rfind("SendInput down ", 0) != 0) continue;
    baseline.closingDownCall = baseline.calls();
    if (line.rfind("SendInput down 0x14 0x90 0x91 ", 0) == 0 || !baseline.symbolDown.empty()) {
      baseline.symbolDown.push_back(baseline.calls());
    }
  }
  return baseline;
}

void Stage(SimulatedHostState& state, SweepEvent event, int call, const SweepBaseline& baseline) {
  switch (event) {
    case SweepEvent::kStop:
      state.interruptAtCall = call;
      break;
    case SweepEvent::kStrayCaps:
    case SweepEvent::kLockKeyPressed:
      state.strays.push_back({call, Lock::kCaps});
      break;
    case SweepEvent::kStrayNum:
      state.strays.push_back({call, Lock::kNum});
      break;
    case SweepEvent::kStrayScroll:
    case SweepEvent::kStrayScrollUncounted:
      state.strays.push_back({call, Lock::kScroll});
      break;
    case SweepEvent::kTwoStrayScrolls:
      state.strays.push_back({call, Lock::kScroll});
      state.strays.push_back({call + 1, Lock::kScroll});
      break;
    case SweepEvent::kNotApplied:
      state.ignoreFromCall = baseline.sendInputOrdinal[static_cast<size_t>(call)];
      break;
    case SweepEvent::kRefused:
      state.refuseFromCall = baseline.sendInputOrdinal[static_cast<size_t>(call)];
      break;
    case SweepEvent::kKeyboardGone:
      state.keyboardGoneFromCall = call;
      break;
    case SweepEvent::kKeyboardAsleep:
      break;  // the host's own
  }
}

// One run with the event staged at the call, checked as the sweep says.
// Counts the runs that hold the named exception.
void SweepOnce(SimulatedHostState state, const std::vector<uint8_t>& message, const LockLevels& before,
               const SweepEventCase& event, int call, const SweepBaseline& baseline, int& exceptions) {
  Stage(state, event.event, call, baseline);
  CallLog log(false);
  StopRequest stop;
  SimulatedHost countingHost(state, log, &stop);
  UncountingHost uncountingHost(state, log, &stop);
  KeySeeingHost keySeeingHost(state, log, &stop, event.event == SweepEvent::kKeyboardAsleep ? call : 0);
  KeyboardHost* host = &countingHost;
  if (event.event == SweepEvent::kStrayScrollUncounted) host = &uncountingHost;
  if (event.event == SweepEvent::kLockKeyPressed || event.event == SweepEvent::kKeyboardAsleep) host = &keySeeingHost;
  CapturingConsole console;
  SignalWatchers watchers;
  watchers.stop = &stop;
  const int length = static_cast<int>(message.size());
  const SignalEnd end = SendViaKeyboardLeds(message.data(), length, kSweepStepMs, 0, *host, console, watchers);
  ASSERT_TRUE(end == SignalEnd::kSent || end == event.stopped) << static_cast<int>(end);

  // Stray changes after the closing key-down (the run is the undisturbed
  // one up to there) come after a complete message.
  const auto strayAfterClosing = std::ranges::count_if(state.strays, [&baseline](const StrayChange& stray) {
    return stray.afterCall >= baseline.closingDownCall && stray.afterCall <= baseline.calls();
  });
  const LedReception reception =
      DecodeLedTimeline(BeforeLastChanges(state.timeline, static_cast<int>(strayAfterClosing)), before);
  const int held = HeldMessageLength(reception);
  const bool exactlyTheMessage = held == length && reception.bytes == message;
  // A keyboard gone during the closing step: the keyboards left hold the
  // message, the one gone may not, and the signal does not count as sent.
  const bool goneAtClose = end == SignalEnd::kKeyboardGone && call >= baseline.closingDownCall;
  ASSERT_EQ(end == SignalEnd::kSent || goneAtClose, exactlyTheMessage)
      << "held " << held << ", " << reception.scrollChanges << " Scroll Lock changes";
  if (end == SignalEnd::kSent) return;
  if (goneAtClose) {
    ASSERT_TRUE(state.keysDown.empty());
    ASSERT_TRUE(AllLocksOff(state));
    return;
  }

  const bool takesNothingMore = end == SignalEnd::kRefused || end == SignalEnd::kNotApplied;
  if (held != 0) {
    // The exception named above, and nothing else.
    ASSERT_TRUE(takesNothingMore) << "held " << held;
    ASSERT_LT(held, length);
    ASSERT_TRUE(reception.complete);
    ASSERT_EQ(reception.bytes, std::vector<uint8_t>(message.begin(), message.begin() + held));
    ++exceptions;
  }
  if (end == SignalEnd::kRefused) return;
  ASSERT_TRUE(state.keysDown.empty()) << state.keysDown.size() << " keys down";
  if (end == SignalEnd::kNotApplied) return;
  ASSERT_TRUE(AllLocksOff(state));
}

// Whether the sweep stages the event at the host call.
bool StagedAt(SweepEvent event, int call, const SweepBaseline& baseline, const std::vector<bool>& swept) {
  const auto at = static_cast<size_t>(call);
  if (!swept[at]) return false;
  const bool perSendInput = event == SweepEvent::kNotApplied || event == SweepEvent::kRefused;
  if (perSendInput && baseline.sendInputOrdinal[at] == 0) return false;
  // The second tap comes before the tool looks again.
  return event != SweepEvent::kTwoStrayScrolls || call == baseline.calls() || !baseline.looksBefore[at + 1];
}

TEST(LedEncoderSweepTest, NoEarlyEndLeavesACompleteMessage) {
  const struct {
    const char* name = "";
    LockLevels before;
  } kStarts[] = {{"locks 000", {false, false, false}}, {"locks 010", {false, true, false}}};
  int exceptions = 0;
  int runs = 0;
  for (const int entryCount : {8, 16, 48}) {
    const std::vector<uint8_t> message = SweepMessage(entryCount);
    for (const auto& start : kStarts) {
      SimulatedHostState fresh;
      fresh.locks[0] = start.before.caps;
      fresh.locks[1] = start.before.num;
      fresh.locks[2] = start.before.scroll;
      const SweepBaseline baseline = RunUndisturbed(fresh, message);
      ASSERT_EQ(baseline.symbolDown.size(), 4 * message.size() + 2);
      const std::vector<bool> swept =
          SweptCalls(static_cast<int>(message.size()), baseline.calls(), baseline.symbolDown);
      for (const SweepEventCase& event : kSweepEvents) {
        for (int call = 1; call <= baseline.calls(); ++call) {
          if (!StagedAt(event.event, call, baseline, swept)) continue;
          SCOPED_TRACE(::testing::Message()
                       << message.size() << " bytes, " << start.name << ", " << event.name << " at host call " << call);
          SweepOnce(fresh, message, start.before, event, call, baseline, exceptions);
          ++runs;
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(runs, kSanitized ? 6000 : 30000);
  // The exception does come up, or the sweep would not reach the points that
  // make it.
  EXPECT_GT(exceptions, 0);
}

// While someone watches, the encoder says how far it is after every wait and
// no wait is longer than the progress interval.
TEST_F(LedEncoderTest, ProgressIsToldThroughoutTheSignal) {
  struct Recorder : SignalProgress {
    void Begin(int length, uint64_t expectedMs) override { begun.push_back({length, expectedMs}); }
    void Advance(int bytesSent, uint64_t leftMs) override { advances.push_back({bytesSent, leftMs}); }
    void End() override { ++ends; }
    std::vector<std::pair<int, uint64_t>> begun;
    std::vector<std::pair<int, uint64_t>> advances;
    int ends = 0;
  } recorder;
  SetLocks(false, true, false);
  EXPECT_EQ(SendWatched(TwoBytes(), 1200, &recorder), SignalEnd::kSent);
  const uint64_t expectedMs = 120 + 2 * 1200 * (1 + 8) + 2;
  ASSERT_EQ(recorder.begun.size(), 1u);
  EXPECT_EQ(recorder.begun[0], (std::pair<int, uint64_t>{2, expectedMs}));
  EXPECT_EQ(state_.clockMs, expectedMs) << "split waits add up to the same signal";
  EXPECT_LE(*std::max_element(state_.sleeps.begin(), state_.sleeps.end()), kProgressIntervalMs);
  ASSERT_FALSE(recorder.advances.empty());
  EXPECT_EQ(recorder.advances.back(), (std::pair<int, uint64_t>{2, 2}));  // only the closing hold left
  for (size_t i = 1; i < recorder.advances.size(); ++i) {
    EXPECT_GE(recorder.advances[i].first, recorder.advances[i - 1].first);
    EXPECT_LE(recorder.advances[i].second, recorder.advances[i - 1].second);
  }
  EXPECT_EQ(recorder.ends, 1);
}

// A signal that ends early says how long its clean-up takes before the
// clean-up's first key goes down, and the clean-up takes exactly that long,
// wherever the stop came.
TEST_F(LedEncoderTest, StoppingIsToldWithTheCleanUpsLength) {
  struct Recorder : SignalProgress {
    explicit Recorder(const SimulatedHostState& state, const CallLog& log) : state_(state), log_(log) {}
    void Begin(int /*length*/, uint64_t /*expectedMs*/) override {}
    void Advance(int /*bytesSent*/, uint64_t /*leftMs*/) override {}
    void Stopping(uint64_t cleanUpMs) override {
      told.push_back(cleanUpMs);
      clockAtStopping = state_.clockMs;
      linesAtStopping = log_.lines().size();
    }
    void End() override { endedAfterStopping = !told.empty(); }
    const SimulatedHostState& state_;
    const CallLog& log_;
    std::vector<uint64_t> told;
    uint64_t clockAtStopping = 0;
    size_t linesAtStopping = 0;
    bool endedAfterStopping = false;
  };
  int interrupted = 0;
  for (const bool numOn : {false, true}) {
    for (int call = 1; call < 90; ++call) {
      SCOPED_TRACE(testing::Message() << "interrupt at call " << call << ", Num Lock " << numOn);
      StartAfresh();
      SetLocks(false, numOn, false);
      state_.interruptAtCall = call;
      Recorder recorder(state_, log_);
      const SignalEnd end = SendWatched(TwoBytes(), 300, &recorder);
      EXPECT_TRUE(AllLocksOff(state_));
      if (end != SignalEnd::kInterrupted) {
        EXPECT_TRUE(recorder.told.empty());
        continue;
      }
      ++interrupted;
      ASSERT_EQ(recorder.told.size(), 1u);
      EXPECT_TRUE(recorder.endedAfterStopping);
      EXPECT_EQ(state_.clockMs - recorder.clockAtStopping, recorder.told[0]);
      // Told before the clean-up's first key-down.
      const std::vector<std::string>& lines = log_.lines();
      const auto interrupt = std::find(lines.begin(), lines.end(), "Interrupt 130");
      ASSERT_NE(interrupt, lines.end());
      for (auto line = interrupt; line != lines.begin() + static_cast<std::ptrdiff_t>(recorder.linesAtStopping);
           ++line) {
        EXPECT_EQ(line->rfind("SendInput down", 0), std::string::npos) << *line;
      }
    }
  }
  EXPECT_GT(interrupted, 20);
}

}  // namespace
}  // namespace morvane
