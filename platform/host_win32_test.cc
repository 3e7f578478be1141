#include <gtest/gtest.h>

#include "platform/platform.h"

namespace morvane {
namespace {

TEST(Win32KeyboardHostTest, Placeholder) {
  std::string whyNot;
  EXPECT_NE(OpenPlatformKeyboardHost(whyNot), nullptr);
}

}  // namespace
}  // namespace morvane
