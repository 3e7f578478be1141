// Signals a byte message through the host's Caps Lock, Num Lock and Scroll
// Lock states, two bits per step, which the host shows on every attached
// keyboard's indicators and so on the key device.
#ifndef MORVANE_LEDLINK_LED_ENCODER_H_
#define MORVANE_LEDLINK_LED_ENCODER_H_

#include <cstdint>

#include "base/console.h"
#include "ledlink/keyboard_host.h"
#include "ledlink/signal_progress.h"
#include "ledlink/stop_request.h"

namespace morvane {

// How a signal ended.
enum class SignalEnd {
  // The whole message is out: the closing batch's key-down was injected and
  // the host did not report it unapplied (whatever became of its key-up).
  kSent,
  // The host injected fewer records than it was given. Nothing more was
  // sent: a host that refuses input would refuse the clean-up too.
  kRefused,
  // The stop request was raised before the closing batch's key-down.
  kInterrupted,
  // The host saw a lock change that the signal did not make.
  kDisturbed,
  // The host saw a lock key pressed.
  kLockKeyPressed,
  // The host accepted a batch without applying it (the closing batch
  // included: the host is asked once more after its hold).
  kNotApplied,
  // A keyboard went away during the signal, the closing step included
  // (the key device may be the one gone).
  kKeyboardGone,
  // A keyboard was found asleep during the signal (the closing batch
  // included, as with kNotApplied).
  kKeyboardAsleep,
};

// Who watches a signal; either may be null.
struct SignalWatchers {
  // Checked before every key-down batch and after every host call.
  const StopRequest* stop = nullptr;
  // Told before the first key-down, after every wait of the signal and at
  // the end. While someone watches, no single wait of the signal is longer
  // than kProgressIntervalMs: a longer one is split (the hosts count waits
  // from deadlines, so the signal keeps its timing). The clean-up's holds
  // are neither told nor split.
  SignalProgress* progress = nullptr;
};

// How long a signal of length bytes at stepMs (a negative step counts as 0)
// waits in all, without the clearing press that a lock on before it adds.
uint64_t SignalDurationMs(int length, int stepMs);

// Sends length bytes of message with the given step time (a negative step
// counts as 0). With debug non-zero prints "%02d: %03d [%02x]\n" before each
// byte's first symbol. Blocks until the signal is out or has ended early.
//
// Ending early for an interrupt, a disturbance, a batch not applied or a
// keyboard gone or asleep (but for a keyboard gone during the closing step,
// which the keyboards left took whole), it cleans up before it returns, so that every lock ends off
// and the key device holds no complete message. The device counts the
// Scroll Lock changes after the start pattern, whoever makes them, and once
// the indicators stay all off takes 77, 141 or 405 of them for a complete
// message. So:
// - a batch whose keys are down gets its key-up;
// - before the start pattern's key-down went out, every lock GetKeyState
//   reports on is switched off in one batch (Scroll, Num, Caps);
// - after it, the count is its own Scroll Lock changes plus the stray ones
//   the host reports, one more when that disagrees with the Scroll Lock state
//   (on exactly while the count is even). Scroll Lock presses follow until
//   the count is odd (Scroll Lock off) and none of those three: one when
//   Scroll Lock is on, two more when the count would land on one of them.
//   Each press leaves Caps Lock or Num Lock on (Num Lock goes down with it
//   when neither is) and is held like a symbol: key-down, a step, key-up, a
//   step. The last batch switches Caps Lock and Num Lock off without
//   touching Scroll Lock: key-down, 2 ms, key-up.
// Its waits are the host's Hold, which no stop request cuts short, and a
// second stop request during the clean-up changes nothing.
SignalEnd SendViaKeyboardLeds(const uint8_t* message, int length, int stepMs, int debug, KeyboardHost& host,
                              Console& console, const SignalWatchers& watchers = {});

}  // namespace morvane

#endif  // MORVANE_LEDLINK_LED_ENCODER_H_
