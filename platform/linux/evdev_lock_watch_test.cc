#include "platform/linux/evdev_lock_watch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace morvane {

void PrintTo(Observed observed, std::ostream* out) {
  static const char* const kNames[] = {"kOther", "kEcho", "kLockPress", "kForeignChange"};
  *out << kNames[static_cast<int>(observed)];
}

namespace {

input_event Led(uint16_t led, int32_t value) { return InputEvent(EV_LED, led, value); }
input_event Key(uint16_t key, int32_t value) { return InputEvent(EV_KEY, key, value); }
input_event Syn() { return InputEvent(EV_SYN, SYN_REPORT, 0); }

// The events of one indicator batch as the host writes it.
std::vector<input_event> Batch(std::initializer_list<input_event> changes) {
  std::vector<input_event> events;
  for (const input_event& change : changes) {
    events.push_back(change);
    events.push_back(Syn());
  }
  return events;
}

struct Step {
  enum class Do { kWrite, kRead, kResync };
  Do action;
  size_t keyboard;
  std::vector<input_event> events;  // kRead: one
  // kRead: what the event was; kResync: kLockPress when it says a lock key
  // went down, else kOther.
  Observed observed = Observed::kOther;
};

Step Write(size_t k, std::vector<input_event> events) { return {Step::Do::kWrite, k, std::move(events)}; }
Step Read(size_t k, input_event event, Observed observed) { return {Step::Do::kRead, k, {event}, observed}; }
Step Resync(size_t k, std::vector<input_event> differences, bool pressed) {
  return {Step::Do::kResync, k, std::move(differences), pressed ? Observed::kLockPress : Observed::kOther};
}

// What the watch makes of a scenario: undisturbed, a lock changed by someone
// else, or a lock's key pressed.
enum class Verdict { kQuiet, kChanged, kPressed };

struct Scenario {
  const char* name;
  std::vector<LockLevels> shown;  // each keyboard's indicators when opened
  LockLevels read;
  std::vector<Step> steps;
  Verdict verdict;
  LockLevels anywhere;  // ShownAnywhere at the end
  int strayScroll;      // StrayScrollChanges at the end
};

constexpr LockLevels kNone{false, false, false};
constexpr LockLevels kAll{true, true, true};

TEST(LockWatchTest, TellsTheHostsEchoesFromChangesAndPressesBySomeoneElse) {
  const Scenario scenarios[] = {
      {"the host's changes come back in order on every keyboard that did not show them yet",
       {kNone, {true, false, false}},
       kAll,
       {Write(0, Batch({Led(LED_CAPSL, 1), Led(LED_NUML, 1), Led(LED_SCROLLL, 1)})),
        Write(1, Batch({Led(LED_CAPSL, 1), Led(LED_NUML, 1), Led(LED_SCROLLL, 1)})),
        Read(1, Led(LED_NUML, 1), Observed::kEcho), Read(1, Syn(), Observed::kOther),
        Read(1, Led(LED_SCROLLL, 1), Observed::kEcho), Read(0, Led(LED_CAPSL, 1), Observed::kEcho),
        Read(0, Led(LED_NUML, 1), Observed::kEcho), Read(0, Led(LED_SCROLLL, 1), Observed::kEcho),
        Write(0, Batch({Led(LED_SCROLLL, 0), Led(LED_CAPSL, 0)})),
        Write(1, Batch({Led(LED_SCROLLL, 0), Led(LED_CAPSL, 0)})), Read(0, Led(LED_SCROLLL, 0), Observed::kEcho),
        Read(0, Led(LED_CAPSL, 0), Observed::kEcho), Read(1, Led(LED_SCROLLL, 0), Observed::kEcho),
        Read(1, Led(LED_CAPSL, 0), Observed::kEcho)},
       Verdict::kQuiet,
       {false, true, false},
       0},
      {"a write that leaves an indicator as it was comes back as nothing",
       {{true, false, false}},
       kAll,
       {Write(0, Batch({Led(LED_CAPSL, 1)})), Write(0, Batch({Led(LED_CAPSL, 0)})),
        Read(0, Led(LED_CAPSL, 0), Observed::kEcho)},
       Verdict::kQuiet,
       kNone,
       0},
      {"echoes not read yet count for the next write, the same lock twice too",
       {kNone},
       kAll,
       {Write(0, Batch({Led(LED_NUML, 1)})), Write(0, Batch({Led(LED_NUML, 0), Led(LED_NUML, 1)})),
        Read(0, Led(LED_NUML, 1), Observed::kEcho), Read(0, Led(LED_NUML, 0), Observed::kEcho),
        Read(0, Led(LED_NUML, 1), Observed::kEcho)},
       Verdict::kQuiet,
       {false, true, false},
       0},
      {"the console lighting a lock the host read",
       {kNone, kNone},
       kAll,
       {Write(0, Batch({Led(LED_SCROLLL, 1)})), Write(1, Batch({Led(LED_SCROLLL, 1)})),
        Read(0, Led(LED_CAPSL, 1), Observed::kForeignChange), Read(0, Led(LED_SCROLLL, 1), Observed::kEcho)},
       Verdict::kChanged,
       {true, false, true},
       0},
      {"a change back to a level the host wrote earlier",
       {kNone},
       kAll,
       {Write(0, Batch({Led(LED_CAPSL, 1)})), Read(0, Led(LED_CAPSL, 1), Observed::kEcho),
        Read(0, Led(LED_CAPSL, 0), Observed::kForeignChange), Read(0, Led(LED_CAPSL, 1), Observed::kForeignChange)},
       Verdict::kChanged,
       {true, false, false},
       0},
      {"changes and presses before the host read the lock",
       {kNone, kNone},
       {false, true, false},
       {Read(1, Key(KEY_CAPSLOCK, 1), Observed::kLockPress), Read(0, Led(LED_CAPSL, 1), Observed::kForeignChange),
        Read(1, Led(LED_CAPSL, 1), Observed::kForeignChange), Read(0, Key(KEY_SCROLLLOCK, 1), Observed::kLockPress),
        Read(0, Led(LED_SCROLLL, 1), Observed::kForeignChange)},
       Verdict::kQuiet,
       {true, false, true},
       1},
      {"a level repeated changes nothing",
       {{true, false, false}},
       kAll,
       {Read(0, Led(LED_CAPSL, 1), Observed::kOther), Read(0, Led(LED_NUML, 0), Observed::kOther)},
       Verdict::kQuiet,
       {true, false, false},
       0},
      {"keys that are no lock-key press",
       {kNone},
       kAll,
       {Read(0, Key(KEY_A, 1), Observed::kOther), Read(0, Key(KEY_CAPSLOCK, 0), Observed::kOther),
        Read(0, Key(KEY_NUMLOCK, 2), Observed::kOther), Read(0, InputEvent(EV_MSC, MSC_SCAN, 58), Observed::kOther)},
       Verdict::kQuiet,
       kNone,
       0},
      {"a lock-key press on any keyboard",
       {kNone, kNone},
       kAll,
       {Read(1, Key(KEY_NUMLOCK, 1), Observed::kLockPress)},
       Verdict::kPressed,
       kNone,
       0},
      {"after dropped events, the host's own changes among the differences",
       {kNone},
       kAll,
       {Write(0, Batch({Led(LED_SCROLLL, 1), Led(LED_CAPSL, 1)})), Write(0, Batch({Led(LED_SCROLLL, 0)})),
        Resync(0, {Led(LED_CAPSL, 1), Key(KEY_A, 1)}, false), Write(0, Batch({Led(LED_SCROLLL, 1)})),
        Read(0, Led(LED_SCROLLL, 1), Observed::kEcho)},
       Verdict::kQuiet,
       {true, false, true},
       0},
      {"after dropped events, someone else's change and a lock key down",
       {kNone},
       kAll,
       {Write(0, Batch({Led(LED_CAPSL, 1)})), Resync(0, {Led(LED_NUML, 1), Led(LED_CAPSL, 1)}, false)},
       Verdict::kChanged,
       {true, true, false},
       0},
      {"after dropped events, a lock key down",
       {kNone},
       kAll,
       {Resync(0, {Key(KEY_CAPSLOCK, 1)}, true)},
       Verdict::kPressed,
       kNone,
       0},
      {"Scroll Lock changes by someone else, counted on the keyboard that saw the most",
       {kNone, kNone},
       kAll,
       {Write(0, Batch({Led(LED_SCROLLL, 1)})), Read(0, Led(LED_SCROLLL, 1), Observed::kEcho),
        Read(0, Led(LED_SCROLLL, 0), Observed::kForeignChange), Read(0, Led(LED_SCROLLL, 1), Observed::kForeignChange),
        Read(1, Led(LED_SCROLLL, 1), Observed::kForeignChange), Read(1, Led(LED_CAPSL, 1), Observed::kForeignChange),
        Resync(0, {Led(LED_SCROLLL, 0)}, false)},
       Verdict::kChanged,
       {true, false, true},
       3},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    LockWatch watch;
    for (const LockLevels& shown : scenario.shown) watch.keyboards.push_back({shown, {}});
    watch.read = scenario.read;
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      switch (step.action) {
        case Step::Do::kWrite:
          ExpectEchoes(watch.keyboards[step.keyboard], step.events);
          break;
        case Step::Do::kRead:
          EXPECT_EQ(Observe(watch, step.keyboard, step.events.front()), step.observed) << "step " << i;
          break;
        case Step::Do::kResync:
          EXPECT_EQ(ObserveResync(watch, step.keyboard, step.events), step.observed == Observed::kLockPress)
              << "step " << i;
          break;
      }
    }
    EXPECT_EQ(watch.disturbed, scenario.verdict != Verdict::kQuiet);
    EXPECT_EQ(watch.lockKeyPressed, scenario.verdict == Verdict::kPressed);
    EXPECT_EQ(AnyOn(watch.pressedOddTimes), scenario.verdict == Verdict::kPressed);
    const LockLevels anywhere = ShownAnywhere(watch);
    EXPECT_EQ(anywhere.caps, scenario.anywhere.caps);
    EXPECT_EQ(anywhere.num, scenario.anywhere.num);
    EXPECT_EQ(anywhere.scroll, scenario.anywhere.scroll);
    EXPECT_EQ(StrayScrollChanges(watch), scenario.strayScroll);
  }
}

