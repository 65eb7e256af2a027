// The generic host rtcd started from one rtc.conf: it preloads the stepwise
// context module, the example component's module and the image sender's,
// creates both components in stepwise contexts, and a frame_viewComp's
// context steps them as master. The viewer's step waits for an image (its
// component is executed again until one has come), so the sender, whose
// images it shows, is a member too.
#include "rtctl_runner.h"

#include "support/ChildProcess.h"
#include "support/NamingService.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

namespace
{
  using namespace std::chrono_literals;
  using ::testing::HasSubstr;
  using Stream = ChildProcess::Stream;

  // Guards against hangs only.
  const auto patience = 30s;

  class GenericHost : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      if (std::string(RTCD_PROGRAM).empty())
        GTEST_SKIP() << "the middleware has no rtcd";
    }

    void TearDown() override
    {
      for (ChildProcess* process : {viewer.get(), host.get()})
        if (process != nullptr && process->signal(SIGTERM))
          process->waitExit(10s);
    }

    // rtcd with an rtc.conf holding `settings` after the keys every host
    // of these tests shares: the naming service, loopback, the load path of
    // the build's context and component modules and the test modules.
    void startHost(const std::string& settings)
    {
      const std::string conf =
        dir.write("rtc.conf", "corba.nameservers: " + naming.address() +
                                "\n"
                                "corba.endpoint: 127.0.0.1:\n"
                                "naming.formats: %n.rtc\n"
                                "manager.modules.load_path: " CONTEXT_MODULE_DIR
                                ", " COMPONENT_MODULE_DIR ", " TEST_MODULE_DIR "\n" +
                                settings);
      ChildOptions options;
      options.args = {"-f", conf};
      host = std::make_unique<ChildProcess>(RTCD_PROGRAM, options);
    }

    std::string path(const std::string& name) const { return "/" + naming.address() + "/" + name; }

    // Whether `process` has bound `name`; false as soon as it has ended.
    bool bound(ChildProcess& process, const std::string& name)
    {
      return waitForBindingBy(process, naming, name, patience);
    }

    std::string succeeds(const std::vector<std::string>& args)
    {
      const RtctlRun run = runRtctl(args);
      EXPECT_EQ(run.status, 0) << args[0] << " " << args[1] << ": " << run.err;
      return run.out;
    }

    std::string stepStatus(const std::string& name)
    {
      return succeeds({"step", "status", path(name)});
    }

    NamingService naming;
    TempDir dir{"generic-host"};
    std::unique_ptr<ChildProcess> host;
    std::unique_ptr<ChildProcess> viewer;
  };

  // The counter of a member's row in "rtctl step status"; -1 without one.
  long memberCounter(const std::string& status, const std::string& member)
  {
    std::smatch match;
    const std::regex row("\n    " + std::regex_replace(member, std::regex("\\."), "\\.") +
                         " +([0-9]+) ");
    return std::regex_search(status, match, row) ? std::stol(match[1].str()) : -1;
  }

  TEST_F(GenericHost, PreloadedStepwiseContextStepsHostedComponentsUnderAViewerMaster)
  {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb when there is none)";
    startHost("manager.modules.preload: StepwiseExecutionContext.so, Counter.so, imgsend.so\n"
              "manager.components.precreate: Counter, imgsend\n"
              "exec_cxt.periodic.type: StepwiseExecutionContext\n");
    ChildOptions options;
    for (const std::string& option :
         {std::string("corba.endpoint:127.0.0.1:"), std::string("naming.formats:%n.rtc"),
          std::string("exec_cxt.periodic.type:StepwiseExecutionContext"),
          "corba.nameservers:" + naming.address()})
      options.args.insert(options.args.end(), {"-o", option});
    viewer = std::make_unique<ChildProcess>(binaryPath("frame_viewComp"), options);
    ASSERT_TRUE(bound(*host, "Counter0.rtc") && bound(*host, "imgsend0.rtc")) << host->report();
    ASSERT_TRUE(bound(*viewer, "frame_view0.rtc")) << viewer->report();

    // Each hosted component's own context is a stepwise one, alone and not
    // stepping.
    EXPECT_THAT(stepStatus("Counter0.rtc"), HasSubstr("NOT_MASTER"));
    EXPECT_THAT(stepStatus("imgsend0.rtc"), HasSubstr("NOT_MASTER"));

    succeeds({"con", path("imgsend0.rtc") + ":image", path("frame_view0.rtc") + ":image"});
    for (const char* member : {"Counter0.rtc", "imgsend0.rtc"})
      EXPECT_EQ(succeeds({"step", "add", path("frame_view0.rtc"), path(member)}), "RTC_OK\n");
    for (const char* name : {"Counter0.rtc", "imgsend0.rtc", "frame_view0.rtc"})
      succeeds({"act", path(name)});
    std::string status;
    EXPECT_TRUE(test_support::eventuallyFrom(
      {host.get(), viewer.get()},
      [&] {
        status = stepStatus("frame_view0.rtc");
        return memberCounter(status, "Counter0.rtc") > 10 &&
               memberCounter(status, "imgsend0.rtc") > 10;
      },
      patience, 50ms))
      << status;
    EXPECT_THAT(status, HasSubstr("ALL_ACTIVATED"));
    EXPECT_EQ("", host->text(Stream::Stderr));
  }

  // Bad entries are logged at ERROR with the file and the reason; the good
  // ones load and create, and the host serves on.
  TEST_F(GenericHost, BadPreloadEntriesAreLoggedAndTheRestIsHosted)
  {
    startHost("manager.modules.preload: Missing.so, Counter.so(NoSuchInit), Counter.so\n"
              "manager.components.precreate: Nothing, Counter\n");
    ASSERT_TRUE(bound(*host, "Counter0.rtc")) << host->report();
    const std::string errors = host->text(Stream::Stderr);
    EXPECT_THAT(
      errors,
      HasSubstr("Module \"Missing.so\" not loaded: not found in manager.modules.load_path"));
    EXPECT_THAT(errors, HasSubstr(TEST_MODULE_DIR
                                  "/Counter.so\" not loaded: no init function \"NoSuchInit\""));
    EXPECT_THAT(errors, HasSubstr("Nothing"));
    EXPECT_TRUE(host->running());
    EXPECT_THAT(succeeds({"act", path("Counter0.rtc")}), HasSubstr("RTC_OK"));
  }
} // namespace
