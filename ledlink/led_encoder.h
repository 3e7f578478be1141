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
  // the host did not report it unapplied.
  kSent,
  // The host injected fewer records than it was given. Nothing more was
  // sent: a host that refuses input would refuse the clean-up too.
  kRefused,
  // The stop request was raised before the closing batch's key-down.
  kInterrupted,
  // The host saw a lock change that the signal did not make.
  kDisturbed,
  // The host accepted a batch without applying it (the closing batch
  // included: the host is asked once more after its hold).
  kNotApplied,
  // A keyboard went away during the signal.
  kKeyboardGone,
};

// Who watches a signal; either may be null.
struct SignalWatchers {
  // Checked before every key-down batch and after every host call.
  const StopRequest* stop = nullptr;
  // Told before the first key-down, after every wait and at the end. While
  // someone watches, no single wait is longer than kProgressIntervalMs: a
  // longer one is split (the hosts count waits from deadlines, so the signal
  // keeps its timing).
  SignalProgress* progress = nullptr;
};

// Sends length bytes of message with the given step time (a negative step
// counts as 0). With debug non-zero prints "%02d: %03d [%02x]\n" before each
// byte's first symbol. Blocks until the signal is out or has ended early.
//
// Ending early for an interrupt, a disturbance, a batch not applied or a
// keyboard gone, it
// cleans up before it returns: a batch whose keys are down gets its key-up,
// then every lock GetKeyState reports on is switched off in one batch
// (Scroll, Num, Caps, as the closing step orders them). A second stop
// request during the clean-up changes nothing.
SignalEnd SendViaKeyboardLeds(const uint8_t* message, int length, int stepMs, int debug, KeyboardHost& host,
                              Console& console, const SignalWatchers& watchers = {});

}  // namespace morvane

#endif  // MORVANE_LEDLINK_LED_ENCODER_H_
