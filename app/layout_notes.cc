#include "app/layout_notes.h"

#include <algorithm>
#include <optional>

#include "base/hid_keys.h"
#include "ledlink/led_message.h"

namespace morvane {
namespace {

// The key the device gets: the code's low byte.
int32_t KeyOf(const KeyEntry& entry) { return Low8(entry.code); }

bool IsLetter(const std::string& text) { return text.size() == 1 && text[0] >= 'a' && text[0] <= 'z'; }

}  // namespace

std::vector<std::string> LayoutNotes(const KeyConfig& config, const KeyboardLayout& layout) {
  std::vector<std::string> lines;
  for (int entry = 0; entry < config.entryCount; ++entry) {
    const int32_t key = KeyOf(config.entries[static_cast<size_t>(entry)]);
    const std::optional<std::string> typed = TypedOtherwise(layout, key);
    const std::optional<std::string> name = KeyNameOfCode(key);
    if (!typed || !name) continue;
    lines.push_back("contact " + std::to_string(entry / 2) + (entry % 2 == 0 ? " closes: " : " opens: ") + *name +
                    ", types " + *typed + " here (layout " + ShownLayoutName(layout) + ")");
  }
  return lines;
}

std::vector<std::string> LayoutDifferences(const KeyConfig& config, const KeyboardLayout& layout) {
  std::vector<std::string> lines;
  std::vector<int32_t> said;
  for (int entry = 0; entry < config.entryCount; ++entry) {
    const int32_t key = KeyOf(config.entries[static_cast<size_t>(entry)]);
    const std::string letter = UsTyped(key);
    const std::optional<std::string> typed = TypedOtherwise(layout, key);
    if (!IsLetter(letter) || !typed || !IsLetter(*typed)) continue;
    if (std::find(said.begin(), said.end(), key) != said.end()) continue;
    const std::vector<int32_t> writers = UsagesTyping(layout, letter);
    if (writers.empty()) continue;
    const std::optional<std::string> writer = KeyNameOfCode(writers.front());
    if (!writer) continue;
    said.push_back(key);
    std::string line = "'";
    line += letter;
    line += "' types ";
    line += *typed;
    line += " on this layout; to type ";
    line += letter;
    line += ", write '";
    line += *writer;
    line += "'";
    lines.push_back(line);
  }
  return lines;
}

}  // namespace morvane
