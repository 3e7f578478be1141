// Runs one fuzz case through the tool's driver against the simulated library
// and host, and checks what the run did against what the tool promises:
//
// - the status is 0 or 1, or the interrupt's status when the host stages an
//   interrupt, and the process is ended early only by the three early ends
//   (no argument, an illegal number, no entry), which touch no device and no
//   keyboard;
// - every slot of the key table past the entries given goes out at its
//   default, whatever value pairs were read into it;
// - on both roads the library object is made first and destroyed last,
//   whatever ended the run, an interrupt included;
// - on the direct road every library call comes in the tool's order: the
//   device search, reset, reads, report reads, SetLED and the two write
//   passes with their failure rules; every write goes to the chosen device's
//   key table, the bounce address, the repeat switch or the option flags,
//   with a value from 0 to 255 (never -1, the read request); nothing is
//   written after a failed contact-flag read; the status is 1 when a write
//   failed or nothing supported was found;
// - on the keyboard-LED road the host calls come in the signal's order with
//   its waits up to the point where the signal must stop
//   (fuzz/led_signal_plan.h), and Sleep only ever gets the fixed waits or
//   the step time, never a negative or huge value; the indicators, read the
//   way the key device reads them, always carry a first part of the message
//   built from the command line (up to a stray Scroll Lock change, which the
//   device takes for a symbol); with debug, standard output has the lines of
//   exactly the bytes the signal began; without a keyboard host no key is
//   pressed and the run fails with a message. Then, by how the signal ends:
//   - sent (nothing stopped it, or only an interrupt during or after the
//     closing key-down, a stray change before the lock was read or after
//     the closing key-down, a refused closing key-up): status 0, the
//     indicators carry exactly the message between those stray changes, and
//     the key device, counting Scroll Lock changes, holds exactly that
//     message; every lock ends off but for the person's changes after the
//     closing key-down, which stay;
//   - input refused: status 1 and its message, no host call after the
//     refused one; without stray changes the key device holds no complete
//     message, unless the host stopped right after the message's own symbol
//     that made Scroll Lock change 77 or 141 and left all three indicators
//     off (then it holds the message's own first 19 or 35 bytes);
//   - interrupted, disturbed by a stray change the tool could notice, or a
//     batch not applied: the interrupt's status or 1, and exactly that
//     message; after the signal's last call only the clean-up (the key-up of
//     a batch whose keys are down, GetKeyState of Scroll, Num and Caps Lock,
//     then before the start pattern one down, Sleep 2, up batch switching off
//     what they read on; after it up to three Scroll Lock presses held a step
//     each way, each leaving Caps or Num Lock on, and one such batch
//     switching off Num and Caps Lock), so no key-down of the message after
//     the point of detection; every lock ends as the read levels and the
//     applied clean-up batches leave it, with the stray changes after the
//     clean-up read that lock; when the host took the whole clean-up, no
//     batch of the signal went unapplied and no stray change came after the
//     clean-up read Scroll Lock, the key device holds no complete message;
// - the text on standard output and standard error is what the run owes,
//   and whatever the arguments hold, printable ASCII and line ends only (the
//   usage text's tab aside).
#ifndef MORVANE_FUZZ_RUN_CHECK_H_
#define MORVANE_FUZZ_RUN_CHECK_H_

#include <string>
#include <vector>

#include "app/driver.h"
#include "base/console.h"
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
