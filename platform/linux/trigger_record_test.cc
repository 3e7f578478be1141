#include "platform/linux/trigger_record.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testing/as_user.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

// A record directory of the test's own, mode 3775 as the package makes it.
class RecordDirectory {
 public:
  RecordDirectory() {
    char pattern[] = "/tmp/morvane-run-XXXXXX";
    path_ = mkdtemp(pattern);
    chmod(path_.c_str(), 03775);
  }
  ~RecordDirectory() { std::filesystem::remove_all(path_); }
  RecordDirectory(const RecordDirectory&) = delete;
  RecordDirectory& operator=(const RecordDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string At(const std::string& name) const { return path_ + "/" + name; }
  // The names in it, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// The triggers a run found.
std::vector<RecordedTrigger> Found() {
  return {{"input3::capslock", "kbd-capslock"}, {"input3::numlock", "heartbeat"}};
}

// What PutBackStaleTriggerRecords hands on, as "LIGHT TRIGGER" lines.
std::string PutBack(const RecordDirectory& directory) {
  std::string lines;
  PutBackStaleTriggerRecords(directory.path(),
                             [&lines](const RecordedTrigger& r) { lines += r.light + " " + r.trigger + "\n"; });
  return lines;
}

bool LockedByOthers(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return locked;
}

// A run's record has a name of its own, is readable by the group and
// nobody else's to write, stays locked while the run lives and goes with it;
// records of live runs are never read.
TEST(TriggerRecordTest, EachRunKeepsARecordOfItsOwnLockedWhileItLives) {
  RecordDirectory directory;
  auto first = std::make_unique<TriggerRecord>();
  auto second = std::make_unique<TriggerRecord>();
  ASSERT_EQ(first->Keep(directory.path(), Found()), "");
  ASSERT_EQ(second->Keep(directory.path(), {{"input4::scrolllock", "kbd-scrolllock"}}), "");
  EXPECT_NE(first->path(), second->path());
  EXPECT_EQ(directory.Names().size(), 2u);
  EXPECT_EQ(FileText(first->path()), "input3::capslock kbd-capslock\ninput3::numlock heartbeat\n");
  EXPECT_EQ(first->path().rfind(directory.At("led-triggers."), 0), 0u) << first->path();
  struct stat status {};
  ASSERT_EQ(stat(first->path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_FALSE(first->DirectoryUnprotected());
  EXPECT_TRUE(LockedByOthers(first->path()));

  EXPECT_EQ(PutBack(directory), "") << "live runs' records are not read";
  EXPECT_EQ(directory.Names().size(), 2u);
  const std::string firstPath = first->path();
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(firstPath));
  second.reset();
  EXPECT_TRUE(directory.Names().empty());
}

// What a run killed outright leaves is read once and removed.
TEST(TriggerRecordTest, ARecordNoRunHoldsIsPutBackAndRemoved) {
  RecordDirectory directory;
  SetFile(directory.At("led-triggers.abc123"), FormatTriggerRecord(Found()));
  SetFile(directory.At("led-triggers"), "input7::scrolllock kbd-scrolllock\n");
  SetFile(directory.At("other-file"), "input1::capslock kbd-capslock\n");
  const std::string lines = PutBack(directory);
  EXPECT_NE(lines.find("input3::capslock kbd-capslock\ninput3::numlock heartbeat\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("input7::scrolllock kbd-scrolllock\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.size(), std::string("input3::capslock kbd-capslock\ninput3::numlock heartbeat\n"
                                      "input7::scrolllock kbd-scrolllock\n")
                              .size());
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"other-file"});
}

// Only lock lights and plain trigger names count: a record is no place to
// name a path or another LED.
TEST(TriggerRecordTest, TakesOnlyLockLightsAndPlainTriggerNames) {
  const std::vector<RecordedTrigger> lines = ParseTriggerRecord(
      "input1::capslock kbd-capslock\n"
      "input12::numlock kbd-numlock\n"
      "input3::scrolllock none\n"
      "input1::compose kbd-capslock\n"
      "../input1::capslock kbd-capslock\n"
      "input1::capslock/../../x kbd-capslock\n"
      "input::numlock kbd-numlock\n"
      "input12345678::numlock kbd-numlock\n"
      "input1::numlock ../../trigger\n"
      "input1::numlock two words\n"
      "input1::numlock \n"
      "garbage\n"
      "input2::capslock kbd-capslock");
  std::string taken;
  for (const RecordedTrigger& line : lines) taken += line.light + " " + line.trigger + "|";
  EXPECT_EQ(taken,
            "input1::capslock kbd-capslock|input12::numlock kbd-numlock|input3::scrolllock none|"
            "input2::capslock kbd-capslock|");
  EXPECT_EQ(FormatTriggerRecord({{"input1::capslock", "kbd-capslock"},
                                 {"input1::numlock", ""},
                                 {"input1::numlock", "a b"},
                                 {"x/y", "timer"}}),
            "input1::capslock kbd-capslock\n");
}

// An oversized file is no record: nothing is put back and it goes.
TEST(TriggerRecordTest, AnOversizedRecordIsNoRecord) {
  RecordDirectory directory;
  const std::string path = directory.At("led-triggers.big");
  SetFile(path, FormatTriggerRecord(Found()));
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 32), 0);
  EXPECT_EQ(PutBack(directory), "");
  EXPECT_TRUE(directory.Names().empty());
}

