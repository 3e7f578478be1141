// Watches the lock states from a process of its own, as a keyboard (the key
// device among them) shows them, for the tests of morvane.exe under Wine:
//
//   morvane_lock_watch STEP_MS STOP_FILE
//
// Reads the three locks, prints "watching", then polls them about every
// millisecond and prints "change caps|num|scroll on|off" for each change as
// it sees it, until STOP_FILE exists. Then prints what the key device made
// of the changes, read as a signal of that step time:
//
//   start seen|missed
//   bytes N: XX XX ...
//   complete yes|no
//   end caps off, num off, scroll off
//
// The last line is the levels read last. Exits with status 0, 2 on a usage
// error. Wine shows a program the locks as all off at its first read, so
// start it in a fresh wineserver, before the program it watches.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/indicator_timeline.h"
#include "sim/led_receiver.h"

#include <windows.h>

namespace morvane {
namespace {

constexpr const char* kNames[3] = {"caps", "num", "scroll"};

LockLevels ReadLevels() {
  LockLevels levels;
  for (const Lock lock : kAllLocks) {
    SetLevel(levels, lock, (GetKeyState(VirtualKeyOf(lock)) & 1) != 0);
  }
  return levels;
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

int Watch(int stepMs, const char* stopFile) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  const LockLevels before = ReadLevels();
  LockLevels now = before;
  std::vector<IndicatorEvent> changes;
  std::printf("watching\n");
  std::fflush(stdout);
  timeBeginPeriod(1);
  for (unsigned round = 0;; ++round) {
    if (round % 50 == 0 && Exists(stopFile)) break;
    const LockLevels read = ReadLevels();
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    const auto timeUs = static_cast<uint64_t>((ticks.QuadPart - start.QuadPart) * 1'000'000 / frequency.QuadPart);
    for (const Lock lock : kAllLocks) {
      const bool on = LevelOf(read, lock);
      if (on == LevelOf(now, lock)) continue;
      SetLevel(now, lock, on);
      changes.push_back({IndicatorEvent::Kind::kChange, timeUs, lock, on});
      std::printf("change %s %s\n", kNames[IndexOf(lock)], on ? "on" : "off");
      std::fflush(stdout);
    }
    Sleep(1);
  }
  timeEndPeriod(1);

  const LedReception reception = DecodeLedTimeline(GroupIntoBatches(changes, WindowForStep(stepMs)), before);
  std::printf("start %s\n", reception.startSeen ? "seen" : "missed");
  std::printf("bytes %zu:", reception.bytes.size());
  for (const uint8_t byte : reception.bytes) std::printf(" %02X", byte);
  std::printf("\ncomplete %s\n", reception.complete ? "yes" : "no");
  std::printf("end %s\n", LevelsText(ReadLevels()).c_str());
  return 0;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char* end = nullptr;
  const long stepMs = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || stepMs < 0 || stepMs > 60'000) return 2;
  return morvane::Watch(static_cast<int>(stepMs), argv[2]);
}
