#include "platform/windows/console_key_source.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "app/command_line.h"
#include "keycheck/key_check.h"

namespace morvane {
namespace {

// Standard input on a console of this process's own: the one it has, or a
// new one when it was started without (Wine with redirected input).
bool OwnConsoleInput() {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0) return true;
  AllocConsole();
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return false;
  SetStdHandle(STD_INPUT_HANDLE, input);
  return GetConsoleMode(input, &mode) != 0;
}

// The console source, with its stop request.
struct OpenSource {
  OpenSource() {
    request.stop = &stop;
    source = OpenConsoleKeySource(request, whyNot);
  }
  StopRequest stop;
  KeyboardHostRequest request;
  std::string whyNot;
  std::unique_ptr<KeySource> source;
};

INPUT_RECORD Record(bool down, WORD virtualKey, WORD scanCode, DWORD state = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.wVirtualScanCode = scanCode;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

void WriteRecords(const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  ASSERT_NE(
      WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), records.data(), static_cast<DWORD>(records.size()), &written),
      0);
  ASSERT_EQ(written, records.size());
}

// Records written into the console come out as keys, and the check reads
// them as contacts: right Ctrl with b held and repeating, then a with left
// Shift tapped.
TEST(ConsoleKeySourceTest, ConsoleRecordsAreReadAndMatched) {
  ASSERT_TRUE(OwnConsoleInput()) << "no console input";
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  WriteRecords({
      Record(true, VK_CONTROL, 0x1d, ENHANCED_KEY),
      Record(true, 'B', 0x30),
      Record(true, 'B', 0x30),
      Record(false, 'B', 0x30),
      Record(false, VK_CONTROL, 0x1d, ENHANCED_KEY),
      Record(true, VK_SHIFT, 0x2a),
      Record(true, 'A', 0x1e),
      Record(false, 'A', 0x1e),
      Record(false, VK_SHIFT, 0x2a),
  });
  OpenSource open;
  ASSERT_NE(open.source, nullptr) << open.whyNot;
  KeySource* source = open.source.get();
  StopRequest& stop = open.stop;
  KeyConfig config;
  CapturingConsole console;
  ASSERT_TRUE(ParseCommandLine({"b", "rC", "0", "n", "a", "s", "0", "n"}, config, console));
  KeyCheckSettings settings;
  settings.pairs = &config;
  settings.idleMs = 5000;
  EXPECT_EQ(RunKeyCheck(settings, *source, stop, console), 0) << console.out;
  EXPECT_NE(console.out.find("contact 0 closes: b with right Ctrl; opens: nothing; repeats; as asked\n"),
            std::string::npos)
      << console.out;
  EXPECT_NE(console.out.find("contact 1 closes: a with left Shift; opens: nothing; no repeat; as asked\n"),
            std::string::npos)
      << console.out;
}

TEST(ConsoleKeySourceTest, AWaitEndsOnItsTimeAndOnAStop) {
  ASSERT_TRUE(OwnConsoleInput()) << "no console input";
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  OpenSource open;
  ASSERT_NE(open.source, nullptr) << open.whyNot;
  KeySource* source = open.source.get();
  StopRequest& stop = open.stop;
  KeyEvent event;
  EXPECT_EQ(source->NextKey(50, event), KeyWait::kTimedOut);
  stop.Raise(130);
  EXPECT_EQ(source->NextKey(10'000, event), KeyWait::kStopped);
}

}  // namespace
}  // namespace morvane
