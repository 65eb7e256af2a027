// A stepwise system across processes: frame_viewComp's context as the
// master, imgsend (connected to it) as the participant, each owning a
// stepwise context of its own.
#include <rtm/NVUtil.h>
#include <rtm/idl/OpenRTMStub.h>
#include <rtm/idl/RTCStub.h>

#include "StepwiseExecutionContext.hh"

#include "image/support/VirtualDisplay.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/TestOrb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace
{
  using namespace std::chrono_literals;

  // The DISPLAY the viewer shows its images on: the test's own, or an Xvfb
  // started here when the test has none.
  class Display
  {
  public:
    // A DISPLAY that is set but empty is taken as it is, without starting a server; the fixture's
    // first assertion then stops the test.
    Display()
    {
      if (const char* display = std::getenv("DISPLAY"))
        m_name = display;
      else
        {
          m_server.emplace(640, 480);
          m_name = m_server->name();
        }
    }
    const std::string& name() const { return m_name; }

  private:
    // Empty when the environment named a display. Otherwise it holds the server, which therefore
    // runs as long as this object.
    boost::optional<image_test::VirtualDisplay> m_server;
    std::string m_name;
  };

  class SteppingProcesses : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      ASSERT_FALSE(display.name().empty()) << "no X display for the viewer";
      viewer = start("frame_viewComp", {});
      sender = start("imgsend", {"-r", "0", "-s", "64x48"});
      // Both names must be bound before they are resolved below. The wait gives up early if either
      // program ends.
      ASSERT_TRUE(fromBoth(
        [&] { return naming.isBound("frame_view0.rtc") && naming.isBound("imgsend0.rtc"); }));
      viewerRef = component("frame_view0.rtc");
      senderRef = component("imgsend0.rtc");
      // Connected before anything is activated, because a step ends only once the viewer has had
      // an image.
      ASSERT_TRUE(
        rtctl({"con", path("imgsend0.rtc") + ":image", path("frame_view0.rtc") + ":image"}));

      RTC::ExecutionContextList_var owned = viewerRef->get_owned_contexts();
      ASSERT_EQ(1u, owned->length());
      master = RTC::ExecutionContextService::_narrow(owned[0].in());
      ASSERT_FALSE(CORBA::is_nil(master.in()));
      service = serviceOf(master.in());
      ASSERT_FALSE(CORBA::is_nil(service.in()));
      // The status follows the setup: NOT_MASTER while the context has only its owner,
      // WAITING_ALL_ACTIVATED once the sender is added, and ALL_ACTIVATED when both components are
      // active. Each test starts from that last state, with the steps running.
      EXPECT_EQ(RTC::NOT_MASTER, service->get_stepwise_status());

      ASSERT_EQ(RTC::RTC_OK, master->add_component(senderRef.in()));
      EXPECT_EQ(RTC::WAITING_ALL_ACTIVATED, service->get_stepwise_status());
      ASSERT_TRUE(rtctl({"act", path("imgsend0.rtc")}));
      ASSERT_TRUE(rtctl({"act", path("frame_view0.rtc")}));
      ASSERT_TRUE(fromBoth([&] { return service->get_stepwise_status() == RTC::ALL_ACTIVATED; }));
    }

    // Also runs after a SetUp that failed halfway, so either pointer may still be null. A process
    // that cannot be signalled is not waited for.
    void TearDown() override
    {
      for (ChildProcess* process : {viewer.get(), sender.get()})
        if (process != nullptr && process->signal(SIGTERM))
          process->waitExit(20s);
    }

    std::unique_ptr<ChildProcess> start(const std::string& program, std::vector<std::string> args)
    {
      ChildOptions options;
      options.args = std::move(args);
      // The name format leaves out the host, which gives the fixed names "frame_view0.rtc" and
      // "imgsend0.rtc" used throughout. The log name is relative, so each program writes into its
      // own working directory, where viewerLogCount() reads the viewer's.
      for (const char* option : {"corba.endpoint:127.0.0.1:", "naming.formats:%n.rtc",
                                 "exec_cxt.periodic.type:StepwiseExecutionContext",
                                 "logger.log_level:PARANOID", "logger.file_name:rtc.log"})
        options.args.insert(options.args.end(), {"-o", option});
      options.args.insert(options.args.end(), {"-o", "corba.nameservers:" + naming.address()});
      options.env = {{"DISPLAY", display.name()}};
      return std::unique_ptr<ChildProcess>(new ChildProcess(binaryPath(program), options));
    }

    std::string path(const std::string& name) const { return "/" + naming.address() + "/" + name; }

    // True only if the tool exits with code 0 within the time limit; an empty result from
    // waitExit() compares unequal to 0.
    bool rtctl(const std::vector<std::string>& args)
    {
      ChildOptions options;
      options.args = args;
      // The paths in the arguments already name the server, so a setting inherited from the
      // caller's environment must not interfere.
      options.unsetEnv = {"RTCTL_NAMESERVER"};
      ChildProcess tool(binaryPath("rtctl"), options);
      return tool.waitExit(60s) == boost::optional<int>(0);
    }

    // The caller owns the returned reference and has to put it into a _var. An object of another
    // type gives nil.
    RTC::RTObject_ptr component(const std::string& name)
    {
      CORBA::Object_var object = naming.resolve(name);
      return RTC::RTObject::_narrow(object.in());
    }

    // The stepwise interface is reached through the "IOR" property of the context's profile, a
    // stringified reference. The caller owns the result.
    static RTC::StepwiseExecutionContextService_ptr serviceOf(RTC::ExecutionContextService_ptr ec)
    {
      RTC::ExecutionContextProfile_var profile = ec->get_profile();
      CORBA::Object_var object =
        testOrb()->string_to_object(NVUtil::toString(profile->properties, "IOR").c_str());
      return RTC::StepwiseExecutionContextService::_narrow(object.in());
    }

    // Lines of the viewer's log that contain `text`.
    int viewerLogCount(const std::string& text)
    {
      // The file is read from its start at each call, so the result is a running total. A line
      // counts once however often it holds the text, and a file that cannot be opened gives 0.
      std::ifstream in(viewer->workdir() + "/rtc.log");
      int n = 0;
      for (std::string line; std::getline(in, line);)
        n += line.find(text) != std::string::npos;
      return n;
    }

    // A wait for what the two processes bring about, over as soon as one
    // of them has ended.
    template <class Pred>
    ::testing::AssertionResult fromBoth(Pred&& pred)
    {
      // Unsuitable once a test has ended one of the processes on purpose, since the wait would
      // then be over at once.
      return test_support::eventuallyFrom({viewer.get(), sender.get()}, std::forward<Pred>(pred));
    }

    CORBA::Long counter() { return service->get_common_step_counter(); }
    RTC::StepwiseStatus status() { return service->get_stepwise_status(); }

    // Members are destroyed in reverse order, so the references and processes go before the name
    // server and the display they use.
    Display display;
    NamingService naming;
    std::unique_ptr<ChildProcess> viewer;
    std::unique_ptr<ChildProcess> sender;
    RTC::RTObject_var viewerRef;
    RTC::RTObject_var senderRef;
    RTC::ExecutionContextService_var master;
    RTC::StepwiseExecutionContextService_var service;
  };

  TEST_F(SteppingProcesses, StepsRunAcrossProcessesAndStopAtTheStepLimit)
  {
    ASSERT_TRUE(fromBoth([&] { return counter() > 5; }));
    RTC::ExecutionContextProfile_var profile = master->get_profile();
    EXPECT_EQ("True", NVUtil::toString(profile->properties, "IsMaster"));

    // Every execution of the viewer without a new image is reported, and the
    // viewer executes again within the step until it has one.
    EXPECT_TRUE(fromBoth([&] { return viewerLogCount("called notify_no_data.") > 0; }));

    // The pause is complete only when the status says PAUSING; waiting for it keeps a running step
    // from changing the counter after the reset.
    service->pause_execution();
    ASSERT_TRUE(fromBoth([&] { return status() == RTC::PAUSING; }));
    service->reset_common_step_counter();
    service->set_step_counter_up_to_sus(4);
    service->resume_execution();
    // The counter starts at 1 and counts the step to come, so 4 steps leave it at 5. PAUSING alone
    // would prove nothing, as it already held before the resume.
    ASSERT_TRUE(fromBoth([&] { return status() == RTC::PAUSING && counter() == 5; }));
    EXPECT_EQ(5, service->get_individual_step_counter("imgsend0.rtc"));

    // The limit counts from the current step, not from the reset: 5 + 3 = 8.
    service->set_step_counter_up_to_sus(3);
    service->resume_execution();
    ASSERT_TRUE(fromBoth([&] { return status() == RTC::PAUSING && counter() == 8; }));
    EXPECT_EQ(8, service->get_individual_step_counter("imgsend0.rtc"));
    EXPECT_EQ(8, service->get_individual_step_counter("frame_view0.rtc"));
    RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
    EXPECT_DOUBLE_EQ(8.0, info->execcount);
    ASSERT_EQ(2u, info->compExecInfo.length());
    // The owner of the master comes first, then the participant.
    EXPECT_STREQ("frame_view0.rtc", info->compExecInfo[0].name.in());
    EXPECT_STREQ("imgsend0.rtc", info->compExecInfo[1].name.in());
  }

  TEST_F(SteppingProcesses, DeactivatedParticipantStopsTheStepping)
  {
    ASSERT_TRUE(fromBoth([&] { return counter() > 3; }));
    ASSERT_TRUE(rtctl({"deact", path("imgsend0.rtc")}));
    ASSERT_TRUE(fromBoth([&] { return status() == RTC::WAITING_ALL_ACTIVATED; }));
    // Read only after the status has left ALL_ACTIVATED, so that no further step is expected.
    const CORBA::Long stopped = counter();
    // The master's loop reports its timing once every 1001 cycles: two more
    // reports span a thousand cycles without a step.
    const int reports = viewerLogCount(": Execution: ");
    // The first new report may close a stretch that began before the counter was read; the second
    // covers a whole one. With 7 reports so far, the wait is for 9.
    ASSERT_TRUE(fromBoth([&] { return viewerLogCount(": Execution: ") >= reports + 2; }));
    EXPECT_EQ(stopped, counter());
    // Activation alone sets the steps going again; no resume_execution() is needed.
    ASSERT_TRUE(rtctl({"act", path("imgsend0.rtc")}));
    EXPECT_TRUE(fromBoth([&] { return counter() > stopped + 3; }));
  }

  TEST_F(SteppingProcesses, KilledParticipantIsRemovedAndTheMasterDemoted)
  {
    ASSERT_TRUE(fromBoth([&] { return counter() > 3; }));
    ASSERT_TRUE(sender->signal(SIGKILL));
    sender->waitExit(10s);
    // Only the viewer is watched, because the sender has already ended.
    ASSERT_TRUE(
      test_support::eventuallyFrom({viewer.get()}, [&] { return status() == RTC::NOT_MASTER; }));
    RTC::ExecutionContextProfile_var profile = master->get_profile();
    // "IsMaster", present while the context was a master, is gone after the demotion and only the
    // reference remains.
    ASSERT_EQ(1u, profile->properties.length());
    EXPECT_STREQ("IOR", profile->properties[0].name.in());
    RTC::TargetCompList_var targets = service->get_target_components();
    ASSERT_EQ(1u, targets->length());
    EXPECT_STREQ("frame_view0.rtc", targets[0].in());
    EXPECT_TRUE(viewer->running());
  }

  // "At once" as against a master that waits for a step or a resume that
  // never comes; the bound leaves room for a slow or loaded machine.
  const auto exitBound = 20s;

  TEST_F(SteppingProcesses, InterruptedSteppingMasterExitsAtOnce)
  {
    ASSERT_TRUE(fromBoth([&] { return counter() > 3; }));
    ASSERT_TRUE(viewer->signal(SIGINT));
    // An exit code of 0 is required, so a viewer that is still running at the bound fails the test
    // too.
    EXPECT_EQ(boost::optional<int>(0), viewer->waitExit(exitBound));
  }

  TEST_F(SteppingProcesses, InterruptedPausedMasterExitsAtOnce)
  {
    // SetUp left the steps running, so the pause needs no wait for a first step.
    service->pause_execution();
    ASSERT_TRUE(fromBoth([&] { return status() == RTC::PAUSING; }));
    ASSERT_TRUE(viewer->signal(SIGINT));
    EXPECT_EQ(boost::optional<int>(0), viewer->waitExit(exitBound));
  }
} // namespace
