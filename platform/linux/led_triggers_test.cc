#include "platform/linux/led_triggers.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(AttachedTriggerTest, IsTheBracketedEntry) {
  const struct {
    const char* text;
    const char* trigger;
  } cases[] = {
      {"none kbd-scrolllock [kbd-capslock] kbd-numlock\n", "kbd-capslock"},
      {"[none] kbd-capslock\n", "none"},
      {"none kbd-capslock heartbeat [timer]", "timer"},
      {"none kbd-capslock\n", ""},
      {"none [kbd-capslock\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AttachedTrigger(c.text), c.trigger) << c.text;
}

}  // namespace
}  // namespace morvane
