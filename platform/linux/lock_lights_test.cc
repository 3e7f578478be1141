#include "platform/linux/lock_lights.h"

#include <gtest/gtest.h>

#include <cerrno>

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

}  // namespace
}  // namespace morvane
