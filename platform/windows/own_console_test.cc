#include "platform/windows/own_console.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(OwnConsoleTest, OnlyTheProgramAloneOnItsConsoleWaits) {
  const struct {
    unsigned long processes;
    bool own;
  } cases[] = {
      {0, false},  // no console at all: started with pipes or detached
      {1, true},   // a console of its own: a double-click in Explorer
      {2, false},  // a console window shared with cmd.exe or PowerShell
      {3, false},  // ... and with more programs
  };
  for (const auto& c : cases) {
    int calls = 0;
    const bool own = StartedInOwnConsole([&]() {
      ++calls;
      return c.processes;
    });
    EXPECT_EQ(own, c.own) << c.processes << " processes";
    EXPECT_EQ(calls, 1);
  }
}

// The test program is started by ctest: through pipes (Wine: no console) or
// in ctest's console window. Either way it must not count as its own,
// else every run of morvane.exe from a test would wait for a key.
TEST(OwnConsoleTest, ATestRunIsNotItsOwnConsole) {
  EXPECT_NE(CountConsoleProcesses(), 1UL);
  EXPECT_FALSE(StartedInOwnConsole(CountConsoleProcesses));
}

}  // namespace
}  // namespace morvane
