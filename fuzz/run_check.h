// Runs one fuzz case through the tool's driver against the simulated library
// and host, and checks what the run did against what the tool promises:
//
// - the status is 0 or 1, and the process is ended early only by the three
//   early ends (no argument, an illegal number, no entry), which touch no
//   device and no keyboard;
// - every slot of the key table past the entries given goes out at its
//   default, whatever value pairs were read into it;
// - on the direct road every library call comes in the tool's order: the
//   device search, reset, reads, report reads, SetLED and the two write
//   passes with their failure rules; every write goes to the chosen device's
//   key table, the bounce address, the repeat switch or the option flags,
//   with a value from 0 to 255 (never -1, the read request); nothing is
//   written after a failed contact-flag read; the status is 1 when a write
//   failed or nothing supported was found;
// - on the keyboard-LED road the indicators, read the way the key device
//   reads them, carry exactly the message built from the command line (or a
//   first part of it when the host refused input, which ends the run with
//   status 1), all three locks end off, and Sleep only ever gets the fixed
//   waits or the step time, never a negative or huge value; without a
//   keyboard host no key is pressed and the run fails with a message;
// - the text on standard output and standard error is what the run owes.
#ifndef MORVANE_FUZZ_RUN_CHECK_H_
#define MORVANE_FUZZ_RUN_CHECK_H_

#include <string>
#include <vector>

#include "app/console.h"
#include "app/driver.h"
#include "fuzz/fuzz_case.h"
#include "sim/call_log.h"
#include "sim/simulated_host.h"
#include "sim/simulated_varnel.h"

namespace morvane {

// What one run left behind. The undestroyed library object of an early end
// refers to devices and log, so a record stays where it was made.
struct RunRecord {
  explicit RunRecord(const FuzzCase& fuzzCase);
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;
  ~RunRecord() = default;

  SimulatedDeviceSet devices;
  SimulatedHostState host;
  CallLog log;
  CapturingConsole console;
  DriverOutcome outcome;  // last: destroyed before what it refers to
};

// Returns one message per broken promise; empty when the run kept them all.
std::vector<std::string> CheckRun(const FuzzCase& fuzzCase, const RunRecord& record);

}  // namespace morvane

#endif  // MORVANE_FUZZ_RUN_CHECK_H_
