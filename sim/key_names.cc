/*
 * Turns a key code into its table name or, failing that, the hexadecimal digits of its unsigned
 * value.
 */
#include "sim/key_names.h"

#include <cstdio>
#include <optional>

#include "base/hid_keys.h"

namespace morvane {

std::string HidUsageName(int32_t code) {
  if (const std::optional<std::string> name = KeyNameOfCode(code)) return *name;
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(code));
  return text;
}

}  // namespace morvane
