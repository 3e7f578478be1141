#include "platform/host_x11.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Status, Bool) clash with its names.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/x11_indicator_observer.h"
#include "testing/xvfb_server.h"

namespace morvane {
namespace {

KeyboardRecord Down(uint16_t virtualKey) { return KeyRecord(virtualKey, false); }
KeyboardRecord Up(uint16_t virtualKey) { return KeyRecord(virtualKey, true); }

std::vector<IndicatorLevels> LevelsOf(const std::vector<IndicatorSample>& samples) {
  std::vector<IndicatorLevels> levels;
  levels.reserve(samples.size());
  for (const IndicatorSample& sample : samples) levels.push_back(sample.levels);
  return levels;
}

std::string LevelsListText(const std::vector<IndicatorLevels>& list) {
  std::string text;
  for (const IndicatorLevels& levels : list) text += "[" + LevelsText(levels) + "] ";
  return text;
}

class X11HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
    ASSERT_TRUE(observer_.Open(server_.display(), error)) << error;
  }

  std::unique_ptr<KeyboardHost> OpenHost() {
    std::string whyNot;
    std::unique_ptr<KeyboardHost> host = OpenX11KeyboardHost(server_.display().c_str(), whyNot);
    EXPECT_NE(host, nullptr) << whyNot;
    return host;
  }

  // What the observer saw of everything the host sent so far. The host's
  // GetKeyState is a round trip on the host's own connection, so the server
  // has handled the host's requests when it returns.
  std::vector<IndicatorLevels> Seen(KeyboardHost& host) {
    host.GetKeyState(VK_SCROLL);
    observer_.SyncAndCollect();
    return LevelsOf(observer_.TakeSamples());
  }

  XvfbServer server_;
  IndicatorObserver observer_;
};

TEST_F(X11HostTest, GetKeyStateReportsEachLockIndicator) {
  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  const IndicatorLevels presets[] = {
      {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true},
  };
  for (const IndicatorLevels& preset : presets) {
    observer_.Set(preset);
    SCOPED_TRACE(LevelsText(preset));
    EXPECT_EQ(host->GetKeyState(VK_CAPITAL), preset.caps ? 1 : 0);
    EXPECT_EQ(host->GetKeyState(VK_NUMLOCK), preset.num ? 1 : 0);
    EXPECT_EQ(host->GetKeyState(VK_SCROLL), preset.scroll ? 1 : 0);
    EXPECT_EQ(host->GetKeyState(0x41), 0);
  }
}

// Every key-down record flips its lock at once, in record order; the key-up
// records of the same keys change nothing.
TEST_F(X11HostTest, KeyDownFlipsInRecordOrderAndKeyUpChangesNothing) {
  struct Case {
    IndicatorLevels preset;
    std::vector<uint16_t> keys;
    std::vector<IndicatorLevels> afterEachRecord;
  };
  const Case cases[] = {
      {{false, false, false},
       {VK_SCROLL, VK_CAPITAL, VK_NUMLOCK},
       {{false, false, true}, {true, false, true}, {true, true, true}}},
      {{true, true, true},
       {VK_SCROLL, VK_CAPITAL, VK_NUMLOCK},
       {{true, true, false}, {false, true, false}, {false, false, false}}},
      {{false, true, false},
       {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL},
       {{true, true, false}, {true, false, false}, {true, false, true}}},
      {{true, false, true}, {VK_SCROLL, VK_NUMLOCK}, {{true, false, false}, {true, true, false}}},
      {{false, false, false}, {VK_NUMLOCK}, {{false, true, false}}},
  };
  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE("preset " + LevelsText(c.preset));
    observer_.Set(c.preset);
    observer_.SyncAndCollect();
    observer_.TakeSamples();
    std::vector<KeyboardRecord> down;
    std::vector<KeyboardRecord> up;
    for (uint16_t key : c.keys) {
      down.push_back(Down(key));
      up.push_back(Up(key));
    }
    const auto count = static_cast<unsigned>(c.keys.size());
    EXPECT_EQ(host->SendInput(count, down.data(), sizeof(KeyboardRecord)), count);
    const std::vector<IndicatorLevels> seen = Seen(*host);
    EXPECT_EQ(seen, c.afterEachRecord) << LevelsListText(seen);
    EXPECT_EQ(host->SendInput(count, up.data(), sizeof(KeyboardRecord)), count);
    EXPECT_EQ(Seen(*host), std::vector<IndicatorLevels>{});
    EXPECT_EQ(observer_.Read(), c.afterEachRecord.back());
  }
}

