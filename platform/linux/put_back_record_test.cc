#include "platform/linux/put_back_record.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/led_triggers.h"
#include "platform/linux/usb_power.h"
#include "testing/as_user.h"
#include "testing/scratch_folder.h"
#include "testing/test_support.h"

namespace morvane {
namespace {

// A record directory of the test's own, mode 3775 as the package makes
// /run/morvane.
class RecordDirectory {
 public:
  RecordDirectory() { chmod(folder_.path().c_str(), 03775); }
  const std::string& path() const { return folder_.path(); }
  std::string At(const std::string& name) const { return folder_.At(name); }
  RecordPlace Place() const { return {path(), false}; }
  // The names in it, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  ScratchFolder folder_{"run"};
};

// The triggers a run found.
std::vector<RecordedSetting> Found() {
  return {{"input3::capslock", "kbd-capslock"}, {"input3::numlock", "heartbeat"}};
}

std::string Text(const std::vector<RecordedSetting>& lines) { return FormatRecord(lines, LedTriggerRecords()); }

// What PutBackStaleRecords hands on, as "LIGHT TRIGGER" lines: this user's
// records in own, then the others' in othersDirectory.
std::string PutBack(const RecordPlace& own, const std::string& othersDirectory,
                    const RecordKind& kind = LedTriggerRecords()) {
  std::string lines;
  PutBackStaleRecords(own, othersDirectory, kind, [&lines](const RecordedSetting& r) {
    lines += r.place + " " + r.value + "\n";
    return std::string();
  });
  return lines;
}
std::string PutBack(const RecordDirectory& directory) { return PutBack(directory.Place(), directory.path()); }

// Whether a reader could take a read lock: not while a run holds its mark.
bool Marked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_RDLCK;
  const bool marked = fcntl(fd, F_OFD_SETLK, &lock) != 0;
  close(fd);
  return marked;
}

// An intruder's hold on a file it may read: open, flock'ed and read-locked.
int Hold(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock lock {};
  lock.l_type = F_RDLCK;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A run's record has a name of its user's own, is readable by the group and
// nobody else's to write, stays marked while the run lives and goes with it;
// records of live runs are never read.
TEST(PutBackRecordTest, EachRunKeepsARecordOfItsOwnMarkedWhileItLives) {
  RecordDirectory directory;
  auto first = std::make_unique<PutBackRecord>(LedTriggerRecords());
  auto second = std::make_unique<PutBackRecord>(LedTriggerRecords());
  ASSERT_EQ(first->Keep(directory.Place(), Found()), "");
  ASSERT_EQ(second->Keep(directory.Place(), {{"input4::scrolllock", "kbd-scrolllock"}}), "");
  EXPECT_EQ(first->path(), directory.At(RecordName(LedTriggerRecords(), geteuid(), 0)));
  EXPECT_EQ(second->path(), directory.At(RecordName(LedTriggerRecords(), geteuid(), 1)));
  EXPECT_EQ(directory.Names().size(), 2u);
  EXPECT_EQ(FileText(first->path()), "input3::capslock kbd-capslock\ninput3::numlock heartbeat\n");
  struct stat status {};
  ASSERT_EQ(stat(first->path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_FALSE(first->DirectoryUnprotected());
  EXPECT_TRUE(Marked(first->path()));

  EXPECT_EQ(PutBack(directory), "") << "live runs' records are not read";
  EXPECT_EQ(directory.Names().size(), 2u);
  const std::string firstPath = first->path();
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(firstPath));
  second.reset();
  EXPECT_TRUE(directory.Names().empty());
}

// What a run killed outright leaves is read once and removed, under this
// user's names and the names of earlier versions alike.
TEST(PutBackRecordTest, ARecordNoRunHoldsIsPutBackAndRemoved) {
  RecordDirectory directory;
  SetFile(directory.At(RecordName(LedTriggerRecords(), geteuid(), 5)), Text(Found()));
  SetFile(directory.At("led-triggers.abc123"), "input7::scrolllock kbd-scrolllock\n");
  SetFile(directory.At("led-triggers"), "input8::numlock kbd-numlock\n");
  SetFile(directory.At("other-file"), "input1::capslock kbd-capslock\n");
  const std::string lines = PutBack(directory);
  EXPECT_EQ(lines.rfind(Text(Found()), 0), 0u) << "this user's own records first: " << lines;
  EXPECT_NE(lines.find("input7::scrolllock kbd-scrolllock\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("input8::numlock kbd-numlock\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.size(), Text(Found()).size() + std::string("input7::scrolllock kbd-scrolllock\n").size() +
                              std::string("input8::numlock kbd-numlock\n").size());
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"other-file"});
}

// Only lock lights and plain trigger names count: a record is no place to
// name a path or another LED.
TEST(PutBackRecordTest, TakesOnlyLockLightsAndPlainTriggerNames) {
  const std::vector<RecordedSetting> lines = ParseRecord(
      "input1::capslock kbd-capslock\n"
      "input12::numlock kbd-numlock\n"
      "input3::scrolllock none\n"
      "input1::compose kbd-capslock\n"
      "../input1::capslock kbd-capslock\n"
      "input1::capslock/../../x kbd-capslock\n"
      "input1::numlock ../../trigger\n"
      "input1::numlock two words\n"
      "input1::numlock \n"
      "garbage\n"
      "input2::capslock kbd-capslock",
      LedTriggerRecords());
  std::string taken;
  for (const RecordedSetting& line : lines) taken += line.place + " " + line.value + "|";
  EXPECT_EQ(taken,
            "input1::capslock kbd-capslock|input12::numlock kbd-numlock|input3::scrolllock none|"
            "input2::capslock kbd-capslock|");
  EXPECT_EQ(Text({{"input1::capslock", "kbd-capslock"},
                  {"input1::numlock", ""},
                  {"input1::numlock", "a b"},
                  {"x/y", "timer"}}),
            "input1::capslock kbd-capslock\n");
}

// An oversized file is no record: nothing is put back and it goes.
TEST(PutBackRecordTest, AnOversizedRecordIsNoRecord) {
  RecordDirectory directory;
  const std::string path = directory.At("led-triggers.big");
  SetFile(path, Text(Found()));
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 32), 0);
  EXPECT_EQ(PutBack(directory), "");
  EXPECT_TRUE(directory.Names().empty());
}

