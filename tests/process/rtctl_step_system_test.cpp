// rtctl's step verbs on a stepwise system across processes: frame_viewComp
// and imgsend each own a stepwise context, and rtctl makes the viewer's
// context the master, runs, pauses, resets, watches and dissolves it.
#include "rtctl_runner.h"

#include "support/NamingService.h"
#include "support/Eventually.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <thread>
#include <utility>

namespace
{
  using namespace std::chrono_literals;
  using ::testing::HasSubstr;

  // Guards against hangs only.
  const auto timeout = 30s;

  // What "rtctl step status" showed.
  struct Observed
  {
    // Stays empty when the report has no status line, for example because rtctl failed; no
    // expected status matches that.
    std::string status;
    // Real counters are not negative, so -1 marks a report without a counter line.
    long counter = -1;
    std::string text;

    // The individual counter in a member's table row; -1 without one.
    long memberCounter(const std::string& name) const
    {
      // The dots of the name are escaped so that they match literally: imgsend0.rtc becomes
      // imgsend0\.rtc. The newline and four spaces tie the match to the start of a table row, and
      // the space behind the digits makes the group take the whole number. A row "    imgsend0.rtc
      // 4  Active" gives 4.
      std::smatch match;
      const std::regex row("\n    " + std::regex_replace(name, std::regex("\\."), "\\.") +
                           " +([0-9]+) ");
      return std::regex_search(text, match, row) ? std::stol(match[1].str()) : -1;
    }
  };

