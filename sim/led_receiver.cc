#include "sim/led_receiver.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <utility>

#include "ledlink/led_message.h"

namespace morvane {
namespace {

constexpr size_t kSymbolsPerByte = 4;

struct Change {
  uint64_t timeUs = 0;
  Lock lock = Lock::kCaps;
  bool on = false;
};

// The changes that came together, and the levels once they were through.
struct Batch {
  std::vector<Change> changes;  // never empty
  LockLevels after;

  uint64_t firstUs() const { return changes.front().timeUs; }
  uint64_t lastUs() const { return changes.back().timeUs; }
};

std::vector<Batch> SplitIntoBatches(std::span<const IndicatorEvent> timeline, const LockLevels& before) {
  std::vector<Batch> batches;
  LockLevels levels = before;
  Batch open;
  auto close = [&] {
    if (open.changes.empty()) return;
    open.after = levels;
    batches.push_back(std::move(open));
    open = Batch{};
  };
  for (const IndicatorEvent& event : timeline) {
    if (event.kind == IndicatorEvent::Kind::kBatchEnd) {
      close();
    } else if (LevelOf(levels, event.lock) != event.on) {
      SetLevel(levels, event.lock, event.on);
      open.changes.push_back({event.timeUs, event.lock, event.on});
    }
  }
  close();
  return batches;
}

bool IsStartPattern(const Batch& batch) {
  LockLevels turnedOn;
  for (const Change& change : batch.changes) {
    if (change.on) SetLevel(turnedOn, change.lock, true);
  }
  const LockLevels all{true, true, true};
  return turnedOn == all && batch.after == all;
}

std::optional<uint64_t> ScrollChangeUs(const Batch& batch) {
  for (const Change& change : batch.changes) {
    if (change.lock == Lock::kScroll) return change.timeUs;
  }
  return std::nullopt;
}

// "1100 ms", "1100.250 ms"
std::string TimeText(uint64_t timeUs) {
  char text[48];
  if (timeUs % 1000 == 0) {
    std::snprintf(text, sizeof text, "%" PRIu64 " ms", timeUs / 1000);
  } else {
    // Three padded digits keep the fraction right: 1100005 gives 1100.005 ms, not 1100.5 ms.
    std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64 " ms", timeUs / 1000, timeUs % 1000);
  }
  return text;
}

// Why a batch after the start pattern breaks the signal's rules; empty when
// it keeps them.
std::string BatchFault(const Batch& batch) {
  int counts[3] = {0, 0, 0};  // indexed by Lock
  for (const Change& change : batch.changes) ++counts[IndexOf(change.lock)];
  auto at = [&batch] { return " at " + TimeText(batch.firstUs()); };
  if (counts[IndexOf(Lock::kScroll)] == 0) {
    return std::string(LockName(batch.changes.front().lock)) + " changed" + at() + " without a Scroll Lock change";
  }
  if (batch.changes.front().lock != Lock::kScroll) return "a batch" + at() + " not led by its Scroll Lock change";
  for (const Lock lock : kAllLocks) {
    if (counts[IndexOf(lock)] > 1) return std::string(LockName(lock)) + " changed twice in the batch" + at();
  }
  return "";
}

class Reception {
 public:
  explicit Reception(LedReception& reception) : r_(reception) {}

  void Disturb(const std::string& why) {
    // The first cause reported wins; later ones are dropped.
    if (r_.disturbed) return;
    r_.disturbed = true;
    r_.disturbance = why;
  }

  // Before the start pattern the indicators may only go off.
  void Clearing(std::span<const Batch> batches) {
    for (const Batch& batch : batches) {
      for (const Change& change : batch.changes) {
        if (change.on)
          Disturb(std::string(LockName(change.lock)) + " went on at " + TimeText(change.timeUs) +
                  " outside the start pattern");
      }
    }
  }