// A record that someone keeps growing and shrinking while runs read it: each
// read ends, takes nothing but the record's own lines, and the file goes.
TEST(TriggerRecordTest, ARecordThatGrowsWhileReadIsReadNoFurtherThanTheLimit) {
  RecordDirectory directory;
  const std::string record = FormatTriggerRecord(Found());
  for (int round = 0; round < 20; ++round) {
    const std::string path = directory.At("led-triggers.grows");
    SetFile(path, record);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::atomic<bool> done{false};
    std::thread grower([fd, &done, &record] {
      while (!done.load()) {
        if (ftruncate(fd, off_t{1} << 40) != 0) return;
        if (ftruncate(fd, static_cast<off_t>(record.size())) != 0) return;
      }
    });
    const std::string lines = PutBack(directory);
    done = true;
    grower.join();
    close(fd);
    EXPECT_TRUE(lines.empty() || lines == record) << lines.substr(0, 200);
    EXPECT_TRUE(directory.Names().empty()) << "round " << round;
  }
}

// A FIFO, a directory, a link and a file nobody may read at a record's
// name: the runs that read the directory end at once and take nothing from
// them; what is no record goes (the directory and the unreadable file stay),
// and a run still keeps its own record.
TEST(TriggerRecordTest, NothingAtARecordsNameHoldsARunUpOrIsFollowed) {
  RecordDirectory directory;
  ASSERT_EQ(mkfifo(directory.At("led-triggers").c_str(), 0666), 0);
  std::filesystem::create_directory(directory.At("led-triggers.dir"));
  SetFile(directory.At("led-triggers.dir/led-triggers"), FormatTriggerRecord(Found()));
  const std::string planted = directory.path() + "-planted";
  SetFile(planted, FormatTriggerRecord(Found()));
  std::filesystem::create_symlink(planted, directory.At("led-triggers.link"));
  std::filesystem::create_symlink(directory.At("led-triggers.dir"), directory.At("led-triggers.dirlink"));
  ASSERT_EQ(mkfifo(directory.At("led-triggers.fifo").c_str(), 0666), 0);
  // A writer that never writes keeps the FIFO open: a read would wait.
  const int fifoWriter = open(directory.At("led-triggers.fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifoWriter, 0);

  EXPECT_EQ(PutBack(directory), "");
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"led-triggers.dir"});
  EXPECT_EQ(FileText(planted), FormatTriggerRecord(Found())) << "the link's target is left alone";
  close(fifoWriter);
  std::filesystem::remove(planted);

  ASSERT_EQ(mkfifo(directory.At("led-triggers").c_str(), 0666), 0);
  TriggerRecord record;
  EXPECT_EQ(record.Keep(directory.path(), Found()), "");
  EXPECT_EQ(FileText(record.path()), FormatTriggerRecord(Found()));
}

// The file a run creates for its record is its own until it has locked it:
// another opener (only this user or root can open it then) that locks it
// first costs the run that name, never a wait. After a few such names the
// run gives up and says why.
TEST(TriggerRecordTest, ANewRecordAnotherOpenerLocksIsGivenUpNotWaitedFor) {
  RecordDirectory directory;
  std::vector<int> intruders;
  std::vector<std::string> taken;
  auto intrude = [&](const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    intruders.push_back(fd);
    taken.push_back(path);
  };
  {
    TriggerRecord record;
    bool first = true;
    EXPECT_EQ(record.Keep(directory.path(), Found(),
                          [&](const std::string& path) {
                            if (first) intrude(path);
                            first = false;
                          }),
              "");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_NE(record.path(), taken[0]);
    EXPECT_FALSE(std::filesystem::exists(taken[0])) << "the lost name is removed";
    EXPECT_EQ(FileText(record.path()), FormatTriggerRecord(Found()));
    EXPECT_TRUE(LockedByOthers(record.path()));
  }
  EXPECT_TRUE(directory.Names().empty());

  TriggerRecord record;
  EXPECT_EQ(record.Keep(directory.path(), Found(), intrude), "another process kept taking hold of the new record");
  EXPECT_EQ(record.path(), "");
  EXPECT_GE(taken.size(), 3u);
  EXPECT_TRUE(directory.Names().empty());
  for (const int fd : intruders) close(fd);
}

