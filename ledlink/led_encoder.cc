#include "ledlink/led_encoder.h"

#include <array>

namespace morvane {
namespace {

// Fixed waits of the protocol, independent of the step time. The 100 ms after
// clearing gives the device a clear all-off before the start pattern; the
// closing step needs no hold because nothing follows it.
constexpr uint32_t kClearHoldMs = 20;
constexpr uint32_t kClearSettleMs = 100;
constexpr uint32_t kClosingHoldMs = 2;

// Up to three lock keys pressed together in one unbroken host batch.
struct KeyBatch {
  std::array<uint16_t, 3> keys{};
  unsigned count = 0;

  void Add(uint16_t key) { keys[count++] = key; }
};

// Injects the batch as key-down or key-up records in one call. False when the
// host took fewer records than it was given.
bool SendBatch(KeyboardHost& host, const KeyBatch& batch, bool keyUp) {
  std::array<KeyboardRecord, 3> records{};
  for (unsigned i = 0; i < batch.count; ++i) records[i] = KeyRecord(batch.keys[i], keyUp);
  const unsigned injected = host.SendInput(batch.count, records.data(), static_cast<int>(sizeof(KeyboardRecord)));
  return injected >= batch.count;
}

// Key-down, hold, key-up, then settle; a refused call ends the press at once.
bool PressBatch(KeyboardHost& host, const KeyBatch& batch, uint32_t holdMs, uint32_t settleMs) {
  if (!SendBatch(host, batch, false)) return false;
  host.Sleep(holdMs);
  if (!SendBatch(host, batch, true)) return false;
  host.Sleep(settleMs);
  return true;
}

}  // namespace

bool SendViaKeyboardLeds(const uint8_t* message, int length, int stepMs, int debug, KeyboardHost& host,
                         Console& console) {
  const uint32_t stepWaitMs = stepMs > 0 ? static_cast<uint32_t>(stepMs) : 0;

  KeyBatch clearing;
  for (const uint16_t key : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) {
    // A key held down (bit 15) counts as on too and gets a press of its own.
    if (host.GetKeyState(key) != 0) clearing.Add(key);
  }
  if (clearing.count > 0 && !PressBatch(host, clearing, kClearHoldMs, kClearSettleMs)) return false;

  KeyBatch start;
  start.Add(VK_CAPITAL);
  start.Add(VK_NUMLOCK);
  start.Add(VK_SCROLL);
  if (!PressBatch(host, start, stepWaitMs, stepWaitMs)) return false;
  int caps = 1;
  int num = 1;

  for (int position = 0; position < length; ++position) {
    const uint8_t byte = message[position];
    if (debug != 0) PrintOut(console, "%02d: %03d [%02x]\n", position, byte, byte);
    for (int shift = 6; shift >= 0; shift -= 2) {
      const int capsBit = (byte >> (shift + 1)) & 1;
      const int numBit = (byte >> shift) & 1;
      // Scroll Lock leads every symbol: its change is the device's only mark
      // of a new symbol, even when the levels repeat.
      KeyBatch symbol;
      symbol.Add(VK_SCROLL);
      if (capsBit != caps) {
        symbol.Add(VK_CAPITAL);
        caps = capsBit;
      }
      if (numBit != num) {
        symbol.Add(VK_NUMLOCK);
        num = numBit;
      }
      if (!PressBatch(host, symbol, stepWaitMs, stepWaitMs)) return false;
    }
  }

  KeyBatch closing;
  closing.Add(VK_SCROLL);
  if (num != 0) closing.Add(VK_NUMLOCK);
  if (caps != 0) closing.Add(VK_CAPITAL);
  if (!SendBatch(host, closing, false)) return false;
  host.Sleep(kClosingHoldMs);
  return SendBatch(host, closing, true);
}

}  // namespace morvane
