#include "platform/windows/own_console.h"

#include <windows.h>

#include <array>

namespace morvane {

unsigned long CountConsoleProcesses() {
  std::array<DWORD, 4> ids{};
  // The result is the number of processes on the console, also when the
  // array is too small to hold their ids.
  return GetConsoleProcessList(ids.data(), static_cast<DWORD>(ids.size()));
}

bool StartedInOwnConsole(const std::function<unsigned long()>& countProcesses) { return countProcesses() == 1; }

void WaitForAnyKey() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (ReadConsoleInputW(input, &record, 1, &read) == 0 || read == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0) return;
  }
}

}  // namespace morvane
