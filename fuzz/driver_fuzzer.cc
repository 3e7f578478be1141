// libFuzzer entry: decodes the input into a command line, simulated devices
// with faults and a simulated keyboard host (format in fuzz/fuzz_case.h),
// runs the whole tool in-process and aborts when the run broke a promise
// (fuzz/run_check.h). Crashes, memory errors, undefined behaviour and
// exceptions leaving the driver are findings too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_case.h"
#include "fuzz/run_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const morvane::FuzzCase fuzzCase = morvane::DecodeFuzzCase(data, size);
  const morvane::RunRecord record(fuzzCase);
  const std::vector<std::string> violations = morvane::CheckRun(fuzzCase, record);
  if (violations.empty()) return 0;

  std::fprintf(stderr, "%s", morvane::DescribeFuzzCase(fuzzCase).c_str());
  for (const std::string& violation : violations) std::fprintf(stderr, "violation: %s\n", violation.c_str());
  // The first calls are the telling ones; a whole LED signal is 1600 lines.
  constexpr size_t kShownCalls = 200;
  const std::vector<std::string>& lines = record.log.lines();
  for (size_t i = 0; i < lines.size() && i < kShownCalls; ++i) std::fprintf(stderr, "  %s\n", lines[i].c_str());
  if (lines.size() > kShownCalls) std::fprintf(stderr, "  ... %zu calls in all\n", lines.size());
  std::fprintf(stderr, "stdout: \"%s\"\nstderr: \"%s\"\n", record.console.out.c_str(), record.console.err.c_str());
  std::abort();
}
