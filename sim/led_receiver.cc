#include "sim/led_receiver.h"

#include <cstddef>

namespace morvane {
namespace {

constexpr size_t kSymbolsPerByte = 4;

// A Scroll Lock change whose batch the receiver has seen through.
struct Mark {
  LedSymbol symbol;
  bool allOff = false;       // all three indicators off after the batch
  size_t batchEndIndex = 0;  // index of the batch end in the timeline
};

}  // namespace

// One pass over the timeline keeps the receiver's whole state in one place.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
LedReception DecodeLedTimeline(std::span<const IndicatorEvent> timeline) {
  LedReception reception;
  bool levels[3] = {false, false, false};  // indexed by Lock
  bool turnedOn[3] = {false, false, false};
  bool scrollChanged = false;  // in the batch not yet through
  uint64_t scrollChangeMs = 0;
  std::vector<Mark> marks;
  size_t lastChangeIndex = 0;
  bool anyChangeAfterStart = false;

  auto closeBatch = [&](size_t index) {
    if (!reception.startSeen) {
      if (turnedOn[0] && turnedOn[1] && turnedOn[2] && levels[0] && levels[1] && levels[2]) {
        reception.startSeen = true;
        reception.startMs = timeline[index].timeMs;
        reception.startEndMs = reception.startMs;
      }
    } else if (scrollChanged) {
      Mark mark;
      mark.symbol = {scrollChangeMs, levels[static_cast<int>(Lock::kCaps)], levels[static_cast<int>(Lock::kNum)]};
      mark.allOff = !levels[0] && !levels[1] && !levels[2];
      mark.batchEndIndex = index;
      marks.push_back(mark);
    }
    scrollChanged = false;
    turnedOn[0] = turnedOn[1] = turnedOn[2] = false;
  };

  for (size_t i = 0; i < timeline.size(); ++i) {
    const IndicatorEvent& event = timeline[i];
    if (event.kind == IndicatorEvent::Kind::kBatchEnd) {
      closeBatch(i);
      continue;
    }
    const int lock = static_cast<int>(event.lock);
    levels[lock] = event.on;
    if (event.on) turnedOn[lock] = true;
    if (!reception.startSeen) continue;
    if (!anyChangeAfterStart) {
      anyChangeAfterStart = true;
      reception.startEndMs = event.timeMs;
    }
    lastChangeIndex = i;
    if (event.lock == Lock::kScroll) {
      // A second Scroll change before the batch is through would be a new
      // symbol without its own levels; the encoder never sends one, so the
      // later change simply wins.
      scrollChanged = true;
      scrollChangeMs = event.timeMs;
    }
  }
  // A timeline cut off inside a batch: take the levels as they stand.
  if (!timeline.empty() && timeline.back().kind != IndicatorEvent::Kind::kBatchEnd) closeBatch(timeline.size() - 1);

  if (!marks.empty() && marks.back().allOff && marks.back().batchEndIndex > lastChangeIndex) {
    reception.closingSeen = true;
    reception.closingMs = marks.back().symbol.timeMs;
    marks.pop_back();
  }

  reception.symbols.reserve(marks.size());
  for (const Mark& mark : marks) reception.symbols.push_back(mark.symbol);
  for (size_t first = 0; first + kSymbolsPerByte <= reception.symbols.size(); first += kSymbolsPerByte) {
    unsigned byte = 0;
    for (size_t k = 0; k < kSymbolsPerByte; ++k) {
      const LedSymbol& symbol = reception.symbols[first + k];
      byte = (byte << 2) | (symbol.caps ? 2u : 0u) | (symbol.num ? 1u : 0u);
    }
    reception.bytes.push_back(static_cast<uint8_t>(byte));
  }
  return reception;
}

}  // namespace morvane
