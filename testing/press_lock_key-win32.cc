// Presses one key from a process of its own, for the Windows tests that need
// a lock changed by another program than the one under test:
//
//   morvane_press_lock_key VIRTUAL_KEY
//
// Injects the key's key-down and key-up with SendInput, without extra
// information, and exits with status 0 when Windows took both, 1 when not,
// 2 on a usage error.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char* end = nullptr;
  const unsigned long key = std::strtoul(argv[1], &end, 0);
  if (*end != '\0' || key == 0 || key > 0xFE) return 2;
  INPUT inputs[2] = {};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = static_cast<WORD>(key);
  inputs[1] = inputs[0];
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return SendInput(2, inputs, sizeof(INPUT)) == 2 ? 0 : 1;
}
