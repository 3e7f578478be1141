#include "keycheck/windows_virtual_keys.h"

namespace morvane {
namespace {

// The virtual keys of windows.h that map one to one.
constexpr struct {
  uint16_t virtualKey;
  int32_t usage;
} kKeys[] = {
    {0x08, 0x2a},  // VK_BACK
    {0x09, 0x2b},  // VK_TAB
    {0x13, 0x48},  // VK_PAUSE
    {0x14, 0x39},  // VK_CAPITAL
    {0x1b, 0x29},  // VK_ESCAPE
    {0x20, 0x2c},  // VK_SPACE
    {0x21, 0x4b},  // VK_PRIOR
    {0x22, 0x4e},  // VK_NEXT
    {0x23, 0x4d},  // VK_END
    {0x24, 0x4a},  // VK_HOME
    {0x25, 0x50},  // VK_LEFT
    {0x26, 0x52},  // VK_UP
    {0x27, 0x4f},  // VK_RIGHT
    {0x28, 0x51},  // VK_DOWN
    {0x2c, 0x46},  // VK_SNAPSHOT
    {0x2d, 0x49},  // VK_INSERT
    {0x2e, 0x4c},  // VK_DELETE
    {0x5b, 0xe3},  // VK_LWIN
    {0x5c, 0xe7},  // VK_RWIN
    {0x5d, 0x65},  // VK_APPS
    {0x60, 0x62},  // VK_NUMPAD0
    {0x6a, 0x55},  // VK_MULTIPLY
    {0x6b, 0x57},  // VK_ADD
    {0x6d, 0x56},  // VK_SUBTRACT
    {0x6e, 0x63},  // VK_DECIMAL
    {0x6f, 0x54},  // VK_DIVIDE
    {0x90, 0x53},  // VK_NUMLOCK
    {0x91, 0x47},  // VK_SCROLL
    {0xba, 0x33},  // VK_OEM_1: ;
    {0xbb, 0x2e},  // VK_OEM_PLUS: =
    {0xbc, 0x36},  // VK_OEM_COMMA
    {0xbd, 0x2d},  // VK_OEM_MINUS
    {0xbe, 0x37},  // VK_OEM_PERIOD
    {0xbf, 0x38},  // VK_OEM_2: /
    {0xc0, 0x35},  // VK_OEM_3: `
    {0xdb, 0x2f},  // VK_OEM_4: [
    {0xdc, 0x31},  // VK_OEM_5: backslash
    {0xdd, 0x30},  // VK_OEM_6: ]
    {0xde, 0x34},  // VK_OEM_7: '
    {0xe2, 0x64},  // VK_OEM_102: the key beside left Shift
};

// The scan code of the right Shift: Windows gives both Shifts one virtual
// key.
constexpr uint16_t kRightShiftScanCode = 0x36;

// The usage a virtual key stands for on a US layout.
std::optional<int32_t> UsUsageOfVirtualKey(uint16_t virtualKey, uint16_t scanCode, bool enhanced) {
  if (virtualKey >= 'A' && virtualKey <= 'Z') return 0x04 + (virtualKey - 'A');
  if (virtualKey >= '1' && virtualKey <= '9') return 0x1e + (virtualKey - '1');
  if (virtualKey == '0') return 0x27;
  if (virtualKey >= 0x70 && virtualKey <= 0x7b) return 0x3a + (virtualKey - 0x70);  // F1 to F12
  if (virtualKey >= 0x7c && virtualKey <= 0x87) return 0x68 + (virtualKey - 0x7c);  // F13 to F24
  if (virtualKey >= 0x61 && virtualKey <= 0x69) return 0x59 + (virtualKey - 0x61);  // keypad 1 to 9
  switch (virtualKey) {
    case 0x0d:  // VK_RETURN; the keypad's is an enhanced key
      return enhanced ? 0x58 : 0x28;
    case 0x10:  // VK_SHIFT
      return scanCode == kRightShiftScanCode ? 0xe5 : 0xe1;
    case 0x11:  // VK_CONTROL
      return enhanced ? 0xe4 : 0xe0;
    case 0x12:  // VK_MENU
      return enhanced ? 0xe6 : 0xe2;
    default:
      break;
  }
  for (const auto& key : kKeys) {
    if (key.virtualKey == virtualKey) return key.usage;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int32_t> HidUsageOfVirtualKey(uint16_t virtualKey, uint16_t scanCode, bool enhanced) {
  if (!enhanced) {
    if (const std::optional<int32_t> position = TypingUsageOfScanCode(scanCode)) return position;
  }
  return UsUsageOfVirtualKey(virtualKey, scanCode, enhanced);
}

}  // namespace morvane
