#include "fuzz/run_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_case.h"

namespace morvane {
namespace {

// A fuzz input: header bytes, then the arguments joined by zero bytes.
std::string Input(std::string_view header, const std::vector<std::string>& arguments) {
  std::string input(header);
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) input.push_back('\0');
    input += arguments[i];
  }
  return input;
}

FuzzCase Decode(const std::string& bytes) {
  const std::vector<uint8_t> data(bytes.begin(), bytes.end());
  return DecodeFuzzCase(data.data(), data.size());
}

std::string Joined(const std::vector<std::string>& violations) {
  std::string text;
  for (const std::string& violation : violations) text += violation + "\n";
  return text;
}

// Every seed must hold on every build, whatever compiler: a fault the fuzzer
// once found stays found.
TEST(RunCheckTest, SeedCorpusKeepsEveryPromise) {
  int seeds = 0;
  for (const auto& file : std::filesystem::directory_iterator(MORVANE_FUZZ_CORPUS)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const FuzzCase fuzzCase = Decode(bytes);
    const RunRecord record(fuzzCase);
    EXPECT_EQ(Joined(CheckRun(fuzzCase, record)), "") << file.path() << "\n" << DescribeFuzzCase(fuzzCase);
    ++seeds;
  }
  EXPECT_GE(seeds, 30);
}

// Header of one 0x41 device, version 7, one contact, no fault.
constexpr std::string_view kOneDevice(
    "\x01\x00\x00\x00\x00\x00"
    "\x00\x07\x00\x00",
    10);
constexpr std::string_view kNoDevice("\x00\x00\x00\x00\x00\x00", 6);
// One 0x41 device, version 5, whose contact-flag read fails.
constexpr std::string_view kFlagsUnreadable(
    "\x01\x00\x00\x00\x00\x01"
    "\x00\x05\x02\x00"
    "\x03",
    11);

void RebuildLog(RunRecord& record, const std::function<void(std::vector<std::string>&)>& change) {
  std::vector<std::string> lines = record.log.lines();
  change(lines);
  record.log = CallLog();
  for (std::string& line : lines) record.log.Add(std::move(line));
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
      {"write after a failed contact-flag read", Input(kFlagsUnreadable, typical),
       [](RunRecord& r) {
         RebuildLog(r,
                    [](std::vector<std::string>& lines) { lines.insert(lines.end() - 1, "AccessEEPROM 0 24 2 -> 0"); });
       },
       "expected the end of the run"},
      {"early end that goes on", Input(kNoDevice, {"morvane", "20", "b"}),
       [](RunRecord& r) { r.outcome.endProcessNow = false; }, "did not end the process"},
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
  };
  for (const Case& c : cases) {
    const FuzzCase fuzzCase = Decode(c.input);
    RunRecord record(fuzzCase);
    ASSERT_EQ(Joined(CheckRun(fuzzCase, record)), "") << c.name << ": the unbroken run must hold";
    c.breakRun(record);
    EXPECT_NE(Joined(CheckRun(fuzzCase, record)).find(c.expected), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace morvane
