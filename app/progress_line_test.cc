#include "app/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testing/test_support.h"

namespace morvane {
namespace {

// What a terminal shows: carriage returns go back to the start of the line,
// later characters overwrite earlier ones.
std::string Screen(const std::string& written) {
  std::string screen;
  size_t lineStart = 0;
  size_t column = 0;
  for (const char c : written) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      screen += '\n';
      lineStart = screen.size();
      column = 0;
    } else {
      if (lineStart + column < screen.size()) {
        screen[lineStart + column] = c;
      } else {
        screen += c;
      }
      ++column;
    }
  }
  return screen;
}

std::string LastLine(const std::string& screen) { return screen.substr(screen.rfind('\n') + 1); }

// The note before the live line, its lines joined again; every line fits in
// 80 columns.
std::string JoinedNote(const std::string& err) {
  const std::string note = err.substr(0, err.find('\r'));
  std::string joined;
  size_t start = 0;
  while (start < note.size()) {
    const size_t end = note.find('\n', start);
    EXPECT_LE(end - start, 80u) << note;
    joined += (joined.empty() ? "" : " ") + note.substr(start, end - start);
    start = end + 1;
  }
  return joined;
}

// Both streams in one, as they reach a terminal.
class TerminalConsole : public Console {
 public:
  void Write(ConsoleStream stream, std::string_view text) override {
    written += text;
    (stream == ConsoleStream::kOut ? out : err) += text;
  }
  std::string written;
  std::string out;
  std::string err;
};

// Written straight through, so that the test sees each write when it is made.
class DirectTerminal : public TerminalConsole {
 public:
  DirectTerminal() { behind.Finish(); }
  WriteBehindConsole behind{*this};
};

TEST(ProgressLineTest, NoteLiveLineAndNothingLeftAtTheEnd) {
  DirectTerminal terminal;
  ProgressLine progress(terminal.behind, "through the X server");
  progress.Begin(19, 15522);
  EXPECT_EQ(Screen(terminal.written),
            "signalling 19 bytes on the keyboard lock lights through the X server, about\n"
            "16 s; leave Caps Lock, Num Lock and Scroll Lock alone; Ctrl+C stops safely\n"
            "  0 of 19 bytes sent, 16 s left");
  progress.Advance(3, 120000);
  EXPECT_EQ(LastLine(Screen(terminal.written)), "  3 of 19 bytes sent, 120 s left");
  progress.Advance(12, 800);
  // A shorter line leaves nothing of the longer one behind.
  EXPECT_EQ(LastLine(Screen(terminal.written)), "  12 of 19 bytes sent, 1 s left ");
  progress.End();
  EXPECT_EQ(LastLine(Screen(terminal.written)).find_first_not_of(' '), std::string::npos) << "the live line is erased";
  EXPECT_EQ(terminal.out, "");
}

// Ctrl+Z during the signal: from the next state on, the live line says that
// the signal cannot pause, when it ends, and that Ctrl+C stops it; the
// stopping line still takes its place.
TEST(ProgressLineTest, CtrlZIsAnsweredOnTheLiveLine) {
  DirectTerminal terminal;
  StopRequest stop;
  ProgressLine progress(terminal.behind, "through the X server", {}, &stop);
  progress.Begin(19, 15522);
  progress.Advance(3, 12000);
  EXPECT_EQ(LastLine(Screen(terminal.written)), "  3 of 19 bytes sent, 12 s left");
  stop.AskSuspend();
  progress.Advance(3, 11500);
  EXPECT_EQ(LastLine(Screen(terminal.written)),
            "  cannot pause: the signal ends by itself in about 12 s; Ctrl+C stops it safely");
  progress.Stopping(0);  // nothing left to switch off: still an estimate, never "about 0 s"
  EXPECT_EQ(LastLine(Screen(terminal.written)).rfind("  stopping: switching the lock lights off safely, about 1 s", 0),
            0u);
}

// On a narrow terminal the note wraps to its width and the live line is cut
// to one column less, so that the carriage return redraws all of it.
TEST(ProgressLineTest, NarrowTerminalKeepsTheLiveLineOnOneLine) {
  DirectTerminal terminal;
  StopRequest stop;
  ProgressLine progress(terminal.behind, "through the X server", {}, &stop, 40);
  progress.Begin(19, 15522);
  const std::string screen = Screen(terminal.written);
  std::istringstream lines(screen);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 40u) << line;
  stop.AskSuspend();
  progress.Advance(1, 15000);
  EXPECT_EQ(LastLine(Screen(terminal.written)), "  cannot pause: the signal ends by itse");
}

// With --keyboard the live line names the chosen keyboards, or counts them
// when their names would not leave it on one line of 80 columns (79 of
// them: the last one is never taken).
TEST(ProgressLineTest, LiveLineNamesTheChosenKeyboards) {
  struct Case {
    std::string names;
    size_t count;
    std::string line;
  } cases[] = {
      {"'QEMU USB Keyboard'", 1, "  101 of 101 bytes sent to 'QEMU USB Keyboard', 9999 s left"},
      {"'AT Translated Set 2 keyboard' and 'QEMU USB Keyboard'", 2,
       "  101 of 101 bytes sent to 2 chosen keyboards, 9999 s left"},
      {"'" + std::string(38, 'k') + "'", 1, "  101 of 101 bytes sent to the chosen keyboard, 9999 s left"},
      {"'" + std::string(37, 'k') + "'", 1, "  101 of 101 bytes sent to '" + std::string(37, 'k') + "', 9999 s left"},
  };
  for (const Case& c : cases) {
    DirectTerminal terminal;
    ProgressLine progress(terminal.behind, nullptr);
    progress.NameKeyboards(c.names, c.count);
    progress.Begin(101, 10000000);
    progress.Advance(101, 9999000);
    const std::string line = LastLine(Screen(terminal.written));
    EXPECT_EQ(line, c.line);
    EXPECT_LE(line.size(), 79u);
  }
}

