// The key device's side of the keyboard-LED road: reads the indicator
// timeline of a simulated host the way the device watches its Caps Lock, Num
// Lock and Scroll Lock indicators, and recovers the message bytes. Used by the
// tests, the fuzzer and the simulator's display.
#ifndef MORVANE_SIM_LED_RECEIVER_H_
#define MORVANE_SIM_LED_RECEIVER_H_

#include <cstdint>
#include <span>
#include <vector>

#include "sim/simulated_host.h"

namespace morvane {

// One data symbol as the device saw it: the Scroll Lock change that marked
// it and the Caps/Num levels once its batch was through.
struct LedSymbol {
  uint64_t timeMs = 0;  // time of the Scroll Lock change
  bool caps = false;    // the high bit of the pair
  bool num = false;     // the low bit of the pair
};

struct LedReception {
  // All three indicators went on together in one batch.
  bool startSeen = false;
  uint64_t startMs = 0;
  // The start pattern holds until the next change: the first symbol, or the
  // closing step of an empty message. Equals startMs when nothing followed.
  uint64_t startEndMs = 0;
  // Every Scroll Lock change after the start but the closing one, in order.
  std::vector<LedSymbol> symbols;
  // Whole bytes, four symbols each, most significant pair first. Symbols
  // past the last whole byte are left out.
  std::vector<uint8_t> bytes;
  // The last Scroll Lock change left all three indicators off and nothing
  // changed after it.
  bool closingSeen = false;
  uint64_t closingMs = 0;
};

// Decodes a whole timeline, from the host's first event to its last. Events
// before the start pattern (clearing the indicators) are ignored. Without a
// closing step every Scroll Lock change after the start counts as a symbol.
// A signal cut short right after a symbol that leaves all three indicators
// off cannot be told from a closing step; it reads as one.
LedReception DecodeLedTimeline(std::span<const IndicatorEvent> timeline);

}  // namespace morvane

#endif  // MORVANE_SIM_LED_RECEIVER_H_