// The host applies records up to the first one it cannot, and says how many.
TEST_F(X11HostTest, StopsAtTheFirstRecordItCannotApply) {
  KeyboardRecord mouse = Down(VK_CAPITAL);
  mouse.type = 0;
  KeyboardRecord unicode = Down(VK_CAPITAL);
  unicode.flags = 0x0004;
  struct Case {
    const char* name;
    std::vector<KeyboardRecord> records;
    int recordSize;
    unsigned applied;
    std::vector<IndicatorLevels> seen;
  };
  const Case cases[] = {
      {"letter key",
       {Down(VK_SCROLL), Down(0x41), Down(VK_CAPITAL)},
       sizeof(KeyboardRecord),
       1,
       {{false, false, true}}},
      {"mouse record", {Down(VK_NUMLOCK), mouse}, sizeof(KeyboardRecord), 1, {{false, true, false}}},
      {"unknown flag", {unicode, Down(VK_SCROLL)}, sizeof(KeyboardRecord), 0, {}},
      {"record size", {Down(VK_SCROLL)}, sizeof(KeyboardRecord) - 1, 0, {}},
  };
  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    observer_.Set({false, false, false});
    observer_.SyncAndCollect();
    observer_.TakeSamples();
    EXPECT_EQ(host->SendInput(static_cast<unsigned>(c.records.size()), c.records.data(), c.recordSize), c.applied);
    EXPECT_EQ(Seen(*host), c.seen);
  }
}

// Num Lock is set through whatever modifier the keymap gives it; Mod2 is
// only the usual one.
TEST_F(X11HostTest, NumLockUsesTheModifierOfTheKeymap) {
  Display* display = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(display, nullptr);
  XModifierKeymap* map = XGetModifierMapping(display);
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  ASSERT_NE(numLock, 0);
  map = XDeleteModifiermapEntry(map, numLock, Mod2MapIndex);
  map = XInsertModifiermapEntry(map, numLock, Mod3MapIndex);
  ASSERT_EQ(XSetModifierMapping(display, map), MappingSuccess);
  XFreeModifiermap(map);
  XCloseDisplay(display);

  std::unique_ptr<KeyboardHost> host = OpenHost();
  ASSERT_NE(host, nullptr);
  const KeyboardRecord down[] = {Down(VK_NUMLOCK)};
  ASSERT_EQ(host->SendInput(1, down, sizeof(KeyboardRecord)), 1u);
  EXPECT_EQ(Seen(*host), (std::vector<IndicatorLevels>{{false, true, false}}));
  EXPECT_EQ(observer_.LockedModifiers(), static_cast<unsigned>(Mod3Mask));
  EXPECT_EQ(host->GetKeyState(VK_NUMLOCK), 1);
}

// A server that goes away mid-signal leaves a host that refuses every batch
// and reports every lock off, and the process running.
TEST_F(X11HostTest, ServerGoneLeavesTheHostRefusingInput) {
  XvfbServer doomed;
  std::string error;
  ASSERT_TRUE(doomed.Start(error)) << error;
  std::string whyNot;
  std::unique_ptr<KeyboardHost> host = OpenX11KeyboardHost(doomed.display().c_str(), whyNot);
  ASSERT_NE(host, nullptr) << whyNot;
  const KeyboardRecord down[] = {Down(VK_SCROLL), Down(VK_CAPITAL)};
  ASSERT_EQ(host->SendInput(2, down, sizeof(KeyboardRecord)), 2u);
  EXPECT_EQ(host->GetKeyState(VK_CAPITAL), 1);
  doomed.Stop();
  EXPECT_EQ(host->SendInput(2, down, sizeof(KeyboardRecord)), 0u);
  EXPECT_EQ(host->SendInput(2, down, sizeof(KeyboardRecord)), 0u);
  EXPECT_EQ(host->GetKeyState(VK_CAPITAL), 0);
  host->Sleep(1);
  host.reset();
  // The fixture's server never saw any of it.
  EXPECT_EQ(observer_.Read(), (IndicatorLevels{false, false, false}));
}

TEST(X11HostOpenTest, NamesTheDisplayItCannotOpen) {
  std::string whyNot;
  EXPECT_EQ(OpenX11KeyboardHost(":65000", whyNot), nullptr);
  EXPECT_EQ(whyNot, "cannot open X display :65000");
}

}  // namespace
}  // namespace morvane
