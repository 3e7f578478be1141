#include "platform/linux/terminal_key_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/console.h"
#include "testing/test_layouts.h"

namespace morvane {
namespace {

// A pseudo-terminal: what is written to the master arrives at the slave
// as typed keys.
struct PseudoTerminal {
  PseudoTerminal() : master(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master = -1;
  int slave = -1;
};

// The source on the pseudo-terminal's slave, with its stop request.
struct OpenSource {
  explicit OpenSource(const PseudoTerminal& pty) {
    request.stop = &stop;
    source = OpenTerminalKeySource(request, pty.slave, whyNot);
  }
  StopRequest stop;
  KeyboardHostRequest request;
  std::string whyNot;
  std::unique_ptr<KeySource> source;
};

struct Got {
  int32_t usage;
  int32_t modifiers;
  std::string bytes;
};

std::vector<Got> Keys(KeySource& source, size_t count) {
  std::vector<Got> keys;
  KeyEvent event;
  while (keys.size() < count && source.NextKey(2000, event) == KeyWait::kKey) {
    EXPECT_EQ(event.motion, KeyMotion::kTyped);
    keys.push_back({event.usage, event.modifiers, event.bytes});
  }
  return keys;
}

TEST(TerminalKeySourceTest, ReadsTypedKeysInRawModeAndPutsTheModeBack) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  OpenSource open(pty);
  ASSERT_NE(open.source, nullptr) << open.whyNot;
  std::unique_ptr<KeySource>& source = open.source;
  EXPECT_FALSE(source->SeesReleases());
  // Letters, Enter, Tab, F1 and F12, arrows, Ctrl and Alt with letters, a
  // sequence no key sends; a lone Esc last, taken once nothing follows it.
  pty.Type(
      "aQ\r\t\x1bOP\x1b[24~\x1b[A\x1b[1;5D\x02\x1b"
      "x\x1b[77~\x1b");
  const std::vector<Got> keys = Keys(*source, 12);
  const std::vector<Got> expected = {
      {0x04, 0, ""}, {0x14, 0x02, ""}, {0x28, 0, ""},    {0x2b, 0, ""},    {0x3a, 0, ""},      {0x45, 0, ""},
      {0x52, 0, ""}, {0x50, 0x01, ""}, {0x05, 0x01, ""}, {0x1b, 0x04, ""}, {0, 0, "\x1b[77~"}, {0x29, 0, ""},
  };
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].usage, expected[i].usage) << i;
    EXPECT_EQ(keys[i].modifiers, expected[i].modifiers) << i;
    EXPECT_EQ(keys[i].bytes, expected[i].bytes) << i;
  }
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl+C must stay a signal";
  source.reset();
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// On a French layout the key a types q: the q read back is the key a, and
// says what it typed.
TEST(TerminalKeySourceTest, ReadsThroughTheRequestsLayout) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  const KeyboardLayout french = FrenchTestLayout();
  StopRequest stop;
  KeyboardHostRequest request;
  request.stop = &stop;
  request.layout = &french;
  std::string whyNot;
  const std::unique_ptr<KeySource> source = OpenTerminalKeySource(request, pty.slave, whyNot);
  ASSERT_NE(source, nullptr) << whyNot;
  pty.Type("qb");
  KeyEvent event;
  ASSERT_EQ(source->NextKey(2000, event), KeyWait::kKey);
  EXPECT_EQ(event.usage, 0x04);
  EXPECT_EQ(event.typed, "q");
  ASSERT_EQ(source->NextKey(2000, event), KeyWait::kKey);
  EXPECT_EQ(event.usage, 0x05);
  EXPECT_EQ(event.typed, "");
}

// morvane check a n on a French layout, read from a terminal: the q that
// the device's a types there is the key a, as asked, and the line says
// both.
TEST(TerminalKeySourceTest, TheCheckReadsTheTerminalThroughTheComputersLayout) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  CapturingConsole console;
  DriverEnvironment environment;
  environment.makeLibrary = [] { return std::unique_ptr<CVarnel>(); };
  environment.readKeyboardLayout = FrenchTestLayout;
  // Typed once the source has the terminal in raw mode, which drops what
  // came before.
  environment.openKeySource = [&pty](const KeyboardHostRequest& request, std::string& whyNot) {
    std::unique_ptr<KeySource> source = OpenTerminalKeySource(request, pty.slave, whyNot);
    pty.Type("q");
    return source;
  };
  environment.checkIdleMs = 2000;
  environment.console = &console;
  const int status = RunMorvane({"morvane", "check", "a", "n"}, environment).status;
  EXPECT_EQ(status, 0) << console.out << console.err;
  EXPECT_NE(console.out.find("contact 0 closes: a, typed q here; opens: not seen here; no repeat; as asked, as far "
                             "as seen here\n"),
            std::string::npos)
      << console.out;
}

// Ctrl+Z, then fg: the shell gave the terminal its own mode back while the
// check was stopped, and the check takes raw mode again without a key lost.
TEST(TerminalKeySourceTest, TakesRawModeAgainAfterTheShellPutItsModeBack) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  termios shells{};
  ASSERT_EQ(tcgetattr(pty.slave, &shells), 0);
  shells.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &shells), 0);
  OpenSource open(pty);
  ASSERT_NE(open.source, nullptr) << open.whyNot;
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &shells), 0);
  pty.Type("a");
  KeyEvent event;
  ASSERT_EQ(open.source->NextKey(2000, event), KeyWait::kKey) << "a line-mode terminal holds the key until Enter";
  EXPECT_EQ(event.usage, 0x04);
  termios now{};
  ASSERT_EQ(tcgetattr(pty.slave, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
}

TEST(TerminalKeySourceTest, EveryWaitEnds) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  OpenSource open(pty);
  ASSERT_NE(open.source, nullptr) << open.whyNot;
  std::unique_ptr<KeySource>& source = open.source;
  KeyEvent event;
  EXPECT_EQ(source->NextKey(50, event), KeyWait::kTimedOut);
  open.stop.Raise(130);
  EXPECT_EQ(source->NextKey(10'000, event), KeyWait::kStopped);
  // The terminal closing (its other end gone) ends the source for good.
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(source->NextKey(10'000, event), KeyWait::kClosed);
}

TEST(TerminalKeySourceTest, NoTerminalNoSource) {
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  KeyboardHostRequest request;
  std::string whyNot;
  EXPECT_EQ(OpenTerminalKeySource(request, null, whyNot), nullptr);
  EXPECT_EQ(whyNot, "standard input is no terminal: run morvane check in a terminal");
  close(null);
}

}  // namespace
}  // namespace morvane
