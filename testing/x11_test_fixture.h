// A test with an X server of its own: a private Xvfb, started for each test,
// and an indicator observer connected to it. For the X11 host's tests and the
// tests of the real executable on X11.
#ifndef MORVANE_TESTING_X11_TEST_FIXTURE_H_
#define MORVANE_TESTING_X11_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "testing/x11_indicator_observer.h"
#include "testing/xvfb_server.h"

namespace morvane {

class PrivateX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
    ASSERT_TRUE(observer_.Open(server_.display(), error)) << error;
  }

  XvfbServer server_;
  IndicatorObserver observer_;
};

}  // namespace morvane

#endif  // MORVANE_TESTING_X11_TEST_FIXTURE_H_
