#include "ledlink/keyboard_listing.h"

#include <algorithm>

namespace morvane {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsIgnoringCase(const std::string& text, const std::string& word) {
  const auto same = [](char a, char b) { return Lower(a) == Lower(b); };
  return std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

bool AnyContains(const ListedKeyboard& keyboard, const std::string& word) {
  if (ContainsIgnoringCase(keyboard.name, word) || ContainsIgnoringCase(keyboard.input, word) ||
      ContainsIgnoringCase(keyboard.eventDevice, word)) {
    return true;
  }
  return std::ranges::any_of(keyboard.stablePaths,
                             [&word](const std::string& path) { return ContainsIgnoringCase(path, word); });
}

}  // namespace

bool KeyboardMatches(const ListedKeyboard& keyboard, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  return std::ranges::any_of(words, [&keyboard](const std::string& word) { return AnyContains(keyboard, word); });
}

std::vector<ListedKeyboard> MatchingKeyboards(const std::vector<ListedKeyboard>& keyboards,
                                              const std::vector<std::string>& words) {
  std::vector<ListedKeyboard> matching;
  for (const ListedKeyboard& keyboard : keyboards) {
    if (KeyboardMatches(keyboard, words)) matching.push_back(keyboard);
  }
  return matching;
}

std::string KeyboardNames(const std::vector<ListedKeyboard>& keyboards) {
  std::string names;
  for (size_t i = 0; i < keyboards.size(); ++i) {
    if (i > 0) names += i + 1 == keyboards.size() ? " and " : ", ";
    names += "'" + keyboards[i].name + "'";
  }
  return names;
}

std::vector<std::string> DistinctKeyboardWords(const std::vector<ListedKeyboard>& keyboards) {
  std::vector<std::string> words;
  for (const ListedKeyboard& keyboard : keyboards) {
    const auto sameName = std::count_if(keyboards.begin(), keyboards.end(),
                                        [&](const ListedKeyboard& other) { return other.name == keyboard.name; });
    if (sameName == 1 || (keyboard.stablePaths.empty() && keyboard.eventDevice.empty())) {
      words.push_back(keyboard.name);
      continue;
    }
    // Two identical keyboards differ only by where they are plugged in.
    const auto byPath =
        std::find_if(keyboard.stablePaths.begin(), keyboard.stablePaths.end(),
                     [](const std::string& path) { return path.find("/by-path/") != std::string::npos; });
    if (byPath != keyboard.stablePaths.end()) {
      words.push_back(*byPath);
    } else if (!keyboard.stablePaths.empty()) {
      words.push_back(keyboard.stablePaths.front());
    } else {
      words.push_back(keyboard.eventDevice);
    }
  }
  return words;
}

}  // namespace morvane
