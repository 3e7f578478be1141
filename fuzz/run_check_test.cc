#include "fuzz/run_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_case.h"
#include "sim/led_receiver.h"
#include "testing/stop_messages.h"

namespace morvane {
namespace {

// A fuzz input: header bytes, then the arguments joined by zero bytes.
std::string Input(std::string_view header, const std::vector<std::string>& arguments) {
  // Copies the header by its length, so zero bytes inside it survive. The separator goes between
  // arguments and not after the last: morvane and --keys become the header, morvane, one zero
  // byte, --keys. An empty list gives the header alone.
  std::string input(header);
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) input.push_back('\0');
    input += arguments[i];
  }
  return input;
}

// Converting to uint8_t keeps bytes of 0x80 and above intact even where char is signed. The buffer
// is gone when this returns, so the FuzzCase must not point into it.
FuzzCase Decode(const std::string& bytes) {
  const std::vector<uint8_t> data(bytes.begin(), bytes.end());
  return DecodeFuzzCase(data.data(), data.size());
}

// Ends each violation with a newline, so the result is empty exactly when the list is. Comparing
// it with an empty string therefore both tests the run and prints every broken promise on failure.
std::string Joined(const std::vector<std::string>& violations) {
  std::string text;
  for (const std::string& violation : violations) text += violation + "\n";
  return text;
}

