#include "platform/linux/lock_lights.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/linux/led_triggers.h"

namespace morvane {
namespace {

TEST(DescribeLightFailuresTest, NamesTheGroupWhenPermissionWasMissing) {
  EXPECT_EQ(DescribeLightFailures({{"/sys/class/leds/input3::capslock/brightness", EACCES},
                                   {"/sys/class/leds/input3::numlock/trigger", EIO},
                                   {"/sys/class/leds/input5::capslock/brightness", EACCES}}),
            "cannot write the keyboard lock lights /sys/class/leds/input3::capslock/brightness, "
            "/sys/class/leds/input5::capslock/brightness (Permission denied); "
            "/sys/class/leds/input3::numlock/trigger (Input/output error); join the group morvane (installed with "
            "the morvane package's udev rule) and log in again");
  EXPECT_EQ(DescribeLightFailures({{"/sys/class/leds/input3::capslock/brightness", EROFS}}),
            "cannot write the keyboard lock lights /sys/class/leds/input3::capslock/brightness (Read-only file "
            "system)");
}

// One rule for a light's name wherever one is taken: the LED class
// directory's entries and the records of what to put back alike.
TEST(ParseLightNameTest, EveryCallerTakesOrRefusesANameAlike) {
  struct Case {
    const char* name = "";
    std::optional<std::pair<int, Lock>> light;
  };
  const Case cases[] = {
      {"input0::capslock", std::make_pair(0, Lock::kCaps)},
      {"input3::numlock", std::make_pair(3, Lock::kNum)},
      {"input9999999::scrolllock", std::make_pair(9999999, Lock::kScroll)},  // 7 digits
      {"input10000000::capslock", std::nullopt},                             // 8 digits
      {"input::capslock", std::nullopt},
      {"inputX::capslock", std::nullopt},
      {"input03::capslock", std::nullopt},  // the kernel writes no leading 0
      {"input+3::capslock", std::nullopt},
      {"input -3::capslock", std::nullopt},
      {"input3::capslockx", std::nullopt},
      {"input3::capslock ", std::nullopt},
      {"input3::capslock/../x", std::nullopt},
      {"input3::compose", std::nullopt},
      {"input3:capslock", std::nullopt},
      {"Input3::capslock", std::nullopt},
      {"../input3::capslock", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLightName(c.name), c.light) << c.name;
    const std::string line = std::string(c.name) + " kbd-capslock\n";
    EXPECT_EQ(ParseRecord(line, LedTriggerRecords()).size(), c.light ? 1u : 0u)
        << "the trigger record takes " << c.name;
  }
}

}  // namespace
}  // namespace morvane
