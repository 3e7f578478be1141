#include "base/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace morvane {
namespace {

// A console that takes nothing while held, as a terminal on hold: a write
// waits until it is let go.
class HeldConsole : public Console {
 public:
  void Write(ConsoleStream stream, std::string_view text) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    --waiting_;
    (stream == ConsoleStream::kOut ? out : err).append(text);
    written.append(text);
    changed_.notify_all();
  }
  void WaitUntilAWriteWaits() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  void LetGo() {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Once it returns, the write of text is over but for its return.
  void WaitUntilWritten(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this, &text] { return written.find(text) != std::string::npos; });
  }
  // Read once nothing writes any more.
  std::string out;
  std::string err;
  std::string written;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = true;
  int waiting_ = 0;
};

// Whether body returned within a time no working run comes near; a body
// that waits for the held console never does.
bool ReturnsWhileHeld(const std::function<void()>& body, HeldConsole& held) {
  std::future<void> done = std::async(std::launch::async, body);
  const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  held.LetGo();
  done.wait();
  return returned;
}

// Writes return at once while the console behind is held; then everything
// reaches it whole and in order, each stream's latest state replacing the
// ones still waiting right before it, and nothing else skipped.
TEST(WriteBehindConsoleTest, NeverWaitsAndLosesNothingButSkippedStates) {
  HeldConsole held;
  WriteBehindConsole behind(held);
  behind.Write(ConsoleStream::kOut, "00: 064 [40]\n");
  held.WaitUntilAWriteWaits();
  EXPECT_TRUE(ReturnsWhileHeld(
      [&behind] {
        behind.Write(ConsoleStream::kErr, "note\n");
        for (const char* state : {"\r1", "\r2", "\r3"}) behind.WriteLatest(ConsoleStream::kErr, state);
        behind.Write(ConsoleStream::kOut, "01: 010 [0a]\n");
        behind.WriteLatest(ConsoleStream::kErr, "\r4");
        behind.WriteLatest(ConsoleStream::kOut, "\rout");
        behind.WriteLatest(ConsoleStream::kErr, "\r5");
        behind.WriteLatest(ConsoleStream::kErr, "\r6");
        behind.Write(ConsoleStream::kErr, "\r \r");
      },
      held));
  behind.Finish();
  EXPECT_EQ(held.written, "00: 064 [40]\nnote\n\r301: 010 [0a]\n\r4\rout\r6\r \r");
  EXPECT_EQ(held.out, "00: 064 [40]\n01: 010 [0a]\n\rout");
  EXPECT_EQ(held.err, "note\n\r3\r4\r6\r \r");
  // Once finished, writes go straight through.
  behind.Write(ConsoleStream::kOut, "after\n");
  behind.WriteLatest(ConsoleStream::kErr, "\r7");
  EXPECT_EQ(held.written, "00: 064 [40]\nnote\n\r301: 010 [0a]\n\r4\rout\r6\r \rafter\n\r7");
}

// Standard error, for the test, on a pipe that a reader empties slowly.
class SlowReader {
 public:
  explicit SlowReader(int flags) {
    int ends[2];
    if (pipe(ends) != 0) return;
    readEnd_ = ends[0];
    fcntl(ends[1], F_SETFL, flags);
    savedErr_ = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    reader_ = std::thread([this] {
      char buffer[512];
      ssize_t got = 0;
      while ((got = read(readEnd_, buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<size_t>(got));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  // Puts standard error back and returns what reached the reader.
  std::string Finish() {
    dup2(savedErr_, STDERR_FILENO);
    close(savedErr_);
    reader_.join();
    close(readEnd_);
    return received;
  }

 private:
  int readEnd_ = -1;
  int savedErr_ = -1;
  std::thread reader_;
  std::string received;
};

// Every text goes out whole, also to a file that someone sharing it made
// non-blocking and that fills up.
// Finishing within a time limit: a console that takes everything gets it
// all; one that takes nothing (a pipe nobody reads) costs no more than the
// limit, and what it did not take is dropped, but for the write it is in.
// Later writes go straight to it.
TEST(WriteBehindConsoleTest, FinishWithinGivesUpOnAConsoleThatTakesNothing) {
  {
    HeldConsole held;
    held.LetGo();
    WriteBehindConsole behind(held);
    behind.Write(ConsoleStream::kOut, "one\n");
    behind.Write(ConsoleStream::kErr, "two\n");
    EXPECT_TRUE(behind.FinishWithin(std::chrono::seconds(20)));
    EXPECT_EQ(held.written, "one\ntwo\n");
  }
  HeldConsole held;
  WriteBehindConsole behind(held);
  behind.Write(ConsoleStream::kOut, "first\n");
  held.WaitUntilAWriteWaits();
  behind.Write(ConsoleStream::kOut, "second\n");
  behind.WriteLatest(ConsoleStream::kErr, "line\r");
  bool passedOn = true;
  EXPECT_TRUE(ReturnsWhileHeld([&] { passedOn = behind.FinishWithin(std::chrono::milliseconds(50)); }, held));
  EXPECT_FALSE(passedOn);
  held.WaitUntilWritten("first\n");
  behind.Write(ConsoleStream::kErr, "after\n");
  held.WaitUntilWritten("after\n");
  EXPECT_EQ(held.written, "first\nafter\n");
  behind.Finish();
}

TEST(StdioConsoleTest, TextGoesOutWholeThroughAFullPipe) {
  for (const int flags : {0, O_NONBLOCK}) {
    SCOPED_TRACE(flags == 0 ? "blocking" : "non-blocking");
    std::string expected;
    StdioConsole console;
    SlowReader reader(flags);
    for (int i = 0; i < 40; ++i) {
      const std::string text(4096, static_cast<char>('a' + i % 26));
      console.Write(ConsoleStream::kErr, text);
      expected += text;
    }
    const std::string received = reader.Finish();
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
  }
}

}  // namespace
}  // namespace morvane
