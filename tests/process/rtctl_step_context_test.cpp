// rtctl's step verbs on stand-alone imgsend hosts: the report of a context
// that is no master, and the failures a tool must name instead of
// reporting success.
#include "rtctl_runner.h"

#include "support/ChildProcess.h"
#include "support/NamingService.h"
#include "support/TestHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{
  using namespace std::chrono_literals;
  using ::testing::HasSubstr;
  using ::testing::MatchesRegex;

  // Guards against hangs only.
  const auto startTimeout = 30s;

  // Each test gets a naming service of its own, shared by the hosts it starts and the rtctl calls
  // it makes. Hosts receive the service's address as an option. rtctl finds it in the component
  // path, "/" + address + "/" + name, so RTCTL_NAMESERVER can stay unset.
  class StandAloneContexts : public ::testing::Test
  {
  protected:
    // An imgsend host whose component registers as "<prefix>imgsend0.rtc".
    std::unique_ptr<ChildProcess> startSender(const std::string& prefix, bool stepwise)
    {
      ChildOptions options;
      // The prefix stands before %n so that several imgsend hosts fit into one naming service:
      // "gone_" yields gone_imgsend0.rtc beside the imgsend0.rtc of an empty prefix.
      options.args = {"-r", "0",
                      "-s", "16x16",
                      "-o", "corba.endpoint:127.0.0.1:",
                      "-o", "corba.nameservers:" + naming.address(),
                      "-o", "naming.formats:" + prefix + "%n.rtc"};
      // Without this option the host keeps its default context. The failure cases need such a
      // host: they expect its context to be reported as PERIODIC at 1000 Hz and as not stepwise.
      if (stepwise)
        options.args.insert(options.args.end(),
                            {"-o", "exec_cxt.periodic.type:StepwiseExecutionContext"});
      auto host = std::make_unique<ChildProcess>(binaryPath("imgsend"), options);
      const std::string name = prefix + "imgsend0.rtc";
      // rtctl must not run before the name is bound, or it would fail for the wrong reason. This
      // is EXPECT because a gtest ASSERT cannot be used in a function that returns a value; the
      // host is returned even when the wait failed.
      EXPECT_TRUE(waitForBindingBy(*host, naming, name, startTimeout)) << host->report();
      return host;
    }

    std::string path(const std::string& name) const { return "/" + naming.address() + "/" + name; }

    // The arguments with "PATH" replaced by the path of the named component.
    std::vector<std::string> withPath(std::vector<std::string> args, const std::string& name) const
    {
      // Only an argument that is exactly "PATH" changes. In {"step", "add", "PATH", other} the
      // third becomes the component's path, and `other`, a full path already, stays. The list is
      // taken by value, so the case table is left as it was.
      for (std::string& arg : args)
        if (arg == "PATH")
          arg = path(name);
      return args;
    }

    // A fixture member outlives the test body's locals, so the hosts held there are destroyed
    // before the naming service they registered with.
    NamingService naming;
  };

  TEST_F(StandAloneContexts, StatusShowsTheOwnerAloneAndNoMaster)
  {
    const auto host = startSender("", true);
    const RtctlRun run = runRtctl({"step", "status", path("imgsend0.rtc")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // MatchesRegex has to match the whole output, so an extra or missing line fails the test. Run
    // times vary and are matched by pattern only, while the counter must be 1.
    EXPECT_THAT(
      run.out,
      MatchesRegex(
        "execution context 0 of " + path("imgsend0.rtc") +
        "\n"
        "  Status          NOT_MASTER\n"
        "  Common counter  1\n"
        "  Members:\n"
        "    NAME  +COUNTER  STATE  +STATUS  +GROSS \\[s\\]  NET \\[s\\]\n"
        "    imgsend0.rtc  1  +Inactive  READY_TO_EXEC  +[0-9]+\\.[0-9]{6}  +[0-9]+\\.[0-9]{6}\n"
        "  Takes part in: no master \\(a stand-alone context; 'rtctl step add PATH MEMBER_PATH'\n"
        "                 makes it the master of MEMBER_PATH\\)\n"));
  }

  struct FailureCase
  {
    const char* what;
    std::vector<std::string> args; // "PATH" stands for the path of `component`
    // The name whose path replaces "PATH". It need not belong to a living host: "nobody.rtc" was
    // never bound.
    std::string component;
    std::string message; // part of stderr
  };

  TEST_F(StandAloneContexts, FailuresAreNamedWithExitStatusOne)
  {
    const auto stepwise = startSender("", true);
    const auto periodic = startSender("periodic_", false);
    const auto gone = startSender("gone_", true);
    // SIGKILL leaves the host no chance to unbind its name. The name therefore still resolves, and
    // rtctl must say "cannot reach" instead of "no such object".
    ASSERT_TRUE(gone->signal(SIGKILL));
    // The process has to be gone before the first case asks for it.
    gone->waitExit(10s);

    // The table is built inside the test because the expected messages contain paths with this
    // run's naming address.
    const std::vector<FailureCase> cases = {
      {"a context without a stepwise service",
       {"step", "status", "PATH"},
       "periodic_imgsend0.rtc",
       "execution context 0 of " + path("periodic_imgsend0.rtc") +
         " is no stepwise execution context"},
      {"a component whose process is gone",
       {"step", "pause", "PATH"},
       "gone_imgsend0.rtc",
       "cannot reach " + path("gone_imgsend0.rtc")},
      {"a name nobody bound", {"step", "status", "PATH"}, "nobody.rtc", "no such object"},
      {"waiting on a context that is no master",
       {"step", "run", "3", "PATH", "--wait"},
       "imgsend0.rtc",
       "is not a master (NOT_MASTER): it runs no steps"},
      {"adding a component whose process is gone",
       {"step", "add", "PATH", path("gone_imgsend0.rtc")},
       "imgsend0.rtc",
       "cannot reach " + path("gone_imgsend0.rtc")},
      {"adding a component its own periodic context executes",
       {"step", "add", "PATH", path("periodic_imgsend0.rtc")},
       "imgsend0.rtc",
       "cannot add " + path("periodic_imgsend0.rtc") + " to execution context 0 of " +
         path("imgsend0.rtc") + ": its own running PERIODIC context at 1000 Hz executes it"},
      // What only a master does is refused on a context that runs no steps.
      {"pausing a context that is no master",
       {"step", "pause", "PATH"},
       "imgsend0.rtc",
       "is not a master (NOT_MASTER): it runs no steps to pause; it stands alone"},
      {"resuming a context that is no master",
       {"step", "resume", "PATH"},
       "imgsend0.rtc",
       "is not a master (NOT_MASTER): it runs no steps to resume; it stands alone"},
      {"resetting a context that is no master",
       {"step", "reset", "PATH"},
       "imgsend0.rtc",
       "is not a master (NOT_MASTER): it counts no steps"},
      {"running steps on a context that is no master",
       {"step", "run", "5", "PATH"},
       "imgsend0.rtc",
       "is not a master (NOT_MASTER): it runs no steps"},
      {"removing from a context that is no master",
       {"step", "remove", "PATH", "imgsend0.rtc"},
       "imgsend0.rtc",
       "is not a master (NOT_MASTER): it has no participants to remove"},
    };
    for (const FailureCase& c : cases)
      {
        const RtctlRun run = runRtctl(withPath(c.args, c.component));
        // These checks are not fatal, so one failing case does not hide those after it; `what`
        // tells which case failed.
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_THAT(run.err, ::testing::StartsWith("rtctl: ")) << c.what;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.what;
      }
    // None of this changed the stand-alone context.
    EXPECT_THAT(runRtctl({"step", "status", path("imgsend0.rtc")}).out,
                HasSubstr("NOT_MASTER\n  Common counter  1\n"));
  }
} // namespace
