#include "platform/linux/desktop_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/linux/directory_scan.h"
#include "platform/linux/small_files.h"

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

// What the detection reads, at most: a file read counts with all it read,
// one over its limit with its limit.
class ReadBudget {
 public:
  explicit ReadBudget(size_t bytes) : left_(bytes) {}
  std::optional<std::string> Read(const std::string& path, size_t limit) {
    limit = std::min(limit, left_);
    if (limit == 0) return std::nullopt;
    std::optional<std::string> text = ReadSmallFile(path, limit);
    const size_t spent = text ? text->size() : limit;
    left_ -= spent;
    spent_ += spent;
    return text;
  }
  bool Spent() const { return left_ == 0; }
  size_t spent() const { return spent_; }

 private:
  size_t left_;
  size_t spent_ = 0;
};

}  // namespace

uid_t PersonRunningMorvane() {
  if (geteuid() == 0) {
    // sudo says whom it runs for; root itself is the person otherwise.
    const std::string sudoUid = Variable("SUDO_UID");
    char* end = nullptr;
    errno = 0;
    const unsigned long uid = std::strtoul(sudoUid.c_str(), &end, 10);
    if (!sudoUid.empty() && *end == '\0' && errno == 0 && uid < static_cast<unsigned long>(static_cast<uid_t>(-1))) {
      return static_cast<uid_t>(uid);
    }
  }
  return getuid();
}

DesktopClues ReadDesktopClues(const std::string& proc, uid_t person) {
  DesktopClues clues;
  clues.swaySock = Variable("SWAYSOCK");
  clues.currentDesktop = Variable("XDG_CURRENT_DESKTOP");
  clues.waylandDisplay = Variable("WAYLAND_DISPLAY");
  ReadBudget budget(kDesktopReadBudget);
  int seen = 0;
  ScanDirectoryWhile(proc, [&](const char* entry) {
    if (!AllDigits(entry)) return true;
    if (++seen > kProcessLimit || budget.Spent()) return false;
    const std::string base = proc + "/" + entry;
    // Another user's processes are none of this run's business: their names
    // and maps are theirs to choose.
    struct stat owner {};
    if (lstat(base.c_str(), &owner) != 0 || !S_ISDIR(owner.st_mode) || owner.st_uid != person) return true;
    std::string name = budget.Read(base + "/comm", 64).value_or("");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (WlrootsCompositor(name)) {
      clues.processes.push_back({name, WlrootsSeries(budget.Read(base + "/maps", kMapsLimit).value_or(""))});
    } else if (OtherCompositor(name)) {
      clues.processes.push_back({name, 0});
    }
    return clues.processes.empty();
  });
  clues.bytesRead = budget.spent();
  return clues;
}

}  // namespace morvane