// Every seed must hold on every build, whatever compiler: a fault the fuzzer
// once found stays found.
TEST(RunCheckTest, SeedCorpusKeepsEveryPromise) {
  int seeds = 0;
  // Directory order is unspecified and the loop goes on after a failed seed, so the failure
  // message carries the path and the decoded case.
  for (const auto& file : std::filesystem::directory_iterator(MORVANE_FUZZ_CORPUS)) {
    std::ifstream in(file.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Binary mode above keeps the bytes free of newline translation.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const FuzzCase fuzzCase = Decode(bytes);
    const RunRecord record(fuzzCase);
    EXPECT_EQ(Joined(CheckRun(fuzzCase, record)), "") << file.path() << "\n" << DescribeFuzzCase(fuzzCase);
    ++seeds;
  }
  // An empty corpus directory would pass the loop without checking anything; the lower bound turns
  // that into a failure.
  EXPECT_GE(seeds, 30);
}

// Reads one corpus file by name. It returns a value, so it cannot use a fatal assertion: a file
// that does not open is reported, and the caller goes on with an empty input.
std::string Seed(const std::string& name) {
  std::ifstream in(std::filesystem::path(MORVANE_FUZZ_CORPUS) / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The seeds that stage an interrupt, a stray change or a batch not applied
// end the way their names say, and keep every promise: the staging reaches
// the run, and the run's stop request reaches the simulated host.
TEST(RunCheckTest, StagedSeedsEndAsNamed) {
  const struct {
    const char* seed;
    int status;
    const char* err;
    // Caps, Num, Scroll at the end: a refused or ignored clean-up leaves
    // them as they were, and a person's change after the closing key-down
    // stays.
    bool locks[3];
  } cases[] = {
      {"interrupt-reading", 130, kInterruptedMessage, {false, false, false}},
      {"interrupt-clearing", 130, kInterruptedMessage, {false, false, false}},
      {"interrupt-start", 143, kInterruptedMessage, {false, false, false}},
      {"interrupt-symbol", 129, kInterruptedMessage, {false, false, false}},
      {"interrupt-last-settle", 130, kInterruptedMessage, {false, false, false}},
      {"interrupt-closing", 0, "", {false, false, false}},
      {"interrupt-closing-hold", 0, "", {false, false, false}},
      {"interrupt-refused-clean-up", 130, kInterruptedMessage, {false, false, true}},
      {"stray-before-read", 0, "", {false, false, false}},
      {"stray-after-read", 1, kDisturbedMessage, {false, false, false}},
      {"stray-symbol", 1, kDisturbedMessage, {false, false, false}},
      {"stray-scroll-symbol", 1, kDisturbedMessage, {false, false, false}},
      {"stray-after-closing", 0, "", {true, true, false}},
      {"stray-during-clean-up", 130, kInterruptedMessage, {false, true, false}},
      {"not-applied", 1, kNotAppliedMessage, {true, true, true}},
      {"not-applied-key-up", 1, kNotAppliedMessage, {true, true, true}},
      {"not-applied-closing", 1, kNotAppliedMessage, {false, false, true}},
      {"not-applied-closing-key-up", 0, "", {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    const FuzzCase fuzzCase = Decode(Seed(c.seed));
    const RunRecord record(fuzzCase);
    EXPECT_EQ(record.outcome.status, c.status);
    EXPECT_EQ(record.console.err, c.err);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record.host.locks[i], c.locks[i]) << LockName(static_cast<Lock>(i));
    EXPECT_EQ(Joined(CheckRun(fuzzCase, record)), "");
  }
}

// Header of one 0x41 device, version 7, one contact, no fault.
constexpr std::string_view kOneDevice(
    "\x01\x00\x00\x00\x00\x00"
    "\x00\x07\x00\x00",
    10);
// The explicit length is needed: built from the literal alone, the view would stop at the first
// zero byte and be empty. With the typical arguments this header leads to the keyboard-LED road,
// while kOneDevice leads to the direct one.
constexpr std::string_view kNoDevice("\x00\x00\x00\x00\x00\x00", 6);
// One 0x41 device, version 5, whose contact-flag read fails.
constexpr std::string_view kFlagsUnreadable(
    "\x01\x00\x00\x00\x00\x01"
    "\x00\x05\x02\x00"
    "\x03",
    11);

// Edits a copy of the logged lines, then refills the record's log in place, so the log object
// keeps its address for anything that refers to it. Only the log changes; the device accesses and
// the indicator timeline stay as the run left them.
void RebuildLog(RunRecord& record, const std::function<void(std::vector<std::string>&)>& change) {
  std::vector<std::string> lines = record.log.lines();
  change(lines);
  record.log = CallLog();
  for (std::string& line : lines) record.log.Add(std::move(line));
}

// Indicator changes after the run that leave the key device a complete
// message by its own count: Scroll Lock changes up to the 77th (the 141st
// when there were more), then Caps and Num Lock off.
void LeaveACompleteMessage(RunRecord& r) {
  const LedReception reception = DecodeLedTimeline(r.host.timeline, LevelsBeforeTimeline(r.host));
  LockLevels levels = reception.end;
  uint64_t timeUs = r.host.clockMs * 1000;
  auto batch = [&](Lock lock) {
    SetLevel(levels, lock, !LevelOf(levels, lock));
    r.host.locks[IndexOf(lock)] = LevelOf(levels, lock);
    timeUs += 1000;
    r.host.timeline.push_back({IndicatorEvent::Kind::kChange, timeUs, lock, LevelOf(levels, lock)});
    r.host.timeline.push_back({IndicatorEvent::Kind::kBatchEnd, timeUs, Lock::kCaps, false});
  };
  const int target = reception.scrollChanges <= 77 ? 77 : 141;
  for (int count = reception.scrollChanges; count < target; ++count) batch(Lock::kScroll);
  for (const Lock lock : {Lock::kCaps, Lock::kNum}) {
    if (LevelOf(levels, lock)) batch(lock);
  }
}

// The checker must see each of these faults; an oracle that cannot fail
// proves nothing.
TEST(RunCheckTest, BrokenRunsAreCaught) {
  struct Case {
    const char* name;
    std::string input;
    std::function<void(RunRecord&)> breakRun;
    std::string expected;  // part of a violation
  };
  const std::vector<std::string> typical = {"morvane", "4", "s", "0", "n"};
  const Case cases[] = {
      {"status out of range", Input(kOneDevice, typical), [](RunRecord& r) { r.outcome.status = 2; },
       "neither 0 nor 1"},
      {"failure reported for a clean run", Input(kOneDevice, typical), [](RunRecord& r) { r.outcome.status = 1; },
       "expected 0"},
      {"write outside the layout", Input(kOneDevice, typical),
       [](RunRecord& r) { r.devices.accesses.back().address = 200; }, "outside"},
      {"write of a non-byte", Input(kOneDevice, typical), [](RunRecord& r) { r.devices.accesses.back().value = 256; },
       "not a byte"},
      {"write missing", Input(kOneDevice, typical),
       [](RunRecord& r) { RebuildLog(r, [](std::vector<std::string>& lines) { lines.erase(lines.end() - 2); }); },
       "expected AccessEEPROM"},
      {"wrong value written", Input(kOneDevice, typical),
       [](RunRecord& r) {
         RebuildLog(r, [](std::vector<std::string>& lines) { lines[lines.size() - 2] = "AccessEEPROM 0 40 2 -> 0"; });
       },
       "expected AccessEEPROM 0 40 0"},
      {"stray message", Input(kOneDevice, typical), [](RunRecord& r) { r.console.err += "Write error"; },
       "standard error"},
      {"an argument's ESC echoed raw", Input(kNoDevice, {"morvane", "q\x1b[2J", "n"}),
       [](RunRecord& r) { r.console.err.replace(r.console.err.find("\\x1b"), 4, "\x1b"); }, "byte 0x1b"},
      {"write after a failed contact-flag read", Input(kFlagsUnreadable, typical),
       [](RunRecord& r) {
         RebuildLog(r,
                    [](std::vector<std::string>& lines) { lines.insert(lines.end() - 1, "AccessEEPROM 0 24 2 -> 0"); });
       },
       "expected the end of the run"},
      {"early end that goes on", Input(kNoDevice, {"morvane", "20", "b"}),
       [](RunRecord& r) { r.outcome.endProcessNow = false; }, "did not end the process"},
      {"option alone that fails", Input(kNoDevice, {"morvane", "--keys"}), [](RunRecord& r) { r.outcome.status = 1; },
       "status 0"},
      {"option alone that asks for devices", Input(kNoDevice, {"morvane", "--version"}),
       [](RunRecord& r) { r.log.Add("OpenHalvorn -> 0"); }, "called the library"},
      {"option alone on standard error", Input(kNoDevice, {"morvane", "-h"}),
       [](RunRecord& r) { r.console.err = r.console.out; }, "elsewhere than standard output"},
      {"device touched before an early end", Input(kNoDevice, {"morvane", "20", "b"}),
       [](RunRecord& r) { r.log.Add("OpenHalvorn -> 0"); }, "other than the constructor"},
      {"lock left on", Input(kNoDevice, typical), [](RunRecord& r) { r.host.locks[1] = true; }, "still on"},
      {"huge sleep", Input(kNoDevice, typical), [](RunRecord& r) { r.host.sleeps.push_back(0xFFFFFF9Cu); }, "huge"},
      {"garbled indicators", Input(kNoDevice, typical),
       [](RunRecord& r) {
         for (IndicatorEvent& event : r.host.timeline) {
           if (event.kind == IndicatorEvent::Kind::kChange && event.lock == Lock::kCaps) event.on = !event.on;
         }
       },
       "carried"},
      {"stray lock press after the signal", Input(kNoDevice, typical),
       [](RunRecord& r) {
         const uint64_t timeUs = r.host.clockMs * 1000 + 5000;
         for (const bool on : {true, false}) {
           r.host.timeline.push_back({IndicatorEvent::Kind::kChange, timeUs, Lock::kCaps, on});
           r.host.timeline.push_back({IndicatorEvent::Kind::kBatchEnd, timeUs, Lock::kCaps, false});
         }
       },
       "broke the signal's rules: Caps Lock changed at"},
      {"LED road reports failure", Input(kNoDevice, typical), [](RunRecord& r) { r.outcome.status = 1; }, "status 1"},
      {"missing keyboard host taken for success", Input(std::string_view("\x80\0\0\0\0\0", 6), typical),
       [](RunRecord& r) { r.outcome.status = 0; }, "without a keyboard host"},
      {"status of an interrupt that never came", Input(kNoDevice, typical),
       [](RunRecord& r) { r.outcome.status = 130; }, "neither 0 nor 1"},
      {"lock left on after an interrupt", Seed("interrupt-start"), [](RunRecord& r) { r.host.locks[0] = true; },
       "Caps Lock is on after an interrupt, expected off"},
      {"interrupt's status lost", Seed("interrupt-start"), [](RunRecord& r) { r.outcome.status = 1; },
       "status 1 after an interrupt, expected 143"},
      {"interrupt not reported", Seed("interrupt-symbol"), [](RunRecord& r) { r.console.err.clear(); },
       "standard error after an interrupt"},
      {"key-down after the interrupt", Seed("interrupt-symbol"),
       [](RunRecord& r) {
         RebuildLog(r, [](std::vector<std::string>& lines) {
           const auto interrupt = std::find(lines.begin(), lines.end(), "Interrupt 129");
           lines.insert(interrupt + 1, "SendInput down 0x91 -> 1");
         });
       },
       "where the clean-up has"},
      {"clean-up without its batch", Seed("interrupt-start"),
       [](RunRecord& r) {
         RebuildLog(r, [](std::vector<std::string>& lines) { lines.erase(lines.end() - 4, lines.end() - 1); });
       },
       "where the clean-up has SendInput down"},
      {"debug line of a byte not started", Seed("interrupt-symbol"),
       [](RunRecord& r) { r.console.out += "01: 000 [00]\n"; }, "not those of the first 1 bytes"},
      {"bytes not the message's before an interrupt", Seed("interrupt-last-settle"),
       [](RunRecord& r) {
         // Caps and Num Lock trade places after the clearing and the start
         // pattern (four batches): every bit pair comes out swapped.
         int batches = 0;
         for (IndicatorEvent& event : r.host.timeline) {
           if (event.kind == IndicatorEvent::Kind::kBatchEnd) ++batches;
           if (batches < 4 || event.kind != IndicatorEvent::Kind::kChange || event.lock == Lock::kScroll) continue;
           event.lock = event.lock == Lock::kCaps ? Lock::kNum : Lock::kCaps;
         }
       },
       "not the start of the message"},
      {"library object kept after an interrupt", Seed("interrupt-start"),
       [](RunRecord& r) { r.devices.libraryAlive = true; }, "was not destroyed"},
      {"a stray change taken for success", Seed("stray-after-read"), [](RunRecord& r) { r.outcome.status = 0; },
       "status 0 after a stray lock change, expected 1"},
      {"a stray change reported as an interrupt", Seed("stray-symbol"),
       [](RunRecord& r) { r.console.err = kInterruptedMessage; }, "standard error after a stray lock change"},
      {"a lock changed during the clean-up taken as switched off", Seed("stray-during-clean-up"),
       [](RunRecord& r) { r.host.locks[1] = false; }, "Num Lock is off after an interrupt, expected on"},
      {"the person's change after the closing key-down undone", Seed("stray-after-closing"),
       [](RunRecord& r) { r.host.locks[0] = false; }, "Caps Lock, changed after the closing key-down"},
      {"a batch not applied reported as a stray change", Seed("not-applied"),
       [](RunRecord& r) { r.console.err = kDisturbedMessage; }, "standard error after a batch not applied"},
      {"a complete message left after an interrupt", Seed("interrupt-last-settle"), LeaveACompleteMessage,
       "the key device holds a complete 35-byte message after an interrupt"},
      {"a complete message left after a stray change", Seed("stray-scroll-symbol"), LeaveACompleteMessage,
       "the key device holds a complete 19-byte message after a stray lock change"},
      {"a complete message left after refused input", Seed("refused-key-up"), LeaveACompleteMessage,
       "the key device holds a complete 19-byte message after the host refused input"},
      {"status 0 with no complete message on the device", Input(kNoDevice, typical),
       [](RunRecord& r) {
         LeaveACompleteMessage(r);  // two more Scroll Lock changes: 79
         for (int k = 0; k < 2; ++k) {
           r.host.timeline.push_back({IndicatorEvent::Kind::kChange, 0, Lock::kScroll, k == 0});
           r.host.timeline.push_back({IndicatorEvent::Kind::kBatchEnd, 0, Lock::kCaps, false});
         }
       },
       "status 0, but the key device holds 0 complete bytes"},
      {"an interrupt during the closing key-down taken as a stop", Seed("interrupt-closing"),
       [](RunRecord& r) { r.outcome.status = 130; }, "ended with status 130 though nothing stopped the signal"},
  };
  for (const Case& c : cases) {
    const FuzzCase fuzzCase = Decode(c.input);
    RunRecord record(fuzzCase);
    ASSERT_EQ(Joined(CheckRun(fuzzCase, record)), "") << c.name << ": the unbroken run must hold";
    c.breakRun(record);
    const std::string violations = Joined(CheckRun(fuzzCase, record));
    EXPECT_NE(violations.find(c.expected), std::string::npos) << c.name << ":\n" << violations;
  }
}

}  // namespace
}  // namespace morvane
