#include "ledlink/led_message.h"
namespace morvane {
LedMessage BuildLedMessage(const KeyConfig&) { return {}; }  // TODO
}
