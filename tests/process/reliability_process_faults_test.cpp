// Faults of the processes around a running image stream imgsend ->
// frame_viewComp: the naming service dies and comes back, the viewer dies,
// the sender dies in the middle of stepping, connections come and go.
#include "support/TestObjects.h"
#include "image/support/VirtualDisplay.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/ShownPattern.h"
#include "support/TestOrb.h"

#include "StepwiseExecutionContext.hh"

#include <rtm/NVUtil.h>
#include <rtm/idl/RTCStub.h>

#include <boost/interprocess/shared_memory_object.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace bip = boost::interprocess;
using test_support::eventuallyFrom;

namespace
{
  const cv::Size imageSize(320, 240);

  // A descriptor or two may come and go with the ORB's connections; a
  // leak per connection shows as far more.
  const long descriptorSlack = 8;

  using Program = test_support::ImageProgram;

  class ImageStream : public ::testing::Test
  {
  protected:
    ImageStream() : naming(new NamingService), segment(testObjectName("rel_faults"))
    {
      cv::setNumThreads(0);
    }

    ~ImageStream() override
    {
      test_support::stopPrograms({&sender, &viewer});
      bip::shared_memory_object::remove(segment.c_str());
    }

    // Starts the program and waits until its component answers.
    void start(Program& program, const std::string& name, std::vector<std::string> args)
    {
      args.insert(args.end(), extraOptions.begin(), extraOptions.end());
      program =
        test_support::startImageComponent(name, *naming, display.name(), args,
                                          name == "imgsend" ? "imgsend0.rtc" : "frame_view0.rtc");
      ASSERT_FALSE(CORBA::is_nil(program.component.in())) << name << " did not come up";
    }

    // Under a stepping master the sender sends at every execution (rate
    // 0) unless told otherwise: the viewer's step ends only when it has an
    // image.
    void startSender(const char* rate = nullptr)
    {
      start(sender, "imgsend",
            {"--size", "320x240", "-r",
             rate       ? rate
             : stepping ? "0"
                        : "60",
             "--shared", "--segment", segment});
    }

