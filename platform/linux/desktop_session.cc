#include "platform/linux/desktop_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace morvane {
namespace {

// Compositors built on wlroots. Before wlroots 0.17 the library itself wrote
// a keyboard's whole LED state after every key event, so all of them did.
// Hyprland (which left wlroots) resets the lights on focus changes only.
constexpr std::array<std::string_view, 8> kWlrootsCompositors = {"sway",   "labwc", "wayfire", "river",
                                                                 "hikari", "cage",  "dwl",     "phoc"};

// Wayland compositors that keep their own lock state and are not on wlroots.
constexpr std::array<std::string_view, 7> kOtherCompositors = {"weston",   "gnome-shell", "mutter",     "kwin_wayland",
                                                               "Hyprland", "niri",        "cosmic-comp"};

// The first series in which wlroots writes the LEDs only when they change.
constexpr int kFirstQuietSeries = 17;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string_view> WlrootsCompositor(std::string_view name) {
  for (const std::string_view known : kWlrootsCompositors) {
    if (SameName(name, known)) return known;
  }
  return std::nullopt;
}

// Reads the leading decimal digits of text at pos; -1 when there are none.
int Number(std::string_view text, size_t pos) {
  int value = -1;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0 && value < 1000) {
    value = (value < 0 ? 0 : value * 10) + (text[pos] - '0');
    ++pos;
  }
  return value;
}

// The compositor the environment names, if it is one on wlroots.
std::optional<std::string_view> NamedByEnvironment(const DesktopClues& clues) {
  if (!clues.swaySock.empty()) return "sway";
  std::string_view rest = clues.currentDesktop;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    if (std::optional<std::string_view> known = WlrootsCompositor(rest.substr(0, colon))) return known;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<std::string_view> OtherCompositor(std::string_view name) {
  for (const std::string_view known : kOtherCompositors) {
    if (SameName(name, known)) return known;
  }
  return std::nullopt;
}

bool IsCompositor(std::string_view name) { return WlrootsCompositor(name) || OtherCompositor(name); }

bool Rewrites(int series) { return series < kFirstQuietSeries; }  // 0, unknown, counts as rewriting

}  // namespace

int WlrootsSeries(std::string_view maps) {
  constexpr std::string_view kLibrary = "libwlroots";
  for (size_t at = maps.find(kLibrary); at != std::string_view::npos; at = maps.find(kLibrary, at + 1)) {
    const std::string_view rest = maps.substr(at + kLibrary.size());
    if (rest.starts_with(".so.")) {
      const int soname = Number(rest, 4);
      if (soname > 0) return soname + 5;
    } else if (rest.starts_with("-0.")) {
      const int series = Number(rest, 3);
      if (series > 0) return series;
    }
  }
  return 0;
}

std::optional<std::string> FindKeyRewritingDesktop(const DesktopClues& clues) {
  if (std::optional<std::string_view> named = NamedByEnvironment(clues)) {
    // The session says which compositor it is; its process, when it can be
    // seen, says which wlroots it runs on.
    bool quiet = false;
    for (const ProcessClue& process : clues.processes) {
      if (!SameName(process.name, *named) || process.wlrootsSeries == 0) continue;
      if (Rewrites(process.wlrootsSeries)) return std::string(*named);
      quiet = true;
    }
    if (quiet) return std::nullopt;
    return std::string(*named);
  }
  for (const ProcessClue& process : clues.processes) {
    std::optional<std::string_view> known = WlrootsCompositor(process.name);
    if (known && Rewrites(process.wlrootsSeries)) return std::string(*known);
  }
  return std::nullopt;
}

std::optional<std::string> FindWaylandDesktop(const DesktopClues& clues) {
  for (const ProcessClue& process : clues.processes) {
    if (IsCompositor(process.name)) return process.name;
  }
  if (std::optional<std::string_view> named = NamedByEnvironment(clues)) return std::string(*named);
  if (clues.waylandDisplay.empty()) return std::nullopt;
  const std::string_view desktops = clues.currentDesktop;
  const std::string_view first = desktops.substr(0, desktops.find(':'));
  return first.empty() ? std::string("the desktop") : std::string(first);
}

namespace {

// At most limit bytes of a file under /proc, without following a link and
// without blocking; empty when it cannot be read.
std::string ReadBounded(const std::string& path, size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  while (text.size() < limit) {
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool AllDigits(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (std::isdigit(static_cast<unsigned char>(*name)) == 0) return false;
  }
  return true;
}

// A compositor's maps run to some hundred kilobytes; a process that maps far
// more is no reason to read on.
constexpr size_t kMapsLimit = size_t{4} << 20;
// Enough processes for any desktop machine; /proc of a big server is not
// read to its end.
constexpr int kProcessLimit = 65536;

}  // namespace

DesktopClues ReadDesktopClues(const std::string& proc) {
  DesktopClues clues;
  clues.swaySock = Variable("SWAYSOCK");
  clues.currentDesktop = Variable("XDG_CURRENT_DESKTOP");
  clues.waylandDisplay = Variable("WAYLAND_DISPLAY");
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(proc.c_str()), closedir);
  if (!directory) return clues;
  int seen = 0;
  while (const dirent* entry = readdir(directory.get())) {
    if (!AllDigits(entry->d_name)) continue;
    if (++seen > kProcessLimit) break;
    const std::string base = proc + "/" + entry->d_name;
    std::string name = ReadBounded(base + "/comm", 64);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (WlrootsCompositor(name)) {
      clues.processes.push_back({name, WlrootsSeries(ReadBounded(base + "/maps", kMapsLimit))});
    } else if (OtherCompositor(name)) {
      clues.processes.push_back({name, 0});
    }
  }
  return clues;
}

}  // namespace morvane