// A record that someone keeps growing and shrinking while runs read it: each
// read ends, takes nothing but the record's own lines, and the file goes.
TEST(PutBackRecordTest, ARecordThatGrowsWhileReadIsReadNoFurtherThanTheLimit) {
  RecordDirectory directory;
  const std::string record = Text(Found());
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
// them; what is no record goes (the directory stays), and a run still keeps
// its own record.
TEST(PutBackRecordTest, NothingAtARecordsNameHoldsARunUpOrIsFollowed) {
  RecordDirectory directory;
  const std::string own = RecordName(LedTriggerRecords(), geteuid(), 0);
  ASSERT_EQ(mkfifo(directory.At("led-triggers").c_str(), 0666), 0);
  std::filesystem::create_directory(directory.At("led-triggers.dir"));
  SetFile(directory.At("led-triggers.dir/led-triggers"), Text(Found()));
  const std::string planted = directory.path() + "-planted";
  SetFile(planted, Text(Found()));
  std::filesystem::create_symlink(planted, directory.At("led-triggers.link"));
  std::filesystem::create_symlink(planted, directory.At(own));
  std::filesystem::create_symlink(directory.At("led-triggers.dir"), directory.At("led-triggers.dirlink"));
  ASSERT_EQ(mkfifo(directory.At("led-triggers.fifo").c_str(), 0666), 0);
  // A writer that never writes keeps the FIFO open: a read would wait.
  const int fifoWriter = open(directory.At("led-triggers.fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifoWriter, 0);

  EXPECT_EQ(PutBack(directory), "");
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"led-triggers.dir"});
  EXPECT_EQ(FileText(planted), Text(Found())) << "the link's target is left alone";
  close(fifoWriter);
  std::filesystem::remove(planted);

  ASSERT_EQ(mkfifo(directory.At(own).c_str(), 0666), 0);
  PutBackRecord record(LedTriggerRecords());
  EXPECT_EQ(record.Keep(directory.Place(), Found()), "");
  EXPECT_EQ(FileText(record.path()), Text(Found()));
  EXPECT_NE(record.path(), directory.At(own)) << "the next name of this user's";
}

// The file a run creates for its record is its own until it has marked it:
// another opener (only this user or root can open it then) that locks it
// first costs the run that name, never a wait. When every name is lost so,
// or taken, the run says why.
TEST(PutBackRecordTest, ANewRecordAnotherOpenerLocksIsGivenUpNotWaitedFor) {
  RecordDirectory directory;
  std::vector<int> intruders;
  std::vector<std::string> taken;
  auto intrude = [&](const std::string& path) {
    const int fd = Hold(path);
    ASSERT_GE(fd, 0);
    intruders.push_back(fd);
    taken.push_back(path);
  };
  {
    PutBackRecord record(LedTriggerRecords());
    bool first = true;
    EXPECT_EQ(record.Keep(directory.Place(), Found(),
                          [&](const std::string& path) {
                            if (first) intrude(path);
                            first = false;
                          }),
              "");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_NE(record.path(), taken[0]);
    EXPECT_FALSE(std::filesystem::exists(taken[0])) << "the lost name is removed";
    EXPECT_EQ(FileText(record.path()), Text(Found()));
    EXPECT_TRUE(Marked(record.path()));
  }
  EXPECT_TRUE(directory.Names().empty());

  PutBackRecord record(LedTriggerRecords());
  EXPECT_EQ(record.Keep(directory.Place(), Found(), intrude), "another process kept taking hold of the new record");
  EXPECT_EQ(record.path(), "");
  EXPECT_EQ(taken.size(), 1u + kRecordNamesPerUser);
  EXPECT_TRUE(directory.Names().empty());
  for (const int fd : intruders) close(fd);

  for (int n = 0; n < kRecordNamesPerUser; ++n) SetFile(directory.At(RecordName(LedTriggerRecords(), 4242, n)), "");
  for (int n = 0; n < kRecordNamesPerUser; ++n) {
    ASSERT_EQ(mkdir(directory.At(RecordName(LedTriggerRecords(), geteuid(), n)).c_str(), 0755), 0);
  }
  EXPECT_EQ(record.Keep(directory.Place(), Found()), "all 16 names of this user's records are taken");
}

// Where no record can be kept the run learns why; a directory that lets
// every member remove any file in it is named as such.
TEST(PutBackRecordTest, SaysWhyNoRecordIsKept) {
  RecordDirectory directory;
  PutBackRecord record(LedTriggerRecords());
  EXPECT_EQ(record.Keep({directory.At("absent"), false}, Found()), "No such file or directory");
  SetFile(directory.At("file"), "");
  EXPECT_EQ(record.Keep({directory.At("file"), false}, Found()), "Not a directory");
  EXPECT_EQ(record.Keep({"", false}, Found()), "no directory for it");
  EXPECT_EQ(record.path(), "");

  ASSERT_EQ(chmod(directory.path().c_str(), 02775), 0);
  EXPECT_EQ(record.Keep(directory.Place(), Found()), "");
  EXPECT_TRUE(record.DirectoryUnprotected());
  ASSERT_EQ(chmod(directory.path().c_str(), 02755), 0);
  EXPECT_EQ(record.Keep(directory.Place(), Found()), "");
  EXPECT_FALSE(record.DirectoryUnprotected());
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"file", record.path().substr(directory.path().size() + 1)}))
      << "a second Keep replaces the first record";
}

