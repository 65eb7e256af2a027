// Every host ends cleanly on SIGINT or SIGTERM, whatever its components,
// its context or its display are doing: exit status 0, the process gone,
// its naming entry and its shared-memory segment removed. The states are
// made with real processes: an imgsend owning a stepping master whose step
// waits for data, the viewer as that master's participant, a viewer whose
// X server is stopped, a master whose participant is stopped; a plain
// stream is the control case.
#include "support/TestObjects.h"
#include "image/support/VirtualDisplay.h"
#include "rtctl_runner.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/ShownPattern.h"
#include "support/TestOrb.h"

#include "StepwiseExecutionContext.hh"

#include <rtm/NVUtil.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

using test_support::eventually;
using namespace std::chrono_literals;

namespace
{
  const cv::Size imageSize(320, 240);

  // A host promises to end within 2 s of the signal; the test waits longer,
  // so that a loaded machine does not fail it, and prints the time taken.
  const std::chrono::milliseconds hangGuard = 5s;

  using Program = test_support::ImageProgram;

  enum class Setup
  {
    Streaming,            // sender -> viewer, periodic contexts
    SenderMasterWaiting,  // imgsend's context steps the viewer; steps wait for data
    SenderMasterStepping, // as above, the sender sends at every step
  };

  enum class Target
  {
    Viewer,
    Sender
  };

  // What happens to the other processes before the signal.
  enum class Fault
  {
    None,
    DisplayStopped,     // SIGSTOP to the test's Xvfb
    ParticipantStopped, // SIGSTOP to the viewer, the master's participant
    NamingStopped,      // SIGSTOP to the naming service
  };

  struct ShutdownCase
  {
    const char* name;
    Setup setup;
    Fault fault;
    Target target;
    int signum;
    bool repeated; // a second signal follows the first
    int expectedStatus;
    bool namingAnswers = true; // false: the host's naming entry may remain, and it says so
  };

  std::ostream& operator<<(std::ostream& out, const ShutdownCase& c)
  {
    return out << c.name;
  }

  // SIGSTOP takes effect when the process is next scheduled: true once
  // /proc shows it stopped.
  bool stopProcess(pid_t pid)
  {
    if (::kill(pid, SIGSTOP) != 0)
      return false;
    return eventually(
      [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t end = line.rfind(')');
        return end != std::string::npos && line.compare(end, 3, ") T") == 0;
      },
      10s, 1ms);
  }

  bool segmentExists(const std::string& name)
  {
    return ::access(("/dev/shm/" + name).c_str(), F_OK) == 0;
  }

  // A naming service, an X server and the image programs of one test.
  class HostProcesses : public ::testing::Test
  {
  protected:
    HostProcesses() : segment(testObjectName("host_shutdown")) { cv::setNumThreads(0); }

    ~HostProcesses() override
    {
      // Stopped processes are let go first, so that they can end.
      display.signalServer(SIGCONT);
      ::kill(naming.pid(), SIGCONT);
      if (viewer.process)
        viewer.process->signal(SIGCONT);
      test_support::stopPrograms({&sender, &viewer});
      ::shm_unlink(("/" + segment).c_str());
    }

    void start(Program& program, const std::string& name, std::vector<std::string> args,
               bool stepwise)
    {
      if (stepwise)
        args.insert(args.end(), {"-o", "exec_cxt.periodic.type:StepwiseExecutionContext"});
      program =
        test_support::startImageComponent(name, naming, display.name(), args, bindingOf(name));
      ASSERT_FALSE(CORBA::is_nil(program.component.in())) << name << " did not come up";
    }

    static std::string bindingOf(const std::string& program)
    {
      return program == "imgsend" ? "imgsend0.rtc" : "frame_view0.rtc";
    }

