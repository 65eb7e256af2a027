// imgsend with its default settings (30 images per second) in a stepwise
// system across processes: the set-up a user writes first. Both programs
// own a stepwise context; one of the two contexts becomes the master of the
// other component. A step ends only when the viewer has had an image, so
// the sender must send at every execution whatever its rate says, either
// as the owner of the master or as a participant.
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

#include <chrono>
#include <string>
#include <utility>
#include <vector>

using test_support::ImageProgram;

namespace
{
  // A small picture keeps the screenshots quick; the rate stays imgsend's
  // default.
  const cv::Size imageSize(320, 240);

  enum class MasterOwner
  {
    Sender,
    Viewer
  };

  std::string ownerName(const ::testing::TestParamInfo<MasterOwner>& info)
  {
    return info.param == MasterOwner::Sender ? "SenderOwnsTheMaster" : "ViewerOwnsTheMaster";
  }

  class DefaultSenderStepping : public ::testing::TestWithParam<MasterOwner>
  {
  protected:
    void SetUp() override
    {
      const std::vector<std::string> stepwise = {"-o",
                                                 "exec_cxt.periodic.type:StepwiseExecutionContext"};
      viewer = test_support::startImageComponent("frame_viewComp", naming, display.name(), stepwise,
                                                 "frame_view0.rtc");
      std::vector<std::string> senderArgs = {"--size", "320x240"};
      senderArgs.insert(senderArgs.end(), stepwise.begin(), stepwise.end());
      sender = test_support::startImageComponent("imgsend", naming, "", senderArgs, "imgsend0.rtc");
      ASSERT_FALSE(CORBA::is_nil(viewer.component.in()));
      ASSERT_FALSE(CORBA::is_nil(sender.component.in()));
      ASSERT_FALSE(test_support::connectPorts(sender.port.in(), viewer.port.in()).empty());

      const bool senderOwns = GetParam() == MasterOwner::Sender;
      ImageProgram& owner = senderOwns ? sender : viewer;
      ImageProgram& participant = senderOwns ? viewer : sender;
      master = RTC::ExecutionContextService::_narrow(owner.context.in());
      RTC::ExecutionContextProfile_var profile = master->get_profile();
      CORBA::Object_var object =
        testOrb()->string_to_object(NVUtil::toString(profile->properties, "IOR").c_str());
      service = RTC::StepwiseExecutionContextService::_narrow(object.in());
      ASSERT_FALSE(CORBA::is_nil(service.in()));

      for (ImageProgram* program : {&viewer, &sender})
        ASSERT_EQ(RTC::RTC_OK, program->context->activate_component(program->component.in()));
      ASSERT_EQ(RTC::RTC_OK, master->add_component(participant.component.in()));
    }

    void TearDown() override { test_support::stopPrograms({&sender, &viewer}); }

    CORBA::Long steps() { return service->get_common_step_counter(); }

    // A wait for what the two programs bring about.
    template <class Pred>
    ::testing::AssertionResult fromBoth(Pred&& pred)
    {
      return test_support::eventuallyFrom({&viewer, &sender}, std::forward<Pred>(pred));
    }

    image_test::VirtualDisplay display{1024, 768};
    NamingService naming;
    ImageProgram viewer;
    ImageProgram sender;
    RTC::ExecutionContextService_var master;
    RTC::StepwiseExecutionContextService_var service;
  };

  TEST_P(DefaultSenderStepping, StepsOnWithOneImageShownPerStep)
  {
    // The counter is read without waiting for a step in progress (the
    // status query would wait for a step that never ends).
    ASSERT_TRUE(fromBoth([&] { return steps() >= 200; })) << "stalled at step " << steps();

    // One image per step: once paused, the window shows the frame of the
    // last step (the frame counter starts at 0, the step counter at 1 and
    // counts the step to come).
    service->pause_execution();
    ASSERT_TRUE(fromBoth([&] { return service->get_stepwise_status() == RTC::PAUSING; }));
    const CORBA::Long reached = steps();
    boost::optional<std::uint32_t> shown;
    EXPECT_TRUE(fromBoth([&] {
      shown = counterOnScreen(display, "image", imageSize);
      return shown && static_cast<CORBA::Long>(*shown) == reached - 2;
    }))
      << "shown " << (shown ? std::to_string(*shown) : "nothing") << " at step counter " << reached;

    // And it goes on.
    service->resume_execution();
    EXPECT_TRUE(fromBoth([&] { return steps() > reached + 50; }));
    EXPECT_EQ(RTC::ALL_ACTIVATED, service->get_stepwise_status());
  }

  INSTANTIATE_TEST_SUITE_P(EitherContext, DefaultSenderStepping,
                           ::testing::Values(MasterOwner::Sender, MasterOwner::Viewer), ownerName);
} // namespace
