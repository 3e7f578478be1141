#include "platform/linux/directory_scan.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(ScanDirectoryTest, VisitsEveryEntryButTheDotsAndSaysWhyItCannot) {
  std::string root = testing::TempDir() + "/scan-XXXXXX";
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  std::ofstream(root + "/event0").put('x');
  std::ofstream(root + "/input3::capslock").put('x');
  ASSERT_EQ(mkdir((root + "/by-id").c_str(), 0755), 0);

  std::vector<std::string> names;
  EXPECT_EQ(ScanDirectory(root, [&names](const char* name) { names.emplace_back(name); }), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"by-id", "event0", "input3::capslock"}));

  int visits = 0;
  EXPECT_EQ(ScanDirectory(root + "/absent", [&visits](const char*) { ++visits; }), ENOENT);
  EXPECT_EQ(ScanDirectory(root + "/event0", [&visits](const char*) { ++visits; }), ENOTDIR);
  EXPECT_EQ(visits, 0);

  unlink((root + "/event0").c_str());
  unlink((root + "/input3::capslock").c_str());
  rmdir((root + "/by-id").c_str());
  rmdir(root.c_str());
}

}  // namespace
}  // namespace morvane