  // The start pattern at batches[start], then the data and the closing step.
  void Signal(std::span<const Batch> batches, size_t start) {
    r_.startSeen = true;
    r_.startUs = batches[start].lastUs();
    // With no batch after the start pattern, its end equals its start and the hold comes out as
    // zero.
    r_.startEndUs = start + 1 < batches.size() ? batches[start + 1].firstUs() : r_.startUs;
    if (start > 0) {
      r_.cleared = true;
      r_.clearHoldUs = batches[start].firstUs() - batches[start - 1].lastUs();
    }
    size_t closing = batches.size();
    // The search takes the last Scroll Lock change, not the first batch that is all off: a data
    // symbol with Caps and Num Lock off can leave all three off as well.
    for (size_t k = start + 1; k < batches.size(); ++k) {
      if (ScrollChangeUs(batches[k])) closing = k;
    }
    if (closing < batches.size() && !AnyOn(batches[closing].after)) {
      r_.closingSeen = true;
      r_.closingUs = *ScrollChangeUs(batches[closing]);
    } else {
      // Past the end, closing matches no k below, so the last Scroll Lock batch is read as data
      // too.
      closing = batches.size();
    }
    for (size_t k = start + 1; k < batches.size(); ++k) {
      for (const Change& change : batches[k].changes) {
        // Counts single changes, the closing one included, so a batch with two of them adds 2 here
        // but at most one symbol.
        if (change.lock == Lock::kScroll) ++r_.scrollChanges;
      }
    }
    for (size_t k = start + 1; k < batches.size(); ++k) {
      const Batch& batch = batches[k];
      if (k > closing) {
        Disturb(std::string(LockName(batch.changes.front().lock)) + " changed at " + TimeText(batch.firstUs()) +
                " after the closing step");
        continue;
      }
      const std::string fault = BatchFault(batch);
      if (!fault.empty()) Disturb(fault);
      const std::optional<uint64_t> scrollUs = ScrollChangeUs(batch);
      // A faulty batch still yields a symbol as long as it has a Scroll Lock change, so decoding
      // goes on after a disturbance.
      if (k == closing || !scrollUs) continue;
      LedSymbol symbol;
      symbol.timeUs = *scrollUs;
      // Measured from the batch's last change, when its levels were final, to the next batch's
      // first; 0 when nothing follows.
      symbol.holdUs = k + 1 < batches.size() ? batches[k + 1].firstUs() - batch.lastUs() : 0;
      symbol.caps = batch.after.caps;
      symbol.num = batch.after.num;
      r_.symbols.push_back(symbol);
    }
  }

  void Bytes() {
    // The first symbol lands in the top two bits: caps, none, both, num gives 10 00 11 01, or
    // 0x8d. One to three left-over symbols form no byte and keep complete false.
    for (size_t first = 0; first + kSymbolsPerByte <= r_.symbols.size(); first += kSymbolsPerByte) {
      unsigned byte = 0;
      for (size_t k = 0; k < kSymbolsPerByte; ++k) {
        const LedSymbol& symbol = r_.symbols[first + k];
        byte = (byte << 2) | (symbol.caps ? 2u : 0u) | (symbol.num ? 1u : 0u);
      }
      r_.bytes.push_back(static_cast<uint8_t>(byte));
    }
    bool formLength = false;
    for (const int length : kLedMessageLengths)
      formLength = formLength || r_.bytes.size() == static_cast<size_t>(length);
    // disturbed plays no part here, so a reception can be both complete and disturbed.
    r_.complete = r_.startSeen && r_.closingSeen && r_.symbols.size() % kSymbolsPerByte == 0 && formLength;
  }

  void End() {
    for (const Lock lock : kAllLocks) {
      if (LevelOf(r_.end, lock)) Disturb(std::string(LockName(lock)) + " left on at the end");
    }
  }

 private:
  LedReception& r_;
};

}  // namespace

int HeldMessageLength(const LedReception& reception) {
  // Goes by the count of Scroll Lock changes rather than the decoded bytes, and gives 0 without a
  // start pattern or with an indicator still on.
  if (!reception.startSeen || AnyOn(reception.end)) return 0;
  return MessageLengthOfScrollChanges(reception.scrollChanges);
}

LedReception DecodeLedTimeline(std::span<const IndicatorEvent> timeline, const LockLevels& before) {
  LedReception result;
  const std::vector<Batch> batches = SplitIntoBatches(timeline, before);
  result.end = batches.empty() ? before : batches.back().after;
  size_t start = 0;
  while (start < batches.size() && !IsStartPattern(batches[start])) ++start;
  Reception reception(result);
  reception.Clearing(std::span(batches).first(start));
  if (start < batches.size()) reception.Signal(batches, start);
  reception.Bytes();
  reception.End();
  return result;
}

}  // namespace morvane
