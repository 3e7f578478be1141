// A request to stop the LED signal early: the user pressed Ctrl+C, the
// session is closing, the process was asked to terminate. Raised from a
// signal handler or from another thread, read by the encoder and by the
// keyboard hosts, whose waits end early once it is raised.
#ifndef MORVANE_LEDLINK_STOP_REQUEST_H_
#define MORVANE_LEDLINK_STOP_REQUEST_H_

#include <atomic>

namespace morvane {

class StopRequest {
 public:
  // Records the exit status the run is to end with (non-zero). The first
  // request wins; later ones change nothing. Safe in a signal handler.
  void Raise(int status) noexcept {
    int none = 0;
    status_.compare_exchange_strong(none, status);
  }
  // 0 until a request came, then the status it asked for.
  int Status() const noexcept { return status_.load(); }
  bool Raised() const noexcept { return Status() != 0; }

  // Ctrl+Z. Once the lights change, the signal cannot pause: the request is
  // kept, said on the live line, and the run suspends after its result.
  // Safe in a signal handler.
  void AskSuspend() noexcept { suspendAsked_.store(true); }
  bool SuspendAsked() const noexcept { return suspendAsked_.load(); }
  // The first light is about to change: from here on Ctrl+Z waits for the
  // end. Before it, the run suspends at once.
  void MarkLightsChanging() noexcept { lightsChanging_.store(true); }
  bool LightsChanging() const noexcept { return lightsChanging_.load(); }
  // A suspension before the first light ended (fg): the countdown before
  // the signal starts again. Counts them. Safe in a signal handler.
  void NoteResumed() noexcept { resumptions_.fetch_add(1); }
  unsigned Resumptions() const noexcept { return resumptions_.load(); }

 private:
  static_assert(std::atomic<int>::is_always_lock_free, "a signal handler raises it");
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");
  static_assert(std::atomic<unsigned>::is_always_lock_free, "a signal handler counts it");
  std::atomic<int> status_{0};
  std::atomic<bool> suspendAsked_{false};
  std::atomic<bool> lightsChanging_{false};
  std::atomic<unsigned> resumptions_{0};
};

// Catches the user's requests to stop (Ctrl+C and the like) for as long as it
// lives, raising a StopRequest instead of ending the process; destroying it
// puts back what was there before.
class StopRequestCatcher {
 public:
  StopRequestCatcher() = default;
  StopRequestCatcher(const StopRequestCatcher&) = delete;
  StopRequestCatcher& operator=(const StopRequestCatcher&) = delete;
  virtual ~StopRequestCatcher() = default;
  // Once the signal and its clean-up are over: from then on the requests to
  // stop end the process as they usually do, so that nothing left to do (a
  // write to a pipe nobody reads) can outlive one. What else the catcher
  // holds back stays so until it is destroyed.
  virtual void StopCatching() {}
};

}  // namespace morvane

#endif  // MORVANE_LEDLINK_STOP_REQUEST_H_
