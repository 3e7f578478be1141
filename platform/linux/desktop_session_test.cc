#include "platform/linux/desktop_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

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

// A stand-in for /proc with a few processes, read as the tool reads /proc.
TEST(DesktopSessionTest, ReadsTheCompositorsFromProc) {
  char pattern[] = "/tmp/morvane-proc-XXXXXX";
  const std::filesystem::path proc = mkdtemp(pattern);
  Write(proc / "1" / "comm", "systemd\n");
  Write(proc / "1" / "maps", "7f00-7f01 r-xp 0 08:01 1 /usr/lib/libwlroots.so.10\n");
  Write(proc / "812" / "comm", "sway\n");
  Write(proc / "812" / "maps", "7f00-7f01 r-xp 0 08:01 1 /usr/lib/x86_64-linux-gnu/libwlroots.so.10\n");
  Write(proc / "900" / "comm", "labwc\n");  // its maps unreadable
  Write(proc / "902" / "comm", "weston\n");
  Write(proc / "self" / "comm", "sway\n");  // not a process number
  // A link in place of a file is not followed.
  std::filesystem::create_directories(proc / "901");
  Write(proc / "elsewhere", "river\n");
  std::filesystem::create_symlink(proc / "elsewhere", proc / "901" / "comm");

  setenv("SWAYSOCK", "/run/user/1000/sway-ipc.1000.812.sock", 1);
  setenv("XDG_CURRENT_DESKTOP", "sway", 1);
  DesktopClues clues = ReadDesktopClues(proc.string());
  unsetenv("SWAYSOCK");
  unsetenv("XDG_CURRENT_DESKTOP");

  EXPECT_EQ(clues.swaySock, "/run/user/1000/sway-ipc.1000.812.sock");
  EXPECT_EQ(clues.currentDesktop, "sway");
  std::sort(clues.processes.begin(), clues.processes.end(),
            [](const ProcessClue& a, const ProcessClue& b) { return a.name < b.name; });
  ASSERT_EQ(clues.processes.size(), 3u);
  EXPECT_EQ(clues.processes[0].name, "labwc");
  EXPECT_EQ(clues.processes[0].wlrootsSeries, 0);
  EXPECT_EQ(clues.processes[1].name, "sway");
  EXPECT_EQ(clues.processes[1].wlrootsSeries, 15);
  EXPECT_EQ(clues.processes[2].name, "weston");
  std::filesystem::remove_all(proc);

  EXPECT_TRUE(ReadDesktopClues((proc / "gone").string()).processes.empty());
}

}  // namespace
}  // namespace morvane
