// A long run: frame_viewComp's stepwise context masters three imgsend
// processes sending 1920x1080 pictures as fast as the steps go, inline and
// through shared memory. Every sample period a row of the table goes to
// standard output: memory and descriptors of every process, the
// shared-memory objects and the steps. The run lasts SOAK_SECONDS (60 when
// unset). Asserted are counts only: all processes alive, descriptors not
// growing after the warm-up, exactly the senders' segments in /dev/shm, and
// images received.
#include "support/TestObjects.h"
#include "image/support/VirtualDisplay.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/ShownPattern.h"
#include "support/TestOrb.h"

#include "StepwiseExecutionContext.hh"

#include <rtm/NVUtil.h>
#include <rtm/idl/RTCStub.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

using test_support::eventuallyFrom;
using test_support::ImageProgram;
using test_support::processesOf;

namespace
{
  // Descriptors the ORB may open for a connection or two more than at the
  // end of the warm-up; a leak per image or per step shows as far more.
  const long descriptorSlack = 8;

  const cv::Size imageSize(1920, 1080);

  // Far longer than a step with images takes.
  const CORBA::ULong statusCallTimeoutMs = 10000;

  std::chrono::seconds soakDuration()
  {
    const char* text = std::getenv("SOAK_SECONDS");
    const long seconds = text != nullptr ? std::atol(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 60);
  }

  struct SenderSetup
  {
    const char* prefix;
    std::vector<std::string> flags;
  };

  struct Sample
  {
    long seconds;
    std::vector<long> residentKiB; // per process, viewer first
    std::vector<long> descriptors; // per process, viewer first
    long segments;
    long steps;
  };

  class Soak : public ::testing::Test
  {
  protected:
    Soak() : segmentPrefix(testObjectName("soak") + "_") {}

