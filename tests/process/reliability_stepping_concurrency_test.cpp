// Membership and life-cycle requests racing against a stepping master
// across processes: frame_viewComp's context steps itself and a connected
// imgsend, while two more imgsend processes are added, removed, activated
// and deactivated from two threads. Built with a sanitizer, the programs
// report what they find on their standard error.
#include "image/support/VirtualDisplay.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/TestOrb.h"

#include "StepwiseExecutionContext.hh"

#include <rtm/NVUtil.h>
#include <rtm/idl/RTCStub.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using test_support::ImageProgram;

namespace
{
  // Searched for as substrings of each program's whole standard error; a build without a sanitizer
  // prints none of them, so that check then passes trivially.
  const char* const sanitizerReports[] = {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer",
                                          "runtime error:"};

  class SteppingMaster : public ::testing::Test
  {
  protected:
    // A failed assertion here skips the test body but not TearDown, which must therefore cope with
    // a half-built fixture.
    void SetUp() override
    {
      const std::vector<std::string> stepwise = {"-o",
                                                 "exec_cxt.periodic.type:StepwiseExecutionContext"};
      viewer = test_support::startImageComponent("frame_viewComp", naming, display.name(), stepwise,
                                                 "frame_view0.rtc");
      ASSERT_FALSE(CORBA::is_nil(viewer.component.in()));
      for (const char* prefix : {"streaming", "joiner_a", "joiner_b"})
        {
          // Rate 0 makes a sender send at every execution, so each step of the streaming sender
          // yields the image that the viewer's step waits for.
          std::vector<std::string> args = {"--size", "64x48", "-r", "0"};
          args.insert(args.end(), stepwise.begin(), stepwise.end());
          // All three programs would otherwise claim the name imgsend0.rtc. With the prefix
          // joiner_a the naming format joiner_a_%n.rtc gives joiner_a_imgsend0.rtc, the name
          // waited for here.
          senders.push_back(test_support::startImageComponent("imgsend", naming, "", args,
                                                              std::string(prefix) + "_imgsend0.rtc",
                                                              std::string(prefix) + "_%n.rtc"));
          ASSERT_FALSE(CORBA::is_nil(senders.back().component.in())) << prefix;
        }
      // Only the streaming sender feeds the viewer; the joiners stay unconnected, so their coming
      // and going cannot starve it of images.
      ASSERT_FALSE(test_support::connectPorts(senders[0].port.in(), viewer.port.in()).empty());

      master = RTC::ExecutionContextService::_narrow(viewer.context.in());
      RTC::ExecutionContextProfile_var profile = master->get_profile();
      // The stepwise interface is a separate object whose reference the context publishes as a
      // string in its profile; a context of another type fails the nil check below.
      CORBA::Object_var object =
        testOrb()->string_to_object(NVUtil::toString(profile->properties, "IOR").c_str());
      service = RTC::StepwiseExecutionContextService::_narrow(object.in());
      ASSERT_FALSE(CORBA::is_nil(service.in()));

      // The sender joins and is activated before the viewer, whose step ends only when it has an
      // image.
      ASSERT_EQ(RTC::RTC_OK, master->add_component(senders[0].component.in()));
      ASSERT_EQ(RTC::RTC_OK, senders[0].context->activate_component(senders[0].component.in()));
      ASSERT_EQ(RTC::RTC_OK, master->activate_component(viewer.component.in()));
      ASSERT_TRUE(fromAll([&] { return service->get_stepwise_status() == RTC::ALL_ACTIVATED; }));
    }

    void TearDown() override
    {
      // Programs end one after another, and a wait follows only where the signal could be
      // delivered.
      for (ImageProgram& sender : senders)
        if (sender.process->signal(SIGTERM))
          sender.process->waitExit(std::chrono::seconds(20));
      if (viewer.process && viewer.process->signal(SIGTERM))
        viewer.process->waitExit(std::chrono::seconds(20));
    }

    CORBA::Long steps() { return service->get_common_step_counter(); }

    // A wait for what the viewer and the senders bring about, over as soon
    // as one of them has ended.
    template <class Pred>
    ::testing::AssertionResult fromAll(Pred&& pred)
    {
      std::vector<ImageProgram*> all = {&viewer};
      for (ImageProgram& sender : senders)
        all.push_back(&sender);
      return test_support::eventuallyFrom(test_support::processesOf(all), std::forward<Pred>(pred));
    }

    // Members are destroyed in reverse order, so the programs' handles go before the naming
    // service and the display they use.
    image_test::VirtualDisplay display{640, 480};
    NamingService naming;
    ImageProgram viewer;
    std::vector<ImageProgram> senders;
    RTC::ExecutionContextService_var master;
    RTC::StepwiseExecutionContextService_var service;
  };

  TEST_F(SteppingMaster, SurvivesMembershipAndLifeCycleRequestsFromTwoThreads)
  {
    ASSERT_TRUE(fromAll([&] { return steps() > 3; }));
    // These references stay valid because senders no longer grows after SetUp.
    ImageProgram& a = senders[1];
    ImageProgram& b = senders[2];

    std::atomic<bool> changing{true};
    std::thread membership([&] {
      // Every round removes what it added, so the master ends with its two original members. The
      // checks are EXPECT because an ASSERT would return early, leave changing true and keep the
      // other thread looping for ever.
      for (int round = 0; round < 10; ++round)
        {
          EXPECT_EQ(RTC::RTC_OK, master->add_component(a.component.in()));
          EXPECT_EQ(RTC::RTC_OK, master->add_component(b.component.in()));
          EXPECT_EQ(RTC::RTC_OK, master->remove_component(a.component.in()));
          EXPECT_EQ(RTC::RTC_OK, master->remove_component(b.component.in()));
        }
      changing = false;
    });
    std::thread lifeCycle([&] {
      while (changing)
        for (ImageProgram* joiner : {&a, &b})
          {
            // The results are ignored, since they depend on how the two threads interleave.
            joiner->context->activate_component(joiner->component.in());
            service->get_stepwise_status();
            joiner->context->deactivate_component(joiner->component.in());
            RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
          }
    });
    membership.join();
    lifeCycle.join();

    // The two members that stayed go on stepping.
    RTC::TargetCompList_var targets = service->get_target_components();
    EXPECT_EQ(2u, targets->length());
    ASSERT_TRUE(fromAll([&] { return service->get_stepwise_status() == RTC::ALL_ACTIVATED; }));
    const CORBA::Long from = steps();
    // Progress is measured from a fresh reading: from 40, the counter must reach 44.
    EXPECT_TRUE(fromAll([&] { return steps() > from + 3; }));
    EXPECT_TRUE(viewer.active());

    for (ImageProgram* program : {&viewer, &senders[0], &a, &b})
      {
        EXPECT_TRUE(program->process->running());
        // Read while the programs still run, so output from their shutdown in TearDown is not
        // covered.
        const std::string errors = program->process->text(ChildProcess::Stream::Stderr);
        for (const char* report : sanitizerReports)
          EXPECT_EQ(std::string::npos, errors.find(report)) << errors;
      }
  }
} // namespace
