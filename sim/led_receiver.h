// The key device's side of the keyboard-LED road: reads an indicator timeline
// (sim/indicator_timeline.h) the way the device watches its Caps Lock, Num
// Lock and Scroll Lock indicators, and recovers the message bytes. Used by the
// simulator's summary, the tests, the fuzzer and the real-host fixtures.
//
// The signal as the indicators show it: before the start pattern the
// indicators only go off (clearing); the start pattern turns all three on in
// one batch; every data symbol is one batch led by a Scroll Lock change, with
// Caps Lock (high bit) and Num Lock (low bit) at the levels of a bit pair,
// four symbols per byte, most significant pair first; the closing step is a
// last Scroll Lock change that leaves all three off.
#ifndef MORVANE_SIM_LED_RECEIVER_H_
#define MORVANE_SIM_LED_RECEIVER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/indicator_timeline.h"

namespace morvane {

// One data symbol as the device saw it.
struct LedSymbol {
  uint64_t timeUs = 0;  // time of its Scroll Lock change
  // How long its levels stood: from the last change of its batch to the
  // first change after it; 0 when nothing followed.
  uint64_t holdUs = 0;
  bool caps = false;  // the high bit of the pair
  bool num = false;   // the low bit of the pair
};

struct LedReception {
  // Some change came before the start pattern.
  bool cleared = false;
  // How long all three stood off before the start pattern: from the last
  // change before it to its first change; 0 when not cleared.
  uint64_t clearHoldUs = 0;

  // A batch in which each of the three indicators went on and after which
  // all three were on. The first such batch is the start pattern.
  bool startSeen = false;
  uint64_t startUs = 0;  // its last change
  // The first change after the start pattern (the first symbol, or the
  // closing step of an empty message); equals startUs when nothing followed.
  uint64_t startEndUs = 0;

  // Every batch after the start pattern that has a Scroll Lock change, but
  // the closing step, in order.
  std::vector<LedSymbol> symbols;
  // Whole bytes, four symbols each. Symbols past the last whole byte are left
  // out.
  std::vector<uint8_t> bytes;

  // The last batch with a Scroll Lock change after the start pattern left
  // all three indicators off: the closing step. A signal cut short right
  // after a symbol that leaves all three off cannot be told from one.
  bool closingSeen = false;
  uint64_t closingUs = 0;  // time of its Scroll Lock change

  // The message arrived whole in its shape: start pattern, a whole number of
  // bytes that is one of the message's lengths (19, 35 or 101), closing step.
  // Says nothing about disturbance; a clean reception is complete and not
  // disturbed.
  bool complete = false;

  // Some change broke the signal's rules:
  // - before the start pattern, an indicator went on outside it;
  // - after it, a batch with a Caps Lock or Num Lock change but no Scroll
  //   Lock change, or not led by its Scroll Lock change, or changing one lock
  //   more than once;
  // - any change after the closing step;
  // - an indicator on at the end of the timeline.
  bool disturbed = false;
  // The first of those, in words with its time; empty when not disturbed.
  std::string disturbance;

  LockLevels end;  // the levels after the last change

  // Scroll Lock changes after the start pattern, whoever made them and
  // whatever rule they broke: what the key device counts.
  int scrollChanges = 0;
};

// The length of the complete message the key device holds after the
// timeline, by its own rule: after the start pattern it counts Scroll Lock
// changes, and when the indicators then stay all off, 4 x L + 1 changes (77,
// 141 or 405) are a complete message of L bytes (19, 35 or 101), whatever
// else changed in between. 0 when it holds none.
int HeldMessageLength(const LedReception& reception);

// Decodes a whole timeline, from the source's first event to its last, given
// the levels before it. A timeline that ends inside a batch ends that batch.
// An event that repeats a lock's level changes nothing and is ignored; empty
// batches (a key-up call) are ignored.
LedReception DecodeLedTimeline(std::span<const IndicatorEvent> timeline, const LockLevels& before = {});

}  // namespace morvane

#endif  // MORVANE_SIM_LED_RECEIVER_H_
