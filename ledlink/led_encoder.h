// Signals a byte message through the host's Caps Lock, Num Lock and Scroll
// Lock states, two bits per step, which the host shows on every attached
// keyboard's indicators and so on the key device.
#ifndef MORVANE_LEDLINK_LED_ENCODER_H_
#define MORVANE_LEDLINK_LED_ENCODER_H_

#include <cstdint>

#include "app/console.h"
#include "ledlink/keyboard_host.h"

namespace morvane {

// Sends length bytes of message with the given step time (a negative step
// counts as 0). With debug non-zero prints "%02d: %03d [%02x]\n" before each
// byte's first symbol. Blocks until the signal is out. Returns false, at once
// and without any further host call, when the host injected fewer records
// than it was given.
bool SendViaKeyboardLeds(const uint8_t* message, int length, int stepMs, int debug, KeyboardHost& host,
                         Console& console);

}  // namespace morvane

#endif  // MORVANE_LEDLINK_LED_ENCODER_H_