    void SetUp() override
    {
      const std::vector<std::string> stepwise = {"-o",
                                                 "exec_cxt.periodic.type:StepwiseExecutionContext"};
      viewer = test_support::startImageComponent("frame_viewComp", naming, display.name(), stepwise,
                                                 "frame_view0.rtc");
      ASSERT_FALSE(CORBA::is_nil(viewer.component.in()));
      const SenderSetup setups[] = {
        {"inline", {}},
        {"shared", {"--shared", "--segment", segmentPrefix + "bgr8"}},
        {"gray16", {"--shared", "--segment", segmentPrefix + "gray16", "--format", "gray16"}}};
      for (const SenderSetup& setup : setups)
        {
          std::vector<std::string> args = {
            "--size", std::to_string(imageSize.width) + "x" + std::to_string(imageSize.height),
            "-r", "0"};
          args.insert(args.end(), setup.flags.begin(), setup.flags.end());
          args.insert(args.end(), stepwise.begin(), stepwise.end());
          senders.push_back(test_support::startImageComponent(
            "imgsend", naming, "", args, std::string(setup.prefix) + "_imgsend0.rtc",
            std::string(setup.prefix) + "_%n.rtc"));
          ASSERT_FALSE(CORBA::is_nil(senders.back().component.in())) << setup.prefix;
          ASSERT_FALSE(
            test_support::connectPorts(senders.back().port.in(), viewer.port.in()).empty());
        }

      master = RTC::ExecutionContextService::_narrow(viewer.context.in());
      RTC::ExecutionContextProfile_var profile = master->get_profile();
      CORBA::Object_var object =
        testOrb()->string_to_object(NVUtil::toString(profile->properties, "IOR").c_str());
      service = RTC::StepwiseExecutionContextService::_narrow(object.in());
      ASSERT_FALSE(CORBA::is_nil(service.in()));
      omniORB::setClientCallTimeout(service.in(), statusCallTimeoutMs);
      for (ImageProgram& sender : senders)
        {
          ASSERT_EQ(RTC::RTC_OK, master->add_component(sender.component.in()));
          ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));
        }
      ASSERT_EQ(RTC::RTC_OK, master->activate_component(viewer.component.in()));
      ASSERT_TRUE(eventuallyFrom(processesOf(programs()), [&] { return stepping(); }));
    }

    // The status answers also while a step waits for an image the viewer
    // never gets; a call that times out all the same (a master too loaded
    // to answer) is taken for stepping, so that the run goes on to say what
    // is missing instead of hanging here.
    bool stepping()
    {
      try
        {
          return service->get_stepwise_status() == RTC::ALL_ACTIVATED;
        }
      catch (const CORBA::TIMEOUT&)
        {
          return true;
        }
    }

    void TearDown() override { endPrograms(); }

    // Ends every program the test started; the test calls it to check what
    // they leave behind, TearDown for a test that stopped before that.
    void endPrograms()
    {
      if (ended)
        return;
      ended = true;
      for (ImageProgram* program : programs())
        if (program->process && program->process->signal(SIGTERM))
          program->process->waitExit(std::chrono::seconds(30));
    }

    std::vector<ImageProgram*> programs()
    {
      std::vector<ImageProgram*> all = {&viewer};
      for (ImageProgram& sender : senders)
        all.push_back(&sender);
      return all;
    }

    Sample sample(std::chrono::steady_clock::time_point start)
    {
      Sample row;
      row.seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count());
      for (ImageProgram* program : programs())
        {
          row.residentKiB.push_back(test_support::residentKiB(program->process->pid()));
          row.descriptors.push_back(test_support::openDescriptors(program->process->pid()));
        }
      row.segments = test_support::entriesIn("/dev/shm", segmentPrefix);
      row.steps = service->get_common_step_counter();
      return row;
    }

    static void printHeader()
    {
      std::printf("%8s %12s %12s %12s %12s %8s %8s %8s %8s %6s %10s\n", "seconds", "viewer KiB",
                  "inline KiB", "shared KiB", "gray16 KiB", "v fds", "i fds", "s fds", "g fds",
                  "shm", "steps");
    }

    static void print(const Sample& row)
    {
      std::printf("%8ld %12ld %12ld %12ld %12ld %8ld %8ld %8ld %8ld %6ld %10ld\n", row.seconds,
                  row.residentKiB[0], row.residentKiB[1], row.residentKiB[2], row.residentKiB[3],
                  row.descriptors[0], row.descriptors[1], row.descriptors[2], row.descriptors[3],
                  row.segments, row.steps);
      std::fflush(stdout);
    }

    image_test::VirtualDisplay display;
    NamingService naming;
    std::string segmentPrefix;
    ImageProgram viewer;
    std::vector<ImageProgram> senders;
    RTC::ExecutionContextService_var master;
    RTC::StepwiseExecutionContextService_var service;
    bool ended = false;
  };

  TEST_F(Soak, ProcessesDescriptorsAndSegmentsStayPutUnderFullRateStepping)
  {
    const auto duration = soakDuration();
    const auto period = std::max<std::chrono::seconds>(std::chrono::seconds(10), duration / 20);
    const auto start = std::chrono::steady_clock::now();

    // Warm-up: the first period; its sample is the reference.
    printHeader();
    std::this_thread::sleep_for(period);
    const Sample reference = sample(start);
    print(reference);
    Sample last = reference;
    while (std::chrono::steady_clock::now() - start < duration)
      {
        std::this_thread::sleep_for(period);
        last = sample(start);
        print(last);
        for (ImageProgram* program : programs())
          ASSERT_TRUE(program->process->running()) << test_support::logOf(*program->process);
        EXPECT_EQ(2, last.segments) << "at " << last.seconds << " s";
      }

    EXPECT_GT(service->get_individual_step_counter("frame_view0.rtc"), 0)
      << "the viewer took no step";
    EXPECT_TRUE(
      eventuallyFrom(processesOf(programs()),
                     [&] { return counterOnScreen(display, "image", imageSize).has_value(); }))
      << "no image received";
    EXPECT_GT(last.steps, reference.steps) << "stepping stopped";
    for (std::size_t i = 0; i < last.descriptors.size(); ++i)
      EXPECT_LE(last.descriptors[i], reference.descriptors[i] + descriptorSlack) << "process " << i;

    endPrograms();
    EXPECT_EQ(0, test_support::entriesIn("/dev/shm", segmentPrefix)) << "segments left behind";
  }
} // namespace
