#include "platform/linux/linux_key_usages.h"

#include <libevdev/libevdev.h>

#include <map>

#include "base/hid_keys.h"

namespace morvane {
namespace {

std::map<unsigned, int32_t> BuildUsages() {
  std::map<unsigned, int32_t> usages;
  for (const HidKey& key : HidKeys()) {
    if (key.linuxName == nullptr) continue;
    const int code = libevdev_event_code_from_name(EV_KEY, key.linuxName);
    // Two usages on one Linux key (the US and non-US backslash): the first
    // in the table's order is the key's own.
    if (code >= 0) usages.emplace(static_cast<unsigned>(code), key.code);
  }
  return usages;
}

}  // namespace

std::optional<int32_t> HidUsageOfLinuxKey(unsigned code) {
  static const std::map<unsigned, int32_t> usages = BuildUsages();
  const auto found = usages.find(code);
  if (found == usages.end()) return std::nullopt;
  return found->second;
}

}  // namespace morvane
