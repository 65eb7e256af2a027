// A program started by a test: its own working folder, its standard output
// and error captured to files, ended by its pid (SIGKILL) when the object
// goes out of scope without having been waited for, and killed by the
// system when the thread that started it ends (the test crashed, say).
// Start children from the test's main thread, or from a thread that
// outlives them.
#ifndef TEST_SUPPORT_CHILDPROCESS_H
#define TEST_SUPPORT_CHILDPROCESS_H

#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp> // failed assertions print optionals
#include <string>
#include <utility>
#include <vector>

namespace test_support
{
  struct ChildOptions
  {
    std::vector<std::string> args;          // argv[1...]
    std::map<std::string, std::string> env; // added to (or replacing in) the test's environment
    std::vector<std::string> unsetEnv;      // removed from the environment
    std::string workdir;                    // empty: a fresh folder owned by the ChildProcess
  };

  class ChildProcess
  {
  public:
    enum class Stream
    {
      Stdout,
      Stderr
    };

    // `program`: a path, or a name looked up in PATH. Throws
    // std::runtime_error when the process cannot be started.
    ChildProcess(const std::string& program, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    const std::string& workdir() const { return m_workdir; }

    // False when the process has already been reaped or kill() fails.
    bool signal(int signum);
    // Exit status once the process has ended within `timeout`: the exit code,
    // or 128 + the signal number when a signal ended it. Empty on time-out.
    boost::optional<int> waitExit(std::chrono::milliseconds timeout);
    bool running();

    // True as soon as a line of the stream contains `text`; false after
    // `timeout`, or as soon as the process has ended without printing it.
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout,
                     Stream stream = Stream::Stdout);
    std::string text(Stream stream = Stream::Stdout) const;
    std::vector<std::string> lines(Stream stream = Stream::Stdout) const;
    // Number of lines of the stream containing `text`.
    std::size_t countLines(const std::string& text, Stream stream = Stream::Stdout) const;

    // For a failure message: the program and its pid, whether it still
    // runs or the status it ended with, and the last `lastLines` lines of
    // its standard output and error.
    std::string report(std::size_t lastLines = 20);

  private:
    bool reap(int options);
    std::string path(Stream stream) const;

    std::string m_program;
    std::unique_ptr<TempDir> m_dir;
    std::string m_workdir;
    pid_t m_pid = -1;
    boost::optional<int> m_status;
  };

  // Polls `pred` as eventually() does; false after `timeout`, or as soon as
  // one of `processes` has ended with `pred` still false: a state that a
  // process was to bring about does not come once it is gone. Whether a
  // process had ended is read before `pred`, so that what it did just
  // before it ended still counts.
  template <class Pred>
  bool eventuallyWhileRunning(const std::vector<ChildProcess*>& processes, Pred&& pred,
                              std::chrono::milliseconds timeout = patience,
                              std::chrono::milliseconds slowest = std::chrono::milliseconds(50))
  {
    bool held = false;
    eventually(
      [&] {
        bool ended = false;
        for (ChildProcess* process : processes)
          ended = !process->running() || ended;
        held = pred();
        return held || ended;
      },
      timeout, slowest);
    return held;
  }

  // For a failure message: report() of each of `processes`.
  std::string reports(const std::vector<ChildProcess*>& processes);

  // eventuallyWhileRunning for an assertion
  // (EXPECT_TRUE(eventuallyFrom({&host}, pred))): its failure names each
  // process, whether it still runs or the status it ended with, and the
  // last lines of its output.
  template <class Pred>
  ::testing::AssertionResult
  eventuallyFrom(const std::vector<ChildProcess*>& processes, Pred&& pred,
                 std::chrono::milliseconds timeout = patience,
                 std::chrono::milliseconds slowest = std::chrono::milliseconds(50))
  {
    if (eventuallyWhileRunning(processes, std::forward<Pred>(pred), timeout, slowest))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the state did not come:\n" << reports(processes);
  }
} // namespace test_support

using test_support::ChildOptions;
using test_support::ChildProcess;

#endif