// Which locks a desktop with a lock state of its own holds the other way
// round after the presses the host saw: a lock pressed twice is back, a
// press before the host read the lock is in what it read.
TEST(LockWatchTest, CountsEachLocksPressesSinceItWasRead) {
  LockWatch watch;
  watch.keyboards.push_back({});
  watch.keyboards.push_back({});
  watch.read = {true, true, false};
  for (const input_event& event :
       {Key(KEY_CAPSLOCK, 1), Key(KEY_CAPSLOCK, 0), Key(KEY_NUMLOCK, 1), Key(KEY_NUMLOCK, 2), Key(KEY_SCROLLLOCK, 1)}) {
    Observe(watch, 0, event);
  }
  EXPECT_EQ(watch.pressedOddTimes, (LockLevels{true, true, false}));
  Observe(watch, 1, Key(KEY_CAPSLOCK, 1));
  ObserveResync(watch, 0, std::vector<input_event>{Key(KEY_NUMLOCK, 1)});
  EXPECT_EQ(watch.pressedOddTimes, (LockLevels{false, false, false}));
}

TEST(LockWatchTest, ExpectsEchoesOnlyForTheLockIndicators) {
  WatchedKeyboard keyboard;
  ExpectEchoes(keyboard, Batch({Led(LED_COMPOSE, 1), Key(KEY_CAPSLOCK, 1), Led(LED_SCROLLL, 1)}));
  ASSERT_EQ(keyboard.echoes.size(), 1u);
  EXPECT_EQ(keyboard.echoes.front().led, LED_SCROLLL);
  EXPECT_TRUE(keyboard.echoes.front().on);
}

}  // namespace
}  // namespace morvane
