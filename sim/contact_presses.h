// What a simulated key device sends when its contacts are pressed: the key
// events of each contact, from the configuration the device holds after a
// run (the message it decoded from the indicators).
//
// How the simulated device sends a contact: a repeating contact holds its
// press entry's report while closed (the keys come again at the keyboard
// rate) and sends its release entry's report when it opens; any other
// contact taps each report: the press entry's when it closes, the release
// entry's when it opens. A report of nothing sends no key.
#ifndef MORVANE_SIM_CONTACT_PRESSES_H_
#define MORVANE_SIM_CONTACT_PRESSES_H_

#include <string>
#include <vector>

#include "base/key_config.h"
#include "keycheck/key_event.h"
#include "sim/simulated_host.h"

namespace morvane {

// The keyboard the simulated key device is.
inline constexpr const char* kSimulatedKeyboard = "morvane-sim key device";

// The entries and repeat bits the key device of the keyboard-LED road
// holds after a run: those of the complete message it decoded from the
// indicators; nothing (its old, empty configuration) when it holds none.
KeyConfig HeldConfiguration(const SimulatedHostState& host);

// The key events of pressing contacts in turn, one every 2 s, each held
// 1.2 s, from device.
std::vector<KeyEvent> PressContacts(const KeyConfig& device, const std::vector<int>& contacts);

}  // namespace morvane

#endif  // MORVANE_SIM_CONTACT_PRESSES_H_
