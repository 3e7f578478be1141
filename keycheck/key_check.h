// morvane check [PAIRS]: listens to the keyboards through a key source and
// shows, one line per contact, what the key device sent when the contact
// closed and opened and whether its key repeated; given pairs, it asks for
// the contacts in order and says for each whether it sends what they ask.
// It changes no light.
#ifndef MORVANE_KEYCHECK_KEY_CHECK_H_
#define MORVANE_KEYCHECK_KEY_CHECK_H_

#include <cstdint>

#include "base/console.h"
#include "base/key_config.h"
#include "keycheck/key_source.h"
#include "ledlink/stop_request.h"

namespace morvane {

// How long the check waits for a key before it ends.
inline constexpr uint32_t kKeyCheckIdleMs = 60'000;

// How long after a contact's keys went up its release entry's keys may
// still come as a stroke of their own (a device that taps each report).
inline constexpr uint32_t kOpeningWaitMs = 5'000;

struct KeyCheckSettings {
  // The pairs to check against; null: show what each contact sends until
  // Ctrl+C (or idleMs without a key).
  const KeyConfig* pairs = nullptr;
  uint32_t idleMs = kKeyCheckIdleMs;
};

// Runs the check on console's standard output. Returns the run's status:
// 0 when every contact of the pairs sent what they ask (without pairs:
// when a key came), 1 when one differed, no key came within idleMs or the
// source closed, the stop's status when stop was raised.
int RunKeyCheck(const KeyCheckSettings& settings, KeySource& source, const StopRequest& stop, Console& console);

}  // namespace morvane

#endif  // MORVANE_KEYCHECK_KEY_CHECK_H_
