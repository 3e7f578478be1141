#include "ledlink/led_encoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "ledlink/led_message.h"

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

bool HasScroll(const KeyBatch& batch) {
  return std::find(batch.keys.begin(), batch.keys.begin() + batch.count, uint16_t{kVkScroll}) !=
         batch.keys.begin() + batch.count;
}

// Injects the batch as key-down or key-up records in one call. False when the
// host took fewer records than it was given.
bool SendBatch(KeyboardHost& host, const KeyBatch& batch, bool keyUp) {
  std::array<KeyboardRecord, 3> records{};
  for (unsigned i = 0; i < batch.count; ++i) records[i] = KeyRecord(batch.keys[i], keyUp);
  const unsigned injected = host.SendInput(batch.count, records.data(), static_cast<int>(sizeof(KeyboardRecord)));
  return injected >= batch.count;
}

// One signal in progress: every host call goes through here, so that the
// stop request, the host's disturbance report and the progress display are
// looked at in the same places whatever the phase. Each step returns false
// when the signal must end; end() then says why.
class Signal {
 public:
  Signal(KeyboardHost& host, const SignalWatchers& watchers) : host_(host), watchers_(watchers) {}

  SignalEnd end() const { return end_; }

  bool Query(uint16_t key, bool& on) {
    on = host_.GetKeyState(key) != 0;
    return !StopRequested();
  }

  void Begin(const LockLevels& before, int length, uint64_t expectedMs) {
    leftMs_ = expectedMs;
    if (watchers_.progress == nullptr) return;
    watchers_.progress->LocksBefore(before);
    watchers_.progress->Begin(length, expectedMs);
  }

  // The start pattern's press: from its key-down on the key device counts
  // Scroll Lock changes.
  bool Start(const KeyBatch& batch, uint32_t stepMs) {
    strayScrollAtStart_ = host_.StrayScrollChanges();
    startPending_ = true;
    return Press(batch, stepMs, stepMs);
  }

  // Key-down, hold, key-up, then settle.
  bool Press(const KeyBatch& batch, uint32_t holdMs, uint32_t settleMs) {
    return Down(batch) && Wait(holdMs) && Up(batch) && Wait(settleMs);
  }

  // The closing step: once its key-down is out the message is complete, and
  // nothing stops it any more, unless the host did not apply it or a
  // keyboard slept through it: then the device never sees the message end. A stray change now comes after a
  // complete message and is the person's own, and so is a key-up the host
  // refuses: the device holds the message all the same. A keyboard that
  // went away meanwhile may be the key device, which then never saw the
  // message end: the signal did not get through, though the keyboards left
  // took the closing batch whole and need no clean-up.
  bool Close(const KeyBatch& batch) {
    if (!Inject(batch)) return false;
    closed_ = true;
    host_.Sleep(kClosingHoldMs);
    const Disturbance after = host_.CheckDisturbance();
    if (after == Disturbance::kNotApplied || after == Disturbance::kKeyboardAsleep) {
      end_ = after == Disturbance::kNotApplied ? SignalEnd::kNotApplied : SignalEnd::kKeyboardAsleep;
      return false;
    }
    pendingUp_.reset();
    SendBatch(host_, batch, true);
    if (after == Disturbance::kKeyboardGone) {
      end_ = SignalEnd::kKeyboardGone;
      goneAtClose_ = true;
      return false;
    }
    return true;
  }

  // Whether the signal ended for a keyboard gone during the closing step,
  // after the keyboards left took it whole.
  bool GoneAtClose() const { return goneAtClose_; }

  void ByteSent() {
    ++bytesSent_;
    if (watchers_.progress != nullptr) watchers_.progress->Advance(bytesSent_, leftMs_);
  }

  void End() const {
    if (watchers_.progress != nullptr) watchers_.progress->End();
  }

