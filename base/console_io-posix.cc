#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/console.h"
#include "base/console_io.h"

namespace morvane {

void WriteToStandardStream(ConsoleStream stream, std::string_view text) {
  const int fd = stream == ConsoleStream::kOut ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone sharing the file made it non-blocking: wait until it takes
      // more, as a blocking write would.
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return;
    } else {
      return;
    }
  }
}

void StdioConsole::Write(ConsoleStream stream, std::string_view text) { WriteToStandardStream(stream, text); }

bool StandardStreamIsTerminal(ConsoleStream stream) {
  return isatty(stream == ConsoleStream::kErr ? STDERR_FILENO : STDOUT_FILENO) == 1;
}

void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: fd itself, as the ones below it are open.
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || null == fd) continue;
    dup2(null, fd);
    close(null);
  }
}

std::thread StartQuietThread(std::function<void()> body) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so the signals are blocked before it starts and the
  // caller's own mask is put back afterwards; blocking them inside body would leave a gap.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace morvane