    // Both programs, connected and active.
    void startStream()
    {
      start(viewer, "frame_viewComp", {});
      startSender();
      ASSERT_FALSE(test_support::connectPorts(sender.port.in(), viewer.port.in()).empty());
      ASSERT_EQ(RTC::RTC_OK, viewer.context->activate_component(viewer.component.in()));
      ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));
    }

    // The window shows the pattern, and then a later frame of it.
    bool streaming()
    {
      boost::optional<std::uint32_t> first;
      if (!fromBoth(
            [&] { return (first = counterOnScreen(display, "image", imageSize)).has_value(); }))
        return false;
      return fromBoth([&] {
        boost::optional<std::uint32_t> now = counterOnScreen(display, "image", imageSize);
        return now && *now > *first;
      });
    }

    std::string diagnostics() { return test_support::diagnosticsOf({&viewer, &sender}); }

    // A wait for what the running programs bring about.
    template <class Pred>
    ::testing::AssertionResult fromBoth(Pred&& pred)
    {
      return eventuallyFrom({&viewer, &sender}, std::forward<Pred>(pred));
    }

    image_test::VirtualDisplay display{1024, 768};
    std::unique_ptr<NamingService> naming;
    std::string segment;
    std::vector<std::string> extraOptions;
    bool stepping = false;
    Program viewer;
    Program sender;
  };

  TEST_F(ImageStream, ImagesFlowWhileTheNamingServiceIsDownAndNamesComeBack)
  {
    extraOptions = {"-o", "naming.update.interval:0.5"};
    startStream();
    ASSERT_TRUE(streaming()) << diagnostics();

    const int port = naming->port();
    naming.reset();
    EXPECT_TRUE(streaming()) << "the image path needs no naming service" << diagnostics();
    // Without naming.update.rebind a manager binds its names again once it
    // has noticed the loss: the service stays away until both have.
    for (Program* program : {&viewer, &sender})
      ASSERT_TRUE(fromBoth([&] {
        return test_support::logOf(*program->process).find("lost during the alive check") !=
               std::string::npos;
      }))
        << diagnostics();

    naming.reset(new NamingService(port));
    EXPECT_TRUE(fromBoth(
      [&] { return naming->isBound("frame_view0.rtc") && naming->isBound("imgsend0.rtc"); }))
      << "the components did not register again" << diagnostics();
    EXPECT_TRUE(streaming()) << diagnostics();
    EXPECT_TRUE(viewer.active());
    EXPECT_TRUE(sender.active());
  }

  TEST_F(ImageStream, SenderOutlivesAKilledViewerAndDropsTheConnection)
  {
    startStream();
    ASSERT_TRUE(streaming()) << diagnostics();
    ASSERT_EQ(1u, sender.connections());

    ASSERT_TRUE(viewer.process->signal(SIGKILL));
    ASSERT_TRUE(viewer.process->waitExit(std::chrono::seconds(20)));
    EXPECT_TRUE(eventuallyFrom({&sender}, [&] { return sender.connections() == 0; }))
      << diagnostics();
    EXPECT_TRUE(sender.process->running());
    EXPECT_TRUE(sender.active());

    // A new viewer is served as before.
    start(viewer, "frame_viewComp", {});
    ASSERT_FALSE(test_support::connectPorts(sender.port.in(), viewer.port.in()).empty());
    ASSERT_EQ(RTC::RTC_OK, viewer.context->activate_component(viewer.component.in()));
    EXPECT_TRUE(streaming()) << diagnostics();
  }

  TEST_F(ImageStream, ConnectionsComingAndGoingWhileStreamingLeaveNothingBehind)
  {
    startStream();
    ASSERT_TRUE(streaming()) << diagnostics();
    const long viewerDescriptors = test_support::openDescriptors(viewer.process->pid());
    const long senderDescriptors = test_support::openDescriptors(sender.process->pid());

    for (int cycle = 0; cycle < 50; ++cycle)
      {
        const std::string id = test_support::connectPorts(sender.port.in(), viewer.port.in());
        ASSERT_FALSE(id.empty()) << "cycle " << cycle;
        ASSERT_EQ(RTC::RTC_OK, (cycle % 2 ? viewer : sender).port->disconnect(id.c_str()))
          << "cycle " << cycle;
      }

    EXPECT_EQ(1u, viewer.connections());
    EXPECT_EQ(1u, sender.connections());
    EXPECT_TRUE(streaming()) << diagnostics();
    EXPECT_TRUE(viewer.active());
    EXPECT_TRUE(sender.active());
    EXPECT_LE(test_support::openDescriptors(viewer.process->pid()),
              viewerDescriptors + descriptorSlack);
    EXPECT_LE(test_support::openDescriptors(sender.process->pid()),
              senderDescriptors + descriptorSlack);
  }

  // A master whose viewer waits inside a step for an image from a sender
  // that has died must notice the sender is gone and end the step;
  // otherwise every request that needs the control lock
  // (get_stepwise_status, add_component, ...) would wait for ever.
  TEST_F(ImageStream, SenderKilledDuringAStepLeavesTheViewerMasterServing)
  {
    extraOptions = {"-o", "exec_cxt.periodic.type:StepwiseExecutionContext"};
    stepping = true;
    start(viewer, "frame_viewComp", {});
    // One image at its first execution, then none for a long while: from
    // the second step on the viewer waits inside the step.
    startSender("0.01");
    ASSERT_FALSE(test_support::connectPorts(sender.port.in(), viewer.port.in()).empty());
    RTC::ExecutionContextService_var master =
      RTC::ExecutionContextService::_narrow(viewer.context.in());
    ASSERT_FALSE(CORBA::is_nil(master.in()));
    RTC::ExecutionContextProfile_var profile = master->get_profile();
    CORBA::Object_var object =
      testOrb()->string_to_object(NVUtil::toString(profile->properties, "IOR").c_str());
    RTC::StepwiseExecutionContextService_var service =
      RTC::StepwiseExecutionContextService::_narrow(object.in());
    ASSERT_FALSE(CORBA::is_nil(service.in()));
    // A master that hangs fails the test instead of hanging it.
    omniORB::setClientCallTimeout(service.in(), 10000);
    omniORB::setClientCallTimeout(master.in(), 10000);
    auto status = [&] {
      try
        {
          return service->get_stepwise_status();
        }
      catch (const CORBA::SystemException&)
        {
          return RTC::StepwiseStatus(-1);
        }
    };
    ASSERT_EQ(RTC::RTC_OK, master->add_component(sender.component.in()));
    ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));
    ASSERT_EQ(RTC::RTC_OK, viewer.context->activate_component(viewer.component.in()));
    ASSERT_TRUE(fromBoth([&] { return counterOnScreen(display, "image", imageSize).has_value(); }))
      << diagnostics();

    ASSERT_TRUE(sender.process->signal(SIGKILL));
    ASSERT_TRUE(sender.process->waitExit(std::chrono::seconds(20)));
    EXPECT_TRUE(eventuallyFrom({&viewer}, [&] { return status() == RTC::NOT_MASTER; }))
      << diagnostics();
    EXPECT_TRUE(viewer.process->running());

    // A new sender joins, replacing the killed one's segment, and stepping
    // and images resume.
    startSender();
    ASSERT_FALSE(test_support::connectPorts(sender.port.in(), viewer.port.in()).empty());
    ASSERT_EQ(RTC::RTC_OK, master->add_component(sender.component.in()));
    ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));
    ASSERT_TRUE(fromBoth([&] { return status() == RTC::ALL_ACTIVATED; })) << diagnostics();
    const CORBA::Long from = service->get_common_step_counter();
    EXPECT_TRUE(fromBoth([&] { return service->get_common_step_counter() > from + 3; }));
    EXPECT_TRUE(streaming()) << diagnostics();
    EXPECT_TRUE(viewer.active());
  }
} // namespace