  // After an interrupt, a disturbance, a batch not applied or a keyboard
  // gone or asleep: leaves every lock off and the key device without a complete
  // message. No stop request cuts it short.
  void CleanUp(uint32_t stepMs) {
    // What the host knows of the Scroll Lock changes the device counted, as
    // of the end: the clean-up's own records would blur it (a host that
    // sees a later record of ours takes the earlier ones as applied).
    const int strayScroll = host_.StrayScrollChanges() - strayScrollAtStart_;
    const int unappliedScroll = host_.UnappliedScrollChanges();
    if (pendingUp_) SendBatch(host_, *pendingUp_, true);
    pendingUp_.reset();
    const bool scroll = IsOn(kVkScroll);
    bool num = IsOn(kVkNumLock);
    bool caps = IsOn(kVkCapital);
    if (!startSent_) {
      // The device counts nothing yet: off with whatever is on.
      KeyBatch off;
      if (scroll) off.Add(kVkScroll);
      if (num) off.Add(kVkNumLock);
      if (caps) off.Add(kVkCapital);
      TellStopping(off.count > 0 ? kClosingHoldMs : 0);
      Release(off);
      return;
    }
    // Scroll Lock is on after the start pattern, so the device's count is
    // even exactly while Scroll Lock is on; a count that disagrees missed a
    // change the host could not see.
    int count = ownScrollChanges_ + strayScroll - unappliedScroll;
    if ((count % 2 == 0) != scroll) ++count;
    // Scroll Lock ends off, and the count on none of the message counts.
    int presses = scroll ? 1 : 0;
    if (MessageLengthOfScrollChanges(count + presses) != 0) presses += 2;
    // Num Lock goes down with the first press when neither is on.
    const bool lastBatch = caps || num || presses > 0;
    TellStopping(2 * uint64_t{stepMs} * static_cast<uint64_t>(presses) + (lastBatch ? kClosingHoldMs : 0));
    for (int i = 0; i < presses; ++i) {
      // Caps Lock or Num Lock stays on across every such change, so that
      // none of them reads as a closing step.
      KeyBatch press;
      press.Add(kVkScroll);
      if (!caps && !num) {
        press.Add(kVkNumLock);
        num = true;
      }
      if (!SendBatch(host_, press, false)) return;
      host_.Hold(stepMs);
      if (!SendBatch(host_, press, true)) return;
      host_.Hold(stepMs);
    }
    KeyBatch off;
    if (num) off.Add(kVkNumLock);
    if (caps) off.Add(kVkCapital);
    Release(off);
  }

 private:
  bool IsOn(uint16_t key) { return (host_.GetKeyState(key) & 1) != 0; }

  void TellStopping(uint64_t cleanUpMs) const {
    if (watchers_.progress != nullptr) watchers_.progress->Stopping(cleanUpMs);
  }

  // The clean-up's last batch: down, a short hold, up.
  void Release(const KeyBatch& off) {
    if (off.count == 0 || !SendBatch(host_, off, false)) return;
    host_.Hold(kClosingHoldMs);
    SendBatch(host_, off, true);
  }

  bool Down(const KeyBatch& batch) { return Inject(batch) && !StopRequested(); }

  // A key-down batch, unless the signal must end before it.
  bool Inject(const KeyBatch& batch) {
    if (StopRequested()) return false;
    switch (host_.CheckDisturbance()) {
      case Disturbance::kNone:
        break;
      case Disturbance::kStrayChange:
        end_ = SignalEnd::kDisturbed;
        return false;
      case Disturbance::kLockKeyPressed:
        end_ = SignalEnd::kLockKeyPressed;
        return false;
      case Disturbance::kNotApplied:
        end_ = SignalEnd::kNotApplied;
        return false;
      case Disturbance::kKeyboardGone:
        end_ = SignalEnd::kKeyboardGone;
        return false;
      case Disturbance::kKeyboardAsleep:
        end_ = SignalEnd::kKeyboardAsleep;
        return false;
    }
    if (!SendBatch(host_, batch, false)) {
      end_ = SignalEnd::kRefused;
      return false;
    }
    pendingUp_ = batch;
    if (startPending_) {
      startPending_ = false;
      startSent_ = true;
    } else if (startSent_ && HasScroll(batch)) {
      ++ownScrollChanges_;
    }
    return true;
  }

  bool Up(const KeyBatch& batch) {
    pendingUp_.reset();
    if (!SendBatch(host_, batch, true)) {
      end_ = SignalEnd::kRefused;
      return false;
    }
    return !StopRequested();
  }

