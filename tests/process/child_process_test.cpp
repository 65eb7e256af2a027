// The test support's child processes: a wait on what a child is to bring
// about ends when the child ends, the failure tells how it ended and what
// it said last, a child does not outlive a test that crashed, and a child
// the test stopped is not ended with the shell that started the test.
#include "support/ChildProcess.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace
{
  using namespace std::chrono_literals;
  using test_support::eventually;
  using test_support::eventuallyFrom;
  using test_support::eventuallyWhileRunning;
  using test_support::patience;

  std::unique_ptr<ChildProcess> shell(const std::string& script)
  {
    ChildOptions options;
    options.args = {"-c", script};
    return std::unique_ptr<ChildProcess>(new ChildProcess("sh", options));
  }

  TEST(ChildProcessWait, EndsWhenTheChildEndsWithoutTheState)
  {
    struct Case
    {
      const char* script;
      bool stateReached;   // the child creates the file before it ends
      const char* failure; // in the failed wait's message besides the last line
    };
    for (const Case& c : {Case{"echo first; echo last words; exit 3", false, "ended with status 3"},
                          Case{"echo last words; kill -9 $$", false, "ended with status 137"},
                          Case{"touch made; exit 0", true, ""}})
      {
        std::unique_ptr<ChildProcess> child = shell(c.script);
        const std::string file = child->workdir() + "/made";
        const auto start = std::chrono::steady_clock::now();
        const ::testing::AssertionResult held =
          eventuallyFrom({child.get()}, [&] { return std::ifstream(file).good(); });
        EXPECT_EQ(c.stateReached, bool(held)) << c.script;
        EXPECT_LT(std::chrono::steady_clock::now() - start, patience)
          << c.script << ": the wait lasted its whole patience";
        if (!held)
          {
            EXPECT_FALSE(child->running()) << c.script << ": the wait gave up on a running child";
            const std::string message = held.message();
            EXPECT_NE(std::string::npos, message.find(c.failure)) << message;
            EXPECT_NE(std::string::npos, message.find("\nlast words")) << message;
            EXPECT_NE(std::string::npos, message.find("(pid " + std::to_string(child->pid())))
              << message;
          }
      }
  }

  TEST(ChildProcessWait, AnyOfSeveralEndingEndsTheWait)
  {
    std::unique_ptr<ChildProcess> staying = shell("exec sleep 300");
    std::unique_ptr<ChildProcess> leaving = shell("exit 1");
    EXPECT_FALSE(eventuallyWhileRunning({staying.get(), leaving.get()}, [] { return false; }));
    EXPECT_TRUE(staying->running());
  }

  TEST(ChildProcessReport, NamesTheExitStatusAndTheLastLines)
  {
    std::unique_ptr<ChildProcess> child =
      shell("for i in $(seq 30); do echo out$i; done; echo 'cannot open display' >&2; exit 3");
    ASSERT_TRUE(child->waitExit(patience));
    const std::string report = child->report(20);
    EXPECT_NE(std::string::npos, report.find("(pid " + std::to_string(child->pid()) + ")"))
      << report;
    EXPECT_NE(std::string::npos, report.find("ended with status 3")) << report;
    EXPECT_NE(std::string::npos, report.find("\nout11\n")) << report;
    EXPECT_NE(std::string::npos, report.find("\nout30\n")) << report;
    EXPECT_EQ(std::string::npos, report.find("\nout10\n")) << "only the last 20 lines\n" << report;
    EXPECT_NE(std::string::npos, report.find("\ncannot open display")) << report;

    std::unique_ptr<ChildProcess> running = shell("exec sleep 300");
    EXPECT_NE(std::string::npos, running->report().find("still runs"));
  }

  // State of a process from /proc: 0 when it is gone.
  char processState(pid_t pid)
  {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
      return 0;
    return line[line.rfind(')') + 2];
  }

  TEST(ChildProcessLifetime, AChildEndsWithATestThatCrashed)
  {
    int pids[2];
    ASSERT_EQ(0, ::pipe(pids));
    // This process stands for the test: it starts a child and dies by a
    // signal, so that no destructor ends the child.
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0)
      {
        ::close(pids[0]);
        ChildOptions options;
        options.args = {"300"};
        ChildProcess* child = new ChildProcess("sleep", options);
        const pid_t pid = child->pid();
        if (::write(pids[1], &pid, sizeof pid) != sizeof pid)
          ::_exit(1);
        ::raise(SIGKILL);
      }
    ::close(pids[1]);
    pid_t child = 0;
    const bool told = ::read(pids[0], &child, sizeof child) == sizeof child;
    ::close(pids[0]);
    int status = 0;
    ASSERT_EQ(test, ::waitpid(test, &status, 0));
    ASSERT_TRUE(told);
    EXPECT_TRUE(eventually([&] {
      const char state = processState(child);
      return state == 0 || state == 'Z';
    }))
      << "sleep (pid " << child << ") outlived the test that started it";
    ::kill(child, SIGKILL); // in case it did
  }

  // A test may stop a child (SIGSTOP) to play a peer that does not answer.
  // When the shell that started the test ends, the kernel sends SIGHUP and
  // SIGCONT to every process group left without a parent in its session
  // that holds a stopped process: a child in the test's own group would be
  // ended by that, and the test would fail for a fault it does not test.
  TEST(ChildProcessLifetime, AStoppedChildOutlivesTheShellThatStartedTheTest)
  {
    int pids[2];
    int stopped[2];
    ASSERT_EQ(0, ::pipe(pids));
    ASSERT_EQ(0, ::pipe(stopped));
    // This process stands for a shell: it leads a session of its own, starts
    // the test as a job and ends once the test has stopped its child.
    const pid_t shellPid = ::fork();
    ASSERT_GE(shellPid, 0);
    if (shellPid == 0)
      {
        ::close(pids[0]);
        if (::setsid() < 0)
          ::_exit(1);
        const pid_t test = ::fork();
        if (test == 0)
          {
            // A job of the shell: a process group of its own in its session.
            if (::setpgid(0, 0) != 0)
              ::_exit(1);
            ::close(stopped[0]);
            ChildOptions options;
            options.args = {"300"};
            ChildProcess* child = new ChildProcess("sleep", options);
            const pid_t both[2] = {::getpid(), child->pid()};
            child->signal(SIGSTOP);
            const bool isStopped = eventually([&] { return processState(both[1]) == 'T'; });
            if (!isStopped || ::write(pids[1], both, sizeof both) != sizeof both ||
                ::write(stopped[1], "s", 1) != 1)
              ::_exit(1);
            for (;;)
              ::pause();
          }
        ::close(stopped[1]);
        char byte = 0;
        ::_exit(test > 0 && ::read(stopped[0], &byte, 1) == 1 ? 0 : 1);
      }
    ::close(pids[1]);
    ::close(stopped[1]);
    int status = 0;
    ASSERT_EQ(shellPid, ::waitpid(shellPid, &status, 0));
    ::close(stopped[0]);
    pid_t both[2] = {0, 0};
    const bool told = ::read(pids[0], both, sizeof both) == sizeof both;
    ::close(pids[0]);
    ASSERT_TRUE(told && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the stand-in test did not stop its child";
    // The shell's exit sent whatever it sends before waitpid returned.
    EXPECT_EQ('T', processState(both[1]))
      << "the stopped child (pid " << both[1] << ") was woken or ended";
    ::kill(both[0], SIGKILL);
    ::kill(both[1], SIGKILL);
  }
} // namespace
