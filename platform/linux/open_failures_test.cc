#include "platform/linux/open_failures.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace morvane {
namespace {

TEST(PathsByErrorTest, GroupsPathsByErrorInOrderOfFirstAppearance) {
  const struct {
    std::vector<OpenFailure> failures;
    const char* text;
    bool permission;
  } cases[] = {
      {{}, "", false},
      {{{"/a", EISDIR}}, "/a (Is a directory)", false},
      {{{"/a", EACCES}, {"/b", EIO}, {"/c", EACCES}, {"/d", EIO}},
       "/a, /c (Permission denied); /b, /d (Input/output error)",
       true},
      {{{"/a", EIO}, {"/b", EPERM}}, "/a (Input/output error); /b (Operation not permitted)", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathsByError(c.failures), c.text);
    EXPECT_EQ(AnyPermissionDenied(c.failures), c.permission) << c.text;
  }
}

// The failures come first: a keyboard missed matters more than none found.
TEST(WhyNoKeyboardsTest, TheFailuresThenNoKeyboardThenNothing) {
  EXPECT_EQ(WhyNoKeyboards("cannot open /a", true, "lights", "/leds"), "cannot open /a");
  EXPECT_EQ(WhyNoKeyboards("cannot open /a", false, "lights", "/leds"), "cannot open /a");
  EXPECT_EQ(WhyNoKeyboards("", true, "indicators", "/dev/input"),
            "no keyboard with Caps Lock, Num Lock and Scroll Lock indicators in /dev/input");
  EXPECT_EQ(WhyNoKeyboards("", false, "lights", "/leds"), "");
}

}  // namespace
}  // namespace morvane