  bool Wait(uint32_t milliseconds) {
    if (watchers_.progress == nullptr) {
      host_.Sleep(milliseconds);
      return !StopRequested();
    }
    uint32_t left = milliseconds;
    do {
      const uint32_t part = std::min(left, kProgressIntervalMs);
      host_.Sleep(part);
      left -= part;
      leftMs_ -= std::min<uint64_t>(leftMs_, part);
      watchers_.progress->Advance(bytesSent_, leftMs_);
      if (StopRequested()) return false;
    } while (left > 0);
    return true;
  }

  bool StopRequested() {
    if (closed_ || watchers_.stop == nullptr || !watchers_.stop->Raised()) return false;
    end_ = SignalEnd::kInterrupted;
    return true;
  }

  KeyboardHost& host_;
  const SignalWatchers& watchers_;
  SignalEnd end_ = SignalEnd::kSent;
  std::optional<KeyBatch> pendingUp_;  // a batch whose keys are down
  bool closed_ = false;
  bool goneAtClose_ = false;
  bool startPending_ = false;  // the next key-down is the start pattern's
  bool startSent_ = false;     // the start pattern's key-down went out
  int ownScrollChanges_ = 0;   // by key-downs after the start pattern's
  int strayScrollAtStart_ = 0;
  int bytesSent_ = 0;
  uint64_t leftMs_ = 0;
};

// The waits of a whole signal, for the progress display.
uint64_t ExpectedMs(bool clearing, int length, uint32_t stepWaitMs) {
  const uint64_t symbols = length > 0 ? 4 * static_cast<uint64_t>(length) : 0;
  return (clearing ? kClearHoldMs + kClearSettleMs : 0) + 2 * uint64_t{stepWaitMs} * (1 + symbols) + kClosingHoldMs;
}

// Which locks are on before the signal, and the batch that clears them. A
// key held down (bit 15) counts as on too and gets a press of its own.
// False when the signal must end.
bool ReadLocksBefore(Signal& signal, KeyBatch& clearing, LockLevels& before) {
  for (const uint16_t key : {kVkCapital, kVkNumLock, kVkScroll}) {
    bool on = false;
    if (!signal.Query(key, on)) return false;
    if (on) clearing.Add(key);
    if (const std::optional<Lock> lock = LockOfKey(key)) SetLevel(before, *lock, on);
  }
  return true;
}

SignalEnd Run(Signal& signal, const uint8_t* message, int length, uint32_t stepWaitMs, int debug, Console& console) {
  KeyBatch clearing;
  LockLevels before;
  if (!ReadLocksBefore(signal, clearing, before)) return signal.end();
  signal.Begin(before, length, ExpectedMs(clearing.count > 0, length, stepWaitMs));
  if (clearing.count > 0 && !signal.Press(clearing, kClearHoldMs, kClearSettleMs)) return signal.end();

  KeyBatch start;
  start.Add(kVkCapital);
  start.Add(kVkNumLock);
  start.Add(kVkScroll);
  if (!signal.Start(start, stepWaitMs)) return signal.end();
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
      symbol.Add(kVkScroll);
      if (capsBit != caps) {
        symbol.Add(kVkCapital);
        caps = capsBit;
      }
      if (numBit != num) {
        symbol.Add(kVkNumLock);
        num = numBit;
      }
      if (!signal.Press(symbol, stepWaitMs, stepWaitMs)) return signal.end();
    }
    signal.ByteSent();
  }

  KeyBatch closing;
  closing.Add(kVkScroll);
  if (num != 0) closing.Add(kVkNumLock);
  if (caps != 0) closing.Add(kVkCapital);
  if (!signal.Close(closing)) return signal.end();
  return SignalEnd::kSent;
}

}  // namespace

uint64_t SignalDurationMs(int length, int stepMs) {
  return ExpectedMs(false, length, stepMs > 0 ? static_cast<uint32_t>(stepMs) : 0);
}

SignalEnd SendViaKeyboardLeds(const uint8_t* message, int length, int stepMs, int debug, KeyboardHost& host,
                              Console& console, const SignalWatchers& watchers) {
  const uint32_t stepWaitMs = stepMs > 0 ? static_cast<uint32_t>(stepMs) : 0;
  Signal signal(host, watchers);
  const SignalEnd end = Run(signal, message, length, stepWaitMs, debug, console);
  if (end != SignalEnd::kSent && end != SignalEnd::kRefused && !signal.GoneAtClose()) signal.CleanUp(stepWaitMs);
  signal.End();
  return end;
}

}  // namespace morvane