// Root's place is checked before every use: made 0700 when missing, refused
// when it is a link or anyone else's or open to others. Its records stay
// root's to read.
TEST(PutBackRecordTest, RootsPlaceIsRootsAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "root's place is root's";
  ScratchFolder folder("roots");
  const std::string place = folder.At("root");
  EXPECT_EQ(CheckRootsPlace(place), "");
  struct stat status {};
  ASSERT_EQ(lstat(place.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  PutBackRecord record(UsbPowerRecords());
  ASSERT_EQ(record.Keep({place, true}, {{"1-1", "auto"}}), "");
  ASSERT_EQ(stat(record.path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  std::filesystem::create_symlink(place, folder.At("link"));
  EXPECT_EQ(CheckRootsPlace(folder.At("link")), "not a directory");
  ASSERT_EQ(mkdir(folder.At("open").c_str(), 0755), 0);
  EXPECT_EQ(CheckRootsPlace(folder.At("open")), "not root's alone: owner 0, mode 0755");
  ASSERT_EQ(mkdir(folder.At("theirs").c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.At("theirs").c_str(), 54321, 54321), 0);
  EXPECT_EQ(CheckRootsPlace(folder.At("theirs")), "not root's alone: owner 54321, mode 0700");
  EXPECT_EQ(record.Keep({folder.At("theirs"), true}, {{"1-1", "auto"}}), "not root's alone: owner 54321, mode 0700");
  SetFile(folder.At("theirs/" + RecordName(UsbPowerRecords(), 0, 0)), "1-1 auto\n");
  EXPECT_EQ(PutBack({folder.At("theirs"), true}, "", UsbPowerRecords()), "") << "a place not root's is not read";
}

// Two members of the directory's group who are other users (the test needs
// root to be them): one's record, live, cannot be removed, moved, written or
// held by the other; once its run is gone, the other reads it and puts its
// triggers back, but the sticky directory keeps it for its own user.
TEST(PutBackRecordTest, AnotherMemberCanNeitherRemoveNorReplaceNorHoldARecord) {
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
      static PutBackRecord record(LedTriggerRecords());
      if (record.Keep(directory.Place(), Found()).empty()) path = record.path();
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
                            if (Hold(path) >= 0) faults += "held it while its run lives; ";
                            if (!PutBack(directory).empty()) faults += "read a live record; ";
                            return faults;
                          }),
            "");
  ASSERT_EQ(write(finish[1], "x", 1), 1);
  close(finish[1]);
  int status = 0;
  waitpid(writer, &status, 0);

  // The other member holds the dead run's record as long as it likes and
  // crowds the directory: its writer's next run still finds and reads it.
  const ChildHoldingAsUser holder(kOther, kGroup, {kGroup}, [&path, &directory] {
    std::string faults = Hold(path) >= 0 ? "" : "cannot hold it; ";
    for (int n = 0; n < 4096; ++n) SetFile(directory.At("crowd." + std::to_string(n)), "");
    return faults;
  });
  EXPECT_EQ(holder.said(), "") << "a reader may hold a dead run's record";

  // Whether the crowding member's own runs still come across the record
  // depends on the order the directory lists its entries (tmpfs, where
  // /run lives, lists the newest first): a member may hide another
  // member's record from itself. What it cannot do is remove it, or keep
  // its writer from it.
  EXPECT_EQ(InChildAsUser(kOther, kGroup, {kGroup}, [&path] { return unlink(path.c_str()) == 0 ? "removed" : ""; }),
            "");
  EXPECT_TRUE(std::filesystem::exists(path)) << "the sticky directory keeps another user's record";
  EXPECT_EQ(InChildAsUser(kWriter, kGroup, {kGroup}, [&directory] { return PutBack(directory); }), Text(Found()));
  EXPECT_FALSE(std::filesystem::exists(path)) << "its own user's next run removes it, however crowded";
}

// A root run killed outright leaves its records in root's place. A member
// cannot read or hold them, and the member's decoys at root's names and
// 4096 files in the group's directory change nothing: the next root run
// reads them all.
TEST(PutBackRecordTest, NoMemberCanHideOrHoldRootsRecords) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kMember = 54322;
  constexpr gid_t kGroup = 54320;
  RecordDirectory shared;
  ASSERT_EQ(chown(shared.path().c_str(), 0, kGroup), 0);
  ASSERT_EQ(chmod(shared.path().c_str(), 03775), 0);
  ScratchFolder folder("roots");
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  const RecordPlace roots{folder.At("root"), true};
  std::string triggers;
  std::string power;
  const pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    static PutBackRecord triggerRecord(LedTriggerRecords());
    static PutBackRecord powerRecord(UsbPowerRecords());
    const bool kept = triggerRecord.Keep(roots, Found()).empty() && powerRecord.Keep(roots, {{"1-1", "auto"}}).empty();
    _exit(kept ? 0 : 1);  // no destructor: as a run killed outright
  }
  int status = 0;
  waitpid(run, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(InChildAsUser(kMember, kGroup, {kGroup},
                          [&] {
                            std::string faults;
                            for (const RecordKind* kind : {&LedTriggerRecords(), &UsbPowerRecords()}) {
                              const std::string path = roots.directory + "/" + RecordName(*kind, 0, 0);
                              if (open(path.c_str(), O_RDONLY | O_CLOEXEC) >= 0) faults += "opened " + path + "; ";
                              if (Hold(path) >= 0) faults += "held " + path + "; ";
                              SetFile(roots.directory + "/crowd", "");
                              for (int n = 0; n < kRecordNamesPerUser; ++n) {
                                const std::string decoy = shared.At(RecordName(*kind, 0, n));
                                SetFile(decoy, "input3::capslock none\n");
                                if (!std::filesystem::exists(decoy)) faults += "no decoy; ";
                              }
                              for (int n = 0; n < 64; ++n)
                                SetFile(shared.At(std::string(kind->prefix) + ".d" + std::to_string(n)), "");
                            }
                            for (int n = 0; n < 4096; ++n) SetFile(shared.At("crowd." + std::to_string(n)), "");
                            return faults;
                          }),
            "");
  EXPECT_FALSE(std::filesystem::exists(roots.directory + "/crowd")) << "no member makes anything in root's place";
  EXPECT_EQ(PutBack(roots, shared.path(), LedTriggerRecords()), Text(Found()));
  EXPECT_EQ(PutBack(roots, "", UsbPowerRecords()), "1-1 auto\n");
  EXPECT_TRUE(std::filesystem::is_empty(roots.directory));
}

}  // namespace
}  // namespace morvane
