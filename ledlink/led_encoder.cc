#include "ledlink/led_encoder.h"
namespace morvane {
bool SendViaKeyboardLeds(const uint8_t*, int, int, int, KeyboardHost&, Console&) { return false; }  // TODO
}
