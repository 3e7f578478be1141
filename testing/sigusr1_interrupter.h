// For the tests of waits that a signal handler interrupts, as the stop
// catcher's handlers do (POSIX): while it lives, SIGUSR1 has a handler that
// does nothing, and a thread of its own sends SIGUSR1 to the waiting thread
// every millisecond, so that one comes while it waits whatever the
// scheduling.
#ifndef MORVANE_TESTING_SIGUSR1_INTERRUPTER_H_
#define MORVANE_TESTING_SIGUSR1_INTERRUPTER_H_

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morvane {

class Sigusr1Interrupter {
 public:
  // Starts sending to target (the calling thread by default) after
  // startAfter.
  explicit Sigusr1Interrupter(std::chrono::milliseconds startAfter = std::chrono::milliseconds(0),
                              pthread_t target = pthread_self()) {
    struct sigaction action {};
    action.sa_handler = [](int /*signo*/) {};
    sigaction(SIGUSR1, &action, &previous_);
    thread_ = std::thread([this, startAfter, target] {
      std::this_thread::sleep_for(startAfter);
      while (!done_.load()) {
        pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  Sigusr1Interrupter(const Sigusr1Interrupter&) = delete;
  Sigusr1Interrupter& operator=(const Sigusr1Interrupter&) = delete;
  ~Sigusr1Interrupter() {
    done_.store(true);
    thread_.join();
    sigaction(SIGUSR1, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace morvane

#endif  // MORVANE_TESTING_SIGUSR1_INTERRUPTER_H_