  class RtctlStepping : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb when there is none)";
      viewer = start("frame_viewComp", {});
      sender = start("imgsend", {"-r", "0", "-s", "64x48"});
      ASSERT_TRUE(fromBoth(
        [&] { return naming.isBound("frame_view0.rtc") && naming.isBound("imgsend0.rtc"); }));
      master = path("frame_view0.rtc");
    }

    void TearDown() override
    {
      // The pointers are null after a skipped SetUp. A process is waited for only if the signal
      // could be sent, which covers the test that has already killed the viewer.
      for (ChildProcess* process : {viewer.get(), sender.get()})
        if (process != nullptr && process->signal(SIGTERM))
          process->waitExit(10s);
    }

    std::unique_ptr<ChildProcess> start(const std::string& program, std::vector<std::string> args)
    {
      ChildOptions options;
      options.args = std::move(args);
      // These options are shared by both programs: the loopback endpoint, plain instance names,
      // the stepwise context type and this fixture's naming service. They go behind the program's
      // own arguments, each as a separate "-o" pair.
      for (const std::string& option :
           {std::string("corba.endpoint:127.0.0.1:"), std::string("naming.formats:%n.rtc"),
            std::string("exec_cxt.periodic.type:StepwiseExecutionContext"),
            "corba.nameservers:" + naming.address()})
        options.args.insert(options.args.end(), {"-o", option});
      return std::make_unique<ChildProcess>(binaryPath(program), options);
    }

    std::string path(const std::string& name) const { return "/" + naming.address() + "/" + name; }

    // Runs rtctl; its standard output when it succeeds, else a failure.
    std::string succeeds(const std::vector<std::string>& args)
    {
      // The failure message reads args[0] and args[1], so callers must pass at least two
      // arguments.
      const RtctlRun run = runRtctl(args);
      EXPECT_EQ(run.status, 0) << args[0] << " " << args[1] << ": " << run.err;
      return run.out;
    }

    // Takes one snapshot by running "rtctl step status" once and parsing it. Status, counter and
    // member rows of one Observed therefore belong to the same report, while two calls may see
    // different steps of a running system.
    Observed observe()
    {
      Observed seen;
      seen.text = succeeds({"step", "status", master});
      std::smatch match;
      // The status is either a name in capitals or the word "busy", which appears while a step is
      // still waiting for a member.
      if (std::regex_search(seen.text, match, std::regex("\n  Status +([A-Z_]+|busy)")))
        seen.status = match[1].str();
      if (std::regex_search(seen.text, match, std::regex("\n  Common counter +([0-9]+)")))
        seen.counter = std::stol(match[1].str());
      return seen;
    }

    // A wait for what the two processes bring about, over as soon as one
    // of them has ended.
    template <class Pred>
    ::testing::AssertionResult fromBoth(Pred&& pred)
    {
      return test_support::eventuallyFrom({viewer.get(), sender.get()}, std::forward<Pred>(pred));
    }

    ::testing::AssertionResult reaches(const std::string& status)
    {
      return fromBoth([&] { return observe().status == status; });
    }

    // The sender joins the viewer's context, and both are activated in
    // their own contexts.
    void formMaster(bool connectImages)
    {
      // The image ports are connected before anything is activated, so the viewer has a source of
      // images from the first step. Passing false leaves it without one.
      if (connectImages)
        succeeds({"con", path("imgsend0.rtc") + ":image", master + ":image"});
      EXPECT_EQ(succeeds({"step", "add", master, path("imgsend0.rtc")}), "RTC_OK\n");
      const Observed formed = observe();
      // Nobody has been activated yet, so the new master must be waiting, with both member
      // counters at their initial 1.
      EXPECT_EQ(formed.status, "WAITING_ALL_ACTIVATED");
      EXPECT_EQ(formed.memberCounter("frame_view0.rtc"), 1) << formed.text;
      EXPECT_EQ(formed.memberCounter("imgsend0.rtc"), 1) << formed.text;
      // Activation only starts the change; callers that need a stepping system wait for
      // ALL_ACTIVATED afterwards.
      succeeds({"act", path("imgsend0.rtc")});
      succeeds({"act", master});
    }

    // Runs "step run N --wait" in the background.
    std::unique_ptr<ChildProcess> startLongRun()
    {
      // runRtctl would block until the command ends, so the process is started directly and the
      // caller can signal it or read its output meanwhile. The step count is far beyond what a
      // test runs through, and the environment variable is unset as runRtctl does it.
      ChildOptions options;
      options.args = {"step", "run", "1000000", master, "--wait"};
      options.unsetEnv = {"RTCTL_NAMESERVER"};
      return std::make_unique<ChildProcess>(binaryPath("rtctl"), options);
    }

    // Declared before the processes, so it is destroyed after them.
    NamingService naming;
    std::unique_ptr<ChildProcess> viewer;
    std::unique_ptr<ChildProcess> sender;
    std::string master;
  };

  TEST_F(RtctlStepping, RunStopsAfterExactlyTheStepsAskedFor)
  {
    formMaster(true);
    ASSERT_TRUE(reaches("ALL_ACTIVATED"));
    succeeds({"step", "pause", master});
    ASSERT_TRUE(reaches("PAUSING"));
    succeeds({"step", "reset", master});
    EXPECT_EQ(observe().counter, 1);

    const RtctlRun run = runRtctl({"step", "run", "3", master, "--wait"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // Off a terminal the progress comes in plain lines, the last one final.
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_THAT(run.err, HasSubstr("[####################] 3/3 steps  counter 4  PAUSING"));
    EXPECT_EQ(run.err.back(), '\n');
    const Observed ran = observe();
    EXPECT_EQ(ran.status, "PAUSING");
    EXPECT_EQ(ran.counter, 4);
    EXPECT_EQ(ran.memberCounter("frame_view0.rtc"), 4) << ran.text;
    EXPECT_EQ(ran.memberCounter("imgsend0.rtc"), 4) << ran.text;

    // Only the named member's counter restarts.
    succeeds({"step", "reset", master, "imgsend0.rtc"});
    const Observed reset = observe();
    EXPECT_EQ(reset.memberCounter("imgsend0.rtc"), 1) << reset.text;
    EXPECT_EQ(reset.memberCounter("frame_view0.rtc"), 4) << reset.text;

    // Resuming after a reached limit lets the stepping go on.
    succeeds({"step", "resume", master});
    EXPECT_TRUE(fromBoth([&] {
      const Observed seen = observe();
      return seen.status == "ALL_ACTIVATED" && seen.counter > 6;
    }));
  }

  TEST_F(RtctlStepping, WatchShowsTheRequestedNumberOfViews)
  {
    formMaster(true);
    ASSERT_TRUE(reaches("ALL_ACTIVATED"));
    const std::string out =
      succeeds({"step", "watch", master, "--interval", "0.1", "--count", "2"});
    const std::string heading = "execution context 0 of " + master + "\n";
    ASSERT_EQ(out.rfind(heading, 0), 0u) << out;
    const std::size_t second = out.find("\n" + heading);
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_EQ(out.find(heading, second + 1 + heading.size()), std::string::npos) << out;
    EXPECT_THAT(out.substr(second), HasSubstr("    imgsend0.rtc"));
    // Off a terminal nothing is redrawn.
    EXPECT_EQ(out.find_first_of("\r\033"), std::string::npos) << out;
  }

  TEST_F(RtctlStepping, RemovingTheOnlyParticipantEndsTheMaster)
  {
    formMaster(true);
    ASSERT_TRUE(reaches("ALL_ACTIVATED"));
    succeeds({"step", "remove", master, "imgsend0.rtc"});
    ASSERT_TRUE(reaches("NOT_MASTER"));
    const Observed alone = observe();
    EXPECT_EQ(alone.memberCounter("imgsend0.rtc"), -1) << alone.text;
    EXPECT_NE(alone.memberCounter("frame_view0.rtc"), -1) << alone.text;
  }

  TEST_F(RtctlStepping, CtrlCDuringARunPausesTheContext)
  {
    formMaster(true);
    ASSERT_TRUE(reaches("ALL_ACTIVATED"));
    succeeds({"step", "pause", master});
    ASSERT_TRUE(reaches("PAUSING"));

    const auto run = startLongRun();
    // The run has resumed the context once it steps again.
    ASSERT_TRUE(reaches("ALL_ACTIVATED"));
    ASSERT_TRUE(run->signal(SIGINT));
    EXPECT_EQ(run->waitExit(timeout), boost::optional<int>(130));
    const std::string err = run->text(ChildProcess::Stream::Stderr);
    EXPECT_THAT(err, HasSubstr("\nrtctl: interrupted; paused execution context 0 of " + master));
    EXPECT_TRUE(reaches("PAUSING"));
    // The message names the counter the context came to rest at, and the
    // steps counted from the run's start up to it.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
      err, match, std::regex("after ([0-9]+) of 1000000 steps \\(counter ([0-9]+)\\)\n")))
      << err;
    const Observed paused = observe();
    EXPECT_EQ(std::stol(match[2].str()), paused.counter) << err << paused.text;
  }

  TEST_F(RtctlStepping, RunFailsWhenTheMasterStopsAnswering)
  {
    formMaster(true);
    ASSERT_TRUE(reaches("ALL_ACTIVATED"));
    const auto run = startLongRun();
    ASSERT_TRUE(test_support::eventuallyFrom({viewer.get(), sender.get(), run.get()}, [&] {
      return run->text(ChildProcess::Stream::Stderr).find(" steps ") != std::string::npos;
    }));
    ASSERT_TRUE(viewer->signal(SIGKILL));
    EXPECT_EQ(run->waitExit(timeout), boost::optional<int>(1));
    EXPECT_THAT(run->text(ChildProcess::Stream::Stderr),
                HasSubstr("\nrtctl: cannot reach execution context 0 of " + master));
  }

  TEST_F(RtctlStepping, StatusNamesTheMemberAStepWaitsFor)
  {
    // Without images the viewer reports every execution as without data,
    // so the first step never ends.
    formMaster(false);
    ASSERT_TRUE(fromBoth(
      [&] { return observe().text.find("Waiting for: frame_view0.rtc\n") != std::string::npos; }));
    // The status answers all the same.
    const Observed stuck = observe();
    EXPECT_EQ(stuck.status, "ALL_ACTIVATED") << stuck.text;
    EXPECT_EQ(stuck.counter, 1) << stuck.text;
  }
  struct StatusSituation
  {
    const char* what;
    std::string component; // whose context is asked
    std::string status;
    std::vector<std::string> shown;    // regular expressions, each found in the report
    std::vector<std::string> notShown; // substrings absent from it
  };

  TEST_F(RtctlStepping, StatusExplainsEachSituation)
  {
    formMaster(true);
    ASSERT_TRUE(reaches("ALL_ACTIVATED"));
    const std::string masterPath = path("frame_view0.rtc");
    const auto check = [&](const StatusSituation& situation) {
      const RtctlRun run = runRtctl({"step", "status", path(situation.component)});
      EXPECT_EQ(run.status, 0) << situation.what << ": " << run.err;
      std::smatch match;
      ASSERT_TRUE(std::regex_search(run.out, match, std::regex("\n  Status +([A-Z_]+)\n")))
        << run.out;
      EXPECT_EQ(match[1].str(), situation.status) << situation.what << "\n" << run.out;
      for (const std::string& shown : situation.shown)
        EXPECT_TRUE(std::regex_search(run.out, std::regex(shown)))
          << situation.what << ": " << shown << "\n"
          << run.out;
      for (const std::string& absent : situation.notShown)
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr(absent))) << situation.what;
    };

    const StatusSituation allActive{
      "all active",
      "frame_view0.rtc",
      "ALL_ACTIVATED",
      {"\n    frame_view0\\.rtc +[0-9]+ +Active +", "\n    imgsend0\\.rtc +[0-9]+ +Active +"},
      {"Not active", "Takes part in"}};
    const StatusSituation participant{
      "participant",
      "imgsend0.rtc",
      "NOT_MASTER",
      {"\n    imgsend0\\.rtc +1 +Active +", "\n  Takes part in: " + masterPath +
                                              " \\(the master\\)\n"
                                              "  Ask the master: rtctl step status " +
                                              masterPath + "\n"},
      {"no master"}};
    check(allActive);
    check(participant);

    // What only a master does is refused on the participant, naming its
    // master.
    for (const char* verb : {"pause", "resume", "reset"})
      {
        const RtctlRun run = runRtctl({"step", verb, path("imgsend0.rtc")});
        EXPECT_EQ(run.status, 1) << verb;
        EXPECT_THAT(run.err, HasSubstr("is not a master (NOT_MASTER)")) << verb;
        EXPECT_THAT(run.err, HasSubstr("it takes part in the master of " + masterPath +
                                       ": 'rtctl step " + verb + " " + masterPath + "'"))
          << verb;
      }
    // Adding refused with a reason, never with a hint that would fail: the
    // participant's master steps the component already, and a context never
    // takes its own component as a member.
    const struct
    {
      std::string context;
      std::string member;
      std::string reason;
    } refusedAdds[] = {
      {path("imgsend0.rtc"), masterPath,
       "takes part in the master of " + masterPath + ", which steps " + masterPath + " already"},
      {path("imgsend0.rtc"), path("imgsend0.rtc"),
       "takes part in the master of " + masterPath + ", which steps " + path("imgsend0.rtc") +
         " already"},
      {masterPath, masterPath, masterPath + " is the own component of that context"},
      {masterPath, path("imgsend0.rtc"), "it is a member already"}};
    for (const auto& add : refusedAdds)
      {
        const RtctlRun run = runRtctl({"step", "add", add.context, add.member});
        EXPECT_EQ(run.status, 1) << add.context << " " << add.member;
        EXPECT_THAT(run.err, HasSubstr(add.reason)) << add.context << " " << add.member;
      }
    // The master's own refusals of names it lacks.
    for (const char* verb : {"remove", "reset"})
      {
        const RtctlRun run = runRtctl({"step", verb, masterPath, "other.rtc"});
        EXPECT_EQ(run.status, 1) << verb;
        EXPECT_THAT(run.err,
                    HasSubstr("no member 'other.rtc' in execution context 0 of " + masterPath))
          << verb;
      }

    // One member inactive in its own context: the master waits for it.
    succeeds({"deact", path("imgsend0.rtc")});
    ASSERT_TRUE(reaches("WAITING_ALL_ACTIVATED"));
    check({"one inactive",
           "frame_view0.rtc",
           "WAITING_ALL_ACTIVATED",
           {"\n    imgsend0\\.rtc +[0-9]+ +Inactive +",
            "\n  Not active: imgsend0\\.rtc \\(Inactive\\)\n"},
           {"frame_view0.rtc (Inactive)"}});

    // Taken out of the master, the sender's context stands alone.
    succeeds({"step", "remove", masterPath, "imgsend0.rtc"});
    ASSERT_TRUE(reaches("NOT_MASTER"));
    check({"not a master",
           "imgsend0.rtc",
           "NOT_MASTER",
           {"\n  Takes part in: no master \\(a stand-alone context"},
           {"Ask the master"}});
  }

  TEST_F(RtctlStepping, RunAndWatchShowTheStepRate)
  {
    formMaster(true);
    ASSERT_TRUE(reaches("ALL_ACTIVATED"));
    const std::string out =
      succeeds({"step", "watch", master, "--interval", "0.2", "--count", "3"});
    EXPECT_TRUE(std::regex_search(out, std::regex("\n  Steps per second +[0-9]+\\.[0-9]\n")))
      << out;
    succeeds({"step", "pause", master});
    ASSERT_TRUE(reaches("PAUSING"));
    const RtctlRun run = runRtctl({"step", "run", "300", master, "--wait"});
    ASSERT_EQ(run.status, 0) << run.err;
    // On a slow machine the run may end before a progress line falls
    // within it: the last line (PAUSING again) shows the rate then.
    EXPECT_TRUE(std::regex_search(run.err, std::regex("  [A-Z_]+  [0-9]+\\.[0-9] steps/s")))
      << run.err;
  }
} // namespace
