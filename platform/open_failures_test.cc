/*
 * Runs each list of failures in one table through both the grouped text and the permission check.
 */
#include "platform/open_failures.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace morvane {
namespace {

TEST(PathsByErrorTest, GroupsPathsByErrorInOrderOfFirstAppearance) {
  // The expected texts contain strerror's own words, so they depend on the C library and its
  // locale; the empty list must give empty text.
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

}  // namespace
}  // namespace morvane
