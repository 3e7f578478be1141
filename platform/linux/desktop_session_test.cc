#include "platform/linux/desktop_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "testing/scratch_folder.h"

namespace morvane {
namespace {

TEST(DesktopSessionTest, WlrootsSeriesFromMaps) {
  struct Case {
    const char* maps;
    int series;
  };
  const Case cases[] = {
      {"7f1c2a000000-7f1c2a02e000 r--p 00000000 08:01 1234 /usr/lib/x86_64-linux-gnu/libwlroots.so.10\n", 15},
      {"7f00-7f01 r-xp 0 08:01 1 /usr/lib/libwlroots.so.11\n", 16},
      {"7f00-7f01 r-xp 0 08:01 1 /usr/lib/libwlroots.so.12\n", 17},
      {"7f00-7f01 r-xp 0 08:01 1 /usr/lib/libwlroots-0.18.so\n", 18},
      {"7f00-7f01 r-xp 0 08:01 1 /usr/lib/libwayland-server.so.0\n7f02-7f03 r-xp 0 08:01 2 /usr/lib/libc.so.6\n", 0},
      {"", 0},
      // A name that only looks like it, then the real library.
      {"/home/a/libwlroots.txt\n7f00-7f01 r-xp 0 08:01 1 /usr/lib/libwlroots.so.10.0.0\n", 15},
      {"/usr/lib/libwlroots.so.\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(WlrootsSeries(c.maps), c.series) << c.maps;
}

TEST(DesktopSessionTest, WhichDesktopsRewriteTheLightsAtEveryKey) {
  struct Case {
    const char* what = "";
    DesktopClues clues;
    std::optional<std::string> desktop;
  };
  const Case cases[] = {
      {"nothing at all", {}, std::nullopt},
      {"sway's socket, Debian 12's sway", {"/run/user/1000/sway-ipc.sock", "", "wayland-1", {{"sway", 15}}}, "sway"},
      {"sway's socket, its process not readable", {"/run/user/1000/sway-ipc.sock", "", "wayland-1", {}}, "sway"},
      {"sway's socket, sway on wlroots 0.17",
       {"/run/user/1000/sway-ipc.sock", "sway", "wayland-1", {{"sway", 17}}},
       std::nullopt},
      {"sway's socket, its maps unreadable", {"/run/user/1000/sway-ipc.sock", "", "wayland-1", {{"sway", 0}}}, "sway"},
      {"the desktop variable, any case", {"", "SWAY", "wayland-1", {}}, "sway"},
      {"the desktop variable, a list", {"", "wlroots:labwc", "wayland-0", {}}, "labwc"},
      {"GNOME", {"", "GNOME", "wayland-0", {}}, std::nullopt},
      {"weston", {"", "weston", "wayland-1", {{"weston", 0}}}, std::nullopt},
      {"KDE, sway not running", {"", "KDE", "wayland-0", {}}, std::nullopt},
      // Under sudo the environment is gone; the processes remain.
      {"sudo under sway", {"", "", "", {{"sway", 15}}}, "sway"},
      {"sudo under a new sway", {"", "", "", {{"sway", 18}}}, std::nullopt},
      {"sudo, a compositor whose maps are unreadable", {"", "", "", {{"wayfire", 0}}}, "wayfire"},
      {"a process that is no compositor", {"", "", "", {{"swaybg", 15}}}, std::nullopt},
      {"the named one quiet, another rewriting", {"", "sway", "", {{"sway", 17}, {"sway", 15}}}, "sway"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindKeyRewritingDesktop(c.clues), c.desktop) << c.what;
}

TEST(DesktopSessionTest, WhichWaylandDesktopKeepsItsOwnLockState) {
  struct Case {
    const char* what = "";
    DesktopClues clues;
    std::optional<std::string> desktop;
  };
  const Case cases[] = {
      {"a text console", {}, std::nullopt},
      {"an X11 desktop", {"", "XFCE", "", {}}, std::nullopt},
      {"weston, seen running (under sudo too)", {"", "", "", {{"weston", 0}}}, "weston"},
      {"sway by its socket", {"/run/user/1000/sway-ipc.sock", "", "", {}}, "sway"},
      {"GNOME, its shell not readable", {"", "GNOME", "wayland-0", {}}, "GNOME"},
      {"a Wayland session that says nothing more", {"", "", "wayland-0", {}}, "the desktop"},
      {"the running compositor before the variables", {"", "KDE", "wayland-0", {{"kwin_wayland", 0}}}, "kwin_wayland"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindWaylandDesktop(c.clues), c.desktop) << c.what;
}

void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A stand-in for /proc, read as the tool reads /proc.
class StandInProc {
 public:
  // A process named name whose maps hold maps, then mapsBytes more (sparse:
  // a file that size would take long to read).
  void Process(const std::string& pid, const std::string& name, const std::string& maps = "", off_t mapsBytes = 0) {
    Write(root_ / pid / "comm", name + "\n");
    Write(root_ / pid / "maps", maps);
    if (mapsBytes > 0) std::filesystem::resize_file(root_ / pid / "maps", static_cast<uintmax_t>(mapsBytes));
  }
  // Its directory made another user's, as /proc shows the owner.
  void OwnedBy(const std::string& pid, uid_t owner) const { ASSERT_EQ(chown((root_ / pid).c_str(), owner, owner), 0); }
  const std::filesystem::path& root() const { return root_; }

 private:
  ScratchFolder folder_{"proc"};
  std::filesystem::path root_ = folder_.path();
};

constexpr const char* kWlroots15 = "7f00-7f01 r-xp 0 08:01 1 /usr/lib/x86_64-linux-gnu/libwlroots.so.10\n";
constexpr off_t kHugeMaps = off_t{1} << 30;

TEST(DesktopSessionTest, ReadsTheFirstCompositorOfThePersonFromProc) {
  StandInProc proc;
  proc.Process("1", "systemd", kWlroots15);
  proc.Process("812", "sway", kWlroots15);
  proc.Process("self", "sway");  // not a process number
  // A link in place of a file is not followed.
  std::filesystem::create_directories(proc.root() / "901");
  Write(proc.root() / "elsewhere", "river\n");
  std::filesystem::create_symlink(proc.root() / "elsewhere", proc.root() / "901" / "comm");

  setenv("SWAYSOCK", "/run/user/1000/sway-ipc.1000.812.sock", 1);
  setenv("XDG_CURRENT_DESKTOP", "sway", 1);
  const DesktopClues clues = ReadDesktopClues(proc.root().string(), getuid());
  unsetenv("SWAYSOCK");
  unsetenv("XDG_CURRENT_DESKTOP");
  EXPECT_EQ(clues.swaySock, "/run/user/1000/sway-ipc.1000.812.sock");
  EXPECT_EQ(clues.currentDesktop, "sway");
  ASSERT_EQ(clues.processes.size(), 1u);
  EXPECT_EQ(clues.processes[0].name, "sway");
  EXPECT_EQ(clues.processes[0].wlrootsSeries, 15);

  EXPECT_TRUE(ReadDesktopClues((proc.root() / "gone").string(), getuid()).processes.empty());
}

// Another user's processes named as compositors, with maps far beyond any
// budget, change nothing: the person's own weston is found, or nothing. Each
// of the person's own compositors with such maps ends the search: the
// reads stay within the budget.
TEST(DesktopSessionTest, OtherUsersProcessesAndHugeMapsChangeNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the stand-in processes another owner";
  constexpr uid_t kOther = 54323;
  StandInProc proc;
  for (int pid = 100; pid < 140; ++pid) {
    proc.Process(std::to_string(pid), pid % 2 == 0 ? "sway" : "weston", kWlroots15, kHugeMaps);
    proc.OwnedBy(std::to_string(pid), kOther);
  }
  proc.Process("2000", "weston");
  for (const uid_t person : {getuid(), kOther + 1}) {
    const DesktopClues clues = ReadDesktopClues(proc.root().string(), person);
    EXPECT_LE(clues.bytesRead, kDesktopReadBudget);
    if (person == getuid()) {
      ASSERT_EQ(clues.processes.size(), 1u);
      EXPECT_EQ(clues.processes[0].name, "weston");
      EXPECT_EQ(FindKeyRewritingDesktop(clues), std::nullopt);
    } else {
      EXPECT_TRUE(clues.processes.empty());
    }
  }

  StandInProc own;
  for (int pid = 100; pid < 140; ++pid) own.Process(std::to_string(pid), "sway", "", kHugeMaps);
  const DesktopClues clues = ReadDesktopClues(own.root().string(), getuid());
  EXPECT_LE(clues.bytesRead, kDesktopReadBudget);
  ASSERT_EQ(clues.processes.size(), 1u);
  EXPECT_EQ(clues.processes[0].wlrootsSeries, 0) << "maps over the limit are not read";
  EXPECT_EQ(FindKeyRewritingDesktop(clues), "sway");
}

TEST(DesktopSessionTest, ThePersonIsTheInvokingUserUnderSudo) {
  const char* before = std::getenv("SUDO_UID");
  const std::string saved = before != nullptr ? before : "";
  struct Case {
    const char* sudoUid;
    uid_t person;
  };
  const bool root = geteuid() == 0;
  const Case cases[] = {{nullptr, getuid()}, {"1000", root ? 1000 : getuid()},  {"", getuid()}, {"12x", getuid()},
                        {"-1", getuid()},    {"99999999999999999999", getuid()}};
  for (const Case& c : cases) {
    if (c.sudoUid == nullptr) {
      unsetenv("SUDO_UID");
    } else {
      setenv("SUDO_UID", c.sudoUid, 1);
    }
    EXPECT_EQ(PersonRunningMorvane(), c.person) << (c.sudoUid != nullptr ? c.sudoUid : "unset");
  }
  if (before != nullptr) {
    setenv("SUDO_UID", saved.c_str(), 1);
  } else {
    unsetenv("SUDO_UID");
  }
}

}  // namespace
}  // namespace morvane
