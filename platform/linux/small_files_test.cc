#include "platform/linux/small_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/scratch_folder.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

class SmallFilesTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return folder_.At(name); }

 private:
  ScratchFolder folder_{"small"};
};

// A file up to the limit is read whole; one over it gives nothing, however
// large, after at most the limit and one byte more.
TEST_F(SmallFilesTest, AFileOverTheLimitGivesNothing) {
  SetFile(At("value"), "kbd-capslock\n");
  EXPECT_EQ(ReadSmallFile(At("value"), 13), "kbd-capslock\n");
  EXPECT_EQ(ReadSmallFile(At("value"), 12), std::nullopt);
  EXPECT_EQ(ReadSmallFile(At("value")), "kbd-capslock\n");

  SetFile(At("huge"), "x");
  std::filesystem::resize_file(At("huge"), uintmax_t{1} << 40);  // sparse: reading it all would take long
  EXPECT_EQ(ReadSmallFile(At("huge")), std::nullopt);
  const FileDescriptor huge(open(At("huge").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(ReadSmallText(huge.get(), 100), std::nullopt);
  std::filesystem::resize_file(At("huge"), kSmallFileMaxBytes);
  const std::optional<std::string> whole = ReadSmallText(huge.get());
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->size(), kSmallFileMaxBytes);
}

// A link in a file's place is not followed; a FIFO, even one a writer holds
// open without writing, gives nothing at once; so does a directory.
TEST_F(SmallFilesTest, NoLinkIsFollowedAndNoFifoWaitedOn) {
  SetFile(At("target"), "secret\n");
  std::filesystem::create_symlink(At("target"), At("link"));
  EXPECT_EQ(ReadSmallFile(At("link")), std::nullopt);

  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadSmallFile(At("fifo")), std::nullopt);
  const FileDescriptor writer(open(At("fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(writer.get(), 0);
  EXPECT_EQ(ReadSmallFile(At("fifo")), std::nullopt);
  EXPECT_EQ(ReadSmallText(writer.get()), std::nullopt) << "a FIFO cannot be read at an offset";

  std::filesystem::create_directory(At("directory"));
  EXPECT_EQ(ReadSmallFile(At("directory")), std::nullopt);
  EXPECT_EQ(ReadSmallFile(At("absent")), std::nullopt);
}

}  // namespace
}  // namespace morvane
