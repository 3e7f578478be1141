#include "ledlink/stop_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvane {
namespace {

// The first request sets the run's status; later ones, whatever they ask
// for, change nothing.
TEST(StopRequestTest, FirstRequestWins) {
  const struct {
    const char* what;
    std::vector<int> requests;
    int status;
  } cases[] = {
      {"none", {}, 0},
      {"Ctrl+C", {130}, 130},
      {"SIGTERM, then Ctrl+C", {143, 130}, 143},
      {"Ctrl+C, then SIGTERM", {130, 143}, 130},
      {"SIGHUP, then SIGTERM, then Ctrl+C", {129, 143, 130}, 129},
      {"the same request twice", {143, 143}, 143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StopRequest stop;
    for (const int status : c.requests) stop.Raise(status);
    EXPECT_EQ(stop.Status(), c.status);
    EXPECT_EQ(stop.Raised(), c.status != 0);
  }
}

}  // namespace
}  // namespace morvane