// Where no record can be kept the run learns why; a directory that lets
// every member remove any file in it is named as such.
TEST(TriggerRecordTest, SaysWhyNoRecordIsKept) {
  RecordDirectory directory;
  TriggerRecord record;
  EXPECT_EQ(record.Keep(directory.At("absent"), Found()), "No such file or directory");
  SetFile(directory.At("file"), "");
  EXPECT_EQ(record.Keep(directory.At("file"), Found()), "Not a directory");
  EXPECT_EQ(record.Keep("", Found()), "no directory for it");
  EXPECT_EQ(record.path(), "");

  ASSERT_EQ(chmod(directory.path().c_str(), 02775), 0);
  EXPECT_EQ(record.Keep(directory.path(), Found()), "");
  EXPECT_TRUE(record.DirectoryUnprotected());
  ASSERT_EQ(chmod(directory.path().c_str(), 02755), 0);
  EXPECT_EQ(record.Keep(directory.path(), Found()), "");
  EXPECT_FALSE(record.DirectoryUnprotected());
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"file", record.path().substr(directory.path().size() + 1)}))
      << "a second Keep replaces the first record";
}

// Two members of the directory's group who are other users (the test needs
// root to be them): one's record, live, cannot be removed, moved or written
// by the other; once its run is gone, the other reads it and puts its
// triggers back, but the sticky directory keeps it for its own user.
TEST(TriggerRecordTest, AnotherMemberCanNeitherRemoveNorReplaceARecord) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
  constexpr uid_t kWriter = 54321;
  constexpr uid_t kOther = 54322;
  constexpr gid_t kGroup = 54320;
  RecordDirectory directory;
  ASSERT_EQ(chown(directory.path().c_str(), 0, kGroup), 0);
  ASSERT_EQ(chmod(directory.path().c_str(), 03775), 0);
  int ready[2];
  int finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  // The writer's run: keeps its record until told to end.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(ready[0]);
    close(finish[1]);
    std::string path;
    if (setgroups(1, &kGroup) == 0 && setgid(kGroup) == 0 && setuid(kWriter) == 0) {
      static TriggerRecord record;
      if (record.Keep(directory.path(), Found()).empty()) path = record.path();
    }
    if (write(ready[1], path.data(), path.size()) < 0) _exit(2);
    close(ready[1]);
    char byte = 0;
    if (read(finish[0], &byte, 1) < 0) _exit(2);
    _exit(0);  // no destructor: as a run killed outright
  }
  close(ready[1]);
  close(finish[0]);
  char buffer[4096];
  const ssize_t got = read(ready[0], buffer, sizeof buffer);
  close(ready[0]);
  ASSERT_GT(got, 0) << "the writer kept no record";
  const std::string path(buffer, static_cast<size_t>(got));

  EXPECT_EQ(InChildAsUser(kOther, kGroup, {kGroup},
                          [&path, &directory] {
                            std::string faults;
                            if (unlink(path.c_str()) == 0) faults += "removed; ";
                            if (rename(path.c_str(), directory.At("led-triggers.moved").c_str()) == 0)
                              faults += "moved; ";
                            if (open(path.c_str(), O_WRONLY | O_CLOEXEC) >= 0) faults += "opened for writing; ";
                            if (!PutBack(directory).empty()) faults += "read a live record; ";
                            return faults;
                          }),
            "");
  ASSERT_EQ(write(finish[1], "x", 1), 1);
  close(finish[1]);
  int status = 0;
  waitpid(writer, &status, 0);

  EXPECT_EQ(InChildAsUser(kOther, kGroup, {kGroup}, [&directory] { return PutBack(directory); }),
            FormatTriggerRecord(Found()));
  EXPECT_TRUE(std::filesystem::exists(path)) << "the sticky directory keeps another user's record";
  EXPECT_EQ(InChildAsUser(kWriter, kGroup, {kGroup}, [&directory] { return PutBack(directory); }),
            FormatTriggerRecord(Found()));
  EXPECT_FALSE(std::filesystem::exists(path)) << "its own user's next run removes it";
}

}  // namespace
}  // namespace morvane