// The note names the way the lock keys take, as each keyboard host says it.
TEST(ProgressLineTest, NoteNamesTheKeyboardHost) {
  struct Case {
    const char* route;
    const char* start;
  };
  const Case cases[] = {
      {nullptr, "signalling 35 bytes on the keyboard lock lights, about 29 s; "},
      {"through the X server", "signalling 35 bytes on the keyboard lock lights through the X server, about 29 s; "},
      {"through the keyboards' event devices",
       "signalling 35 bytes on the keyboard lock lights through the keyboards' event devices, about 29 s; "},
      {"through the keyboard LED files",
       "signalling 35 bytes on the keyboard lock lights through the keyboard LED files, about 29 s; "},
      {"through Windows input", "signalling 35 bytes on the keyboard lock lights through Windows input, about 29 s; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    DirectTerminal terminal;
    ProgressLine progress(terminal.behind, c.route);
    progress.Begin(35, 28302);
    EXPECT_EQ(JoinedNote(terminal.err),
              std::string(c.start) + "leave Caps Lock, Num Lock and Scroll Lock alone; Ctrl+C stops safely");
  }
}

// Under a desktop that rewrites the lights at every key the note asks to
// leave the whole keyboard alone; a keyboard that may sleep is named, with
// the command that keeps it awake.
TEST(ProgressLineTest, NoteSaysWhatTheDesktopAndTheKeyboardsNeed) {
  struct Case {
    const char* what = "";
    HostAdvice advice;
    const char* note = "";
  };
  const Case cases[] = {
      {"sway", SwayAdvice(),
       "signalling 19 bytes on the keyboard lock lights through the keyboard LED files,\n"
       "about 16 s; leave the whole keyboard alone, not only Caps Lock, Num Lock and\n"
       "Scroll Lock: this desktop (sway) writes the lock lights at every key; Ctrl+C\n"
       "stops safely\n"},
      {"a keyboard that may sleep", SleepyKeyboardAdvice(),
       "signalling 19 bytes on the keyboard lock lights through the keyboard LED files,\n"
       "about 16 s; leave Caps Lock, Num Lock and Scroll Lock alone; Ctrl+C stops safely\n"
       "QEMU USB Keyboard on USB 1-1 may fall asleep during the signal and miss it; keep\n"
       "it awake first (echo on | sudo tee /sys/bus/usb/devices/1-1/power/control) or\n"
       "run morvane as root, which does it\n"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirectTerminal terminal;
    ProgressLine progress(terminal.behind, "through the keyboard LED files", c.advice);
    progress.Begin(19, 15522);
    EXPECT_EQ(terminal.err.substr(0, terminal.err.rfind('\n') + 1), c.note);
  }
}

// Debug lines on standard output, on the same terminal, stay whole: the live
// line makes way for each and comes back beneath it.
TEST(ProgressLineTest, OtherOutputIsNotGarbled) {
  DirectTerminal terminal;
  ProgressLine progress(terminal.behind, nullptr);
  progress.Write(ConsoleStream::kOut, "before\n");
  progress.Begin(2, 4000);
  progress.Write(ConsoleStream::kOut, "00: 064 [40]\n");
  progress.Advance(1, 2000);
  progress.Write(ConsoleStream::kOut, "01: 010 [0a]\n");
  progress.End();
  EXPECT_EQ(terminal.out, "before\n00: 064 [40]\n01: 010 [0a]\n") << "standard output is what it always is";
  const std::string screen = Screen(terminal.written);
  EXPECT_NE(screen.find("\n00: 064 [40]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n01: 010 [0a]"), std::string::npos) << screen;
  for (const char* line : {"00: 064 [40]", "01: 010 [0a]"}) {
    const size_t at = screen.find(line);
    EXPECT_EQ(screen.substr(at, screen.find('\n', at) - at).find_last_not_of(' '), 11u)
        << "nothing of the live line is left on " << line;
  }
  EXPECT_EQ(screen.find("bytes sent"), std::string::npos) << "erased at the end: " << screen;
}

// Before the signal the live line counts down; once stopped it says so and
// no later progress replaces that, until the end erases it.
TEST(ProgressLineTest, CountDownAndStopping) {
  DirectTerminal terminal;
  ProgressLine progress(terminal.behind, nullptr);
  progress.CountDown(5000);
  EXPECT_EQ(Screen(terminal.written), "  starting in 5 s; Ctrl+C now stops with no light changed");
  progress.CountDown(500);
  EXPECT_EQ(Screen(terminal.written), "  starting in 1 s; Ctrl+C now stops with no light changed");
  progress.EndCountDown();
  EXPECT_EQ(Screen(terminal.written).find_first_not_of(' '), std::string::npos);
  progress.Begin(19, 15522);
  progress.Advance(2, 12000);
  progress.Stopping(600400);
  const std::string stopping = "  stopping: switching the lock lights off safely, about 601 s";
  EXPECT_EQ(LastLine(Screen(terminal.written)), stopping);
  progress.Advance(3, 11000);
  EXPECT_EQ(LastLine(Screen(terminal.written)), stopping);
  EXPECT_LE(stopping.size(), 80u);
  progress.End();
  EXPECT_EQ(LastLine(Screen(terminal.written)).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(terminal.out, "");
}

}  // namespace
}  // namespace morvane
