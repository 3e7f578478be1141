#include "keycheck/key_check.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/shell_word.h"
#include "keycheck/contact_check.h"
#include "keycheck/contact_reading.h"

namespace morvane {
namespace {

uint32_t SecondsOf(uint32_t ms) { return (ms + 999) / 1000; }

void PrintStart(const KeyCheckSettings& settings, const KeySource& source, Console& console) {
  PrintOut(console, "reading the keys through %s; press each contact of the key device in turn\n", source.Route());
  if (source.HoldsKeysBack()) {
    PrintOut(console,
             "each key also acts in the window that has the focus, until the key device is known: then its keys "
             "are held back until the check ends\n");
  } else {
    PrintOut(console,
             "each key also acts in the window that has the focus: a contact mapped to a shortcut does what the "
             "shortcut does\n");
  }
  if (!source.SeesReleases()) {
    PrintOut(console,
             "a terminal shows no key release, no modifier alone and no right-hand modifier as such, nor the keys "
             "the desktop takes: what it cannot show says \"not seen here\"\n");
  }
  PrintOut(console, "the check ends after %u s without a key; Ctrl+C stops it\n", SecondsOf(settings.idleMs));
}

// The check's progress between keys.
struct CheckState {
  ContactReader reader;
  std::string keyboard;                           // the key device, once its first contact came
  int contact = 0;                                // the next contact of the pairs to read
  int differing = 0;                              // contacts that did not send what the pairs ask
  int shown = 0;                                  // contacts shown
  bool anyKey = false;                            // a key of the key device came
  std::optional<ContactReading> awaitingOpening;  // closed; its release entry's keys may follow
  uint64_t openingUntilMs = 0;
};

int ContactCount(const KeyCheckSettings& settings) {
  return settings.pairs != nullptr ? ContactsOfPairs(*settings.pairs) : 0;
}

void PromptNext(const KeyCheckSettings& settings, CheckState& state, const KeySource& source, Console& console) {
  if (settings.pairs == nullptr) return;
  const int contacts = ContactCount(settings);
  // A terminal cannot show a contact whose press is no key it types: such
  // contacts get their line without being pressed.
  while (state.contact < contacts && !source.SeesReleases()) {
    const ContactAsked asked = AskedOfContact(*settings.pairs, state.contact);
    if (TerminalShows(asked.closing)) break;
    PrintOut(console, "contact %d closes: %s: not seen here\n", state.contact, KeysInWords(asked.closing).c_str());
    ++state.contact;
  }
  if (state.contact < contacts) PrintOut(console, "press contact %d of %d\n", state.contact, contacts);
}

// A whole contact: its line, and the key device named after the first.
void ShowContact(const KeyCheckSettings& settings, CheckState& state, KeySource& source, const ContactReading& reading,
                 Console& console) {
  if (state.shown == 0 && !reading.keyboard.empty()) {
    state.keyboard = reading.keyboard;
    source.KeepOnly(reading.keyboard);
    PrintOut(console, "the key device is the keyboard \"%s\" (--keyboard %s): only its keys count from now on%s\n",
             reading.keyboard.c_str(), SingleQuoted(reading.keyboard).c_str(),
             source.HoldsKeysBack() ? ", held back from the desktop" : "");
  }
  ++state.shown;
  if (settings.pairs == nullptr) {
    PrintOut(console, "a contact %s\n", DescribeContact(reading).c_str());
    return;
  }
  const ContactVerdict verdict = CheckContact(state.contact, AskedOfContact(*settings.pairs, state.contact), reading);
  if (!verdict.matched) ++state.differing;
  PrintOut(console, "%s\n", verdict.line.c_str());
  ++state.contact;
  PromptNext(settings, state, source, console);
}

// A contact's keys are all up: its line now, or once its release entry's
// keys had their time to come as a stroke of their own.
void TakeReading(const KeyCheckSettings& settings, CheckState& state, KeySource& source, const ContactReading& reading,
                 Console& console) {
  if (state.awaitingOpening) {
    ContactReading closed = *state.awaitingOpening;
    state.awaitingOpening.reset();
    closed.opening = reading.closing;
    ShowContact(settings, state, source, closed, console);
    return;
  }
  if (settings.pairs != nullptr && reading.opening.empty()) {
    const ContactAsked asked = AskedOfContact(*settings.pairs, state.contact);
    // A terminal shows the release entry's keys only when it types them.
    const bool shown = source.SeesReleases() || TerminalShows(asked.opening);
    if (!asked.opening.empty() && shown) {
      state.awaitingOpening = reading;
      state.openingUntilMs = source.NowMs() + kOpeningWaitMs;
      return;
    }
  }
  ShowContact(settings, state, source, reading, console);
}

bool AllSeen(const KeyCheckSettings& settings, const CheckState& state) {
  return settings.pairs != nullptr && state.contact >= ContactCount(settings);
}

int Conclude(const KeyCheckSettings& settings, const CheckState& state, Console& console) {
  if (settings.pairs == nullptr) return state.anyKey ? 0 : 1;
  const int contacts = ContactCount(settings);
  if (state.contact < contacts) {
    if (state.contact + 1 == contacts) {
      PrintOut(console, "contact %d was not checked\n", state.contact);
    } else {
      PrintOut(console, "contacts %d to %d were not checked\n", state.contact, contacts - 1);
    }
    return 1;
  }
  if (state.differing == 0) {
    PrintOut(console, "every contact sends what the pairs ask\n");
    return 0;
  }
  PrintOut(console, "%d of %d contacts do not send what the pairs ask\n", state.differing, contacts);
  return 1;
}

// Whatever waits for time to pass (a typed key's repeats, a release
// entry's stroke) whose time is up at nowMs.
void FinishDue(const KeyCheckSettings& settings, CheckState& state, KeySource& source, uint64_t nowMs,
               Console& console) {
  if (std::optional<ContactReading> typed = FinishTypedKey(state.reader, nowMs)) {
    TakeReading(settings, state, source, *typed, console);
  }
  if (state.awaitingOpening && nowMs >= state.openingUntilMs) {
    ContactReading closed = *state.awaitingOpening;
    state.awaitingOpening.reset();
    ShowContact(settings, state, source, closed, console);
  }
}

}  // namespace

int RunKeyCheck(const KeyCheckSettings& settings, KeySource& source, const StopRequest& stop, Console& console) {
  PrintStart(settings, source, console);
  CheckState state;
  PromptNext(settings, state, source, console);
  uint64_t idleUntilMs = source.NowMs() + settings.idleMs;
  while (!AllSeen(settings, state)) {
    const uint64_t nowMs = source.NowMs();
    FinishDue(settings, state, source, nowMs, console);
    if (AllSeen(settings, state)) break;
    if (nowMs >= idleUntilMs) {
      PrintOut(console, "no key for %u s: the check ends\n", SecondsOf(settings.idleMs));
      return Conclude(settings, state, console);
    }
    uint64_t untilMs = idleUntilMs;
    if (const std::optional<uint64_t> typedAt = TypedKeyWholeAtMs(state.reader)) untilMs = std::min(untilMs, *typedAt);
    if (state.awaitingOpening) untilMs = std::min(untilMs, state.openingUntilMs);
    KeyEvent event;
    switch (source.NextKey(static_cast<uint32_t>(untilMs > nowMs ? untilMs - nowMs : 0), event)) {
      case KeyWait::kTimedOut:
        continue;
      case KeyWait::kStopped:
        PrintOut(console, "the check was stopped\n");
        return stop.Status() != 0 ? stop.Status() : 130;
      case KeyWait::kClosed:
        PrintOut(console, "the keys' source closed: the check ends\n");
        Conclude(settings, state, console);
        return 1;
      case KeyWait::kKey:
        break;
    }
    if (!state.keyboard.empty() && event.keyboard != state.keyboard) continue;
    state.anyKey = true;
    idleUntilMs = source.NowMs() + settings.idleMs;
    if (std::optional<ContactReading> reading = ReadKey(state.reader, event)) {
      TakeReading(settings, state, source, *reading, console);
    }
  }
  return Conclude(settings, state, console);
}

}  // namespace morvane