    void startStream()
    {
      start(viewer, "frame_viewComp", {}, false);
      start(sender, "imgsend", {"--size", "320x240", "--shared", "--segment", segment}, false);
      ASSERT_FALSE(test_support::connectPorts(sender.port.in(), viewer.port.in()).empty());
      ASSERT_EQ(RTC::RTC_OK, viewer.context->activate_component(viewer.component.in()));
      ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));
      ASSERT_TRUE(fromBoth([&] { return counterOnScreen(display, "image", imageSize); }))
        << "no image on the screen";
    }

    // A wait for what the viewer and the sender bring about.
    template <class Pred>
    ::testing::AssertionResult fromBoth(Pred&& pred,
                                        std::chrono::milliseconds timeout = test_support::patience,
                                        std::chrono::milliseconds slowest = 50ms)
    {
      return test_support::eventuallyFrom(
        {&viewer, &sender}, [&] { return static_cast<bool>(pred()); }, timeout, slowest);
    }

    // imgsend's context becomes the master with the viewer as its
    // participant. Connected, imgsend sends at every step and the system
    // runs steps; unconnected, the viewer never has data and the first
    // step waits for it.
    void startSteppingSystem(bool sendEveryStep)
    {
      start(viewer, "frame_viewComp", {}, true);
      start(sender, "imgsend", {"--size", "320x240", "--shared", "--segment", segment}, true);
      if (sendEveryStep)
        {
          ASSERT_FALSE(test_support::connectPorts(sender.port.in(), viewer.port.in()).empty());
        }
      ASSERT_EQ(RTC::RTC_OK, sender.context->add_component(viewer.component.in()));
      ASSERT_EQ(RTC::RTC_OK, viewer.context->activate_component(viewer.component.in()));
      ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));
      service = serviceOf(sender.context.in());
      ASSERT_FALSE(CORBA::is_nil(service.in()));
      omniORB::setClientCallTimeout(service.in(), 10000);
      if (sendEveryStep)
        ASSERT_TRUE(fromBoth([&] { return service->get_common_step_counter() > 3; }));
      else
        ASSERT_TRUE(fromBoth([&] { return viewerExecutedForData(); }));
    }

    // The viewer's execution in the step in progress is repeated for data.
    bool viewerExecutedForData()
    {
      RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
      for (CORBA::ULong i = 0; i < info->compExecInfo.length(); ++i)
        if (std::string(info->compExecInfo[i].name.in()) == "frame_view0.rtc")
          return info->compExecInfo[i].status == RTC::EXECUTING ||
                 info->compExecInfo[i].status == RTC::WAITING_DATA;
      return false;
    }

    // Whether a member is executing, or executed again for data, in a step.
    bool anyMemberExecuting()
    {
      RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
      for (CORBA::ULong i = 0; i < info->compExecInfo.length(); ++i)
        if (info->compExecInfo[i].status == RTC::EXECUTING ||
            info->compExecInfo[i].status == RTC::WAITING_DATA)
          return true;
      return false;
    }

    // The counter stands still: a step waits for the viewer's data.
    bool stepHeld()
    {
      return eventually([&] {
        const CORBA::Long before = service->get_common_step_counter();
        std::this_thread::sleep_for(300ms);
        return service->get_common_step_counter() == before;
      });
    }

    static RTC::StepwiseExecutionContextService_ptr serviceOf(RTC::ExecutionContext_ptr context)
    {
      RTC::ExecutionContextService_var ec = RTC::ExecutionContextService::_narrow(context);
      RTC::ExecutionContextProfile_var profile = ec->get_profile();
      CORBA::Object_var object =
        testOrb()->string_to_object(NVUtil::toString(profile->properties, "IOR").c_str());
      return RTC::StepwiseExecutionContextService::_narrow(object.in());
    }

    std::string diagnostics() { return test_support::diagnosticsOf({&viewer, &sender}); }

    image_test::VirtualDisplay display{1024, 768};
    NamingService naming;
    std::string segment;
    Program viewer;
    Program sender;
    RTC::StepwiseExecutionContextService_var service;
  };

  class HostShutdown : public HostProcesses, public ::testing::WithParamInterface<ShutdownCase>
  {
  };

  TEST_P(HostShutdown, EndsCleanlyOnTheSignal)
  {
    const ShutdownCase& c = GetParam();
    switch (c.setup)
      {
      case Setup::Streaming:
        ASSERT_NO_FATAL_FAILURE(startStream());
        break;
      case Setup::SenderMasterWaiting:
        ASSERT_NO_FATAL_FAILURE(startSteppingSystem(false));
        ASSERT_TRUE(stepHeld()) << diagnostics();
        break;
      case Setup::SenderMasterStepping:
        ASSERT_NO_FATAL_FAILURE(startSteppingSystem(true));
        break;
      }
    switch (c.fault)
      {
      case Fault::None:
        break;
      case Fault::DisplayStopped:
        ASSERT_TRUE(display.signalServer(SIGSTOP));
        // The viewer has found the display silent once it says so.
        ASSERT_TRUE(fromBoth([&] {
          return test_support::logOf(*viewer.process).find("the display does not respond") !=
                 std::string::npos;
        }));
        break;
      case Fault::ParticipantStopped:
        ASSERT_TRUE(stopProcess(viewer.process->pid()));
        ASSERT_TRUE(stepHeld()) << "the master steps on without its stopped participant"
                                << diagnostics();
        break;
      case Fault::NamingStopped:
        break; // stopped once the name has been seen bound
      }

    Program& target = c.target == Target::Viewer ? viewer : sender;
    const std::string name = c.target == Target::Viewer ? "frame_view0.rtc" : "imgsend0.rtc";
    ASSERT_TRUE(naming.isBound(name));
    if (c.fault == Fault::NamingStopped)
      {
        ASSERT_TRUE(stopProcess(naming.pid()));
      }
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(target.process->signal(c.signum));
    if (c.repeated)
      {
        // The first signal has begun the shut-down once the names are gone.
        ASSERT_TRUE(test_support::eventuallyFrom({&target}, [&] { return !naming.isBound(name); }));
        target.process->signal(c.signum);
      }
    const boost::optional<int> status = target.process->waitExit(hangGuard);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - signalled);
    std::cout << c.name << ": ended " << took.count() << " ms after the signal" << std::endl;

    ASSERT_TRUE(status.has_value())
      << name << " still runs " << hangGuard.count() << " ms after the signal" << diagnostics();
    EXPECT_EQ(c.expectedStatus, *status) << diagnostics();
    EXPECT_FALSE(target.process->running());
    if (c.namingAnswers)
      {
        EXPECT_FALSE(naming.isBound(name)) << "the naming entry of the host remains";
      }
    else
      {
        EXPECT_NE(std::string::npos, target.process->text(ChildProcess::Stream::Stderr)
                                       .find("naming entries of this process may remain"))
          << diagnostics();
      }
    if (c.target == Target::Sender)
      {
        EXPECT_FALSE(segmentExists(segment)) << "the segment of the host remains";
      }
  }

  // While a master's loop waits in its status check for a participant that
  // does not answer, the status report still answers in full and names
  // that participant; control requests land meanwhile.
  TEST_F(HostProcesses, StepStatusNamesTheParticipantThatHoldsTheMaster)
  {
    ASSERT_NO_FATAL_FAILURE(startSteppingSystem(true));
    // Paused, the loop waits without calling anyone; resumed, its first
    // status check calls the stopped viewer and waits.
    // PAUSING is reported from the request on; the step in progress still
    // ends first, and a viewer stopped inside it would hold that step
    // instead of the status check.
    service->pause_execution();
    ASSERT_TRUE(fromBoth(
      [&] { return service->get_stepwise_status() == RTC::PAUSING && !anyMemberExecuting(); }));
    ASSERT_TRUE(stopProcess(viewer.process->pid()));
    service->resume_execution();

    const std::string path = "/" + naming.address() + "/imgsend0.rtc";
    RtctlRun run;
    EXPECT_TRUE(fromBoth(
      [&] {
        run = runRtctl({"step", "status", path});
        return run.out.find("  Waiting for: frame_view0.rtc (does not answer)\n") !=
               std::string::npos;
      },
      60s, 100ms))
      << run.out << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("busy")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("frame_view0.rtc")) << run.out;
    viewer.process->signal(SIGCONT);
  }

  INSTANTIATE_TEST_SUITE_P(
    States, HostShutdown,
    ::testing::Values(
      ShutdownCase{"StreamingViewer", Setup::Streaming, Fault::None, Target::Viewer, SIGTERM, false,
                   0},
      ShutdownCase{"StreamingSender", Setup::Streaming, Fault::None, Target::Sender, SIGINT, false,
                   0},
      ShutdownCase{"SenderOwningAMasterWhoseStepWaitsForData", Setup::SenderMasterWaiting,
                   Fault::None, Target::Sender, SIGTERM, false, 0},
      ShutdownCase{"ViewerAsParticipantExecutedAgainForData", Setup::SenderMasterWaiting,
                   Fault::None, Target::Viewer, SIGINT, false, 0},
      ShutdownCase{"ViewerWhoseXServerIsStopped", Setup::Streaming, Fault::DisplayStopped,
                   Target::Viewer, SIGTERM, false, 0},
      ShutdownCase{"MasterWhoseParticipantIsStopped", Setup::SenderMasterStepping,
                   Fault::ParticipantStopped, Target::Sender, SIGTERM, false, 0},
      // The hosts run with a middleware that leaves SIGTERM to them
      // (support/AsReleased.h): they hand it on as SIGINT, so a second one
      // ends the process at once as a second SIGINT does.
      ShutdownCase{"MasterWhoseParticipantIsStoppedSignalledTwice", Setup::SenderMasterStepping,
                   Fault::ParticipantStopped, Target::Sender, SIGTERM, true, 128 + SIGINT},
      ShutdownCase{"SenderWhoseNamingServiceIsStopped", Setup::Streaming, Fault::NamingStopped,
                   Target::Sender, SIGTERM, false, 1, false}),
    [](const ::testing::TestParamInfo<ShutdownCase>& info) {
      return std::string(info.param.name);
    });
} // namespace
