// frame_viewComp's image InPort pulling from imgsend's OutPort, connected
// with rtctl con dataflow_type=pull: the window shows the pattern and then
// later frames of it, with the pixels inside the messages and through
// shared memory.
#include "support/TestObjects.h"
#include "image/support/VirtualDisplay.h"
#include "rtctl_runner.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/ShownPattern.h"

#include <boost/optional.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <boost/interprocess/shared_memory_object.hpp>

namespace bip = boost::interprocess;
using test_support::eventuallyFrom;

namespace
{
  // Has to agree with the --size given to imgsend, since counterOnScreen() is told to expect a
  // pattern of this size.
  const cv::Size imageSize(320, 240);

  using Program = test_support::ImageProgram;

  class ImagePull : public ::testing::TestWithParam<const char*>
  {
  protected:
    ImagePull() : segment(testObjectName("image_pull")) {}

    ~ImagePull() override
    {
      test_support::stopPrograms({&sender, &viewer});
      bip::shared_memory_object::remove(segment.c_str());
    }

    // Returns void because ASSERT_* can only be used in such functions. The name picks the program
    // and also the binding to wait for.
    void start(Program& program, const std::string& name, const std::vector<std::string>& args)
    {
      program = test_support::startImageComponent(
        name, naming, display.name(), args, name == "imgsend" ? "imgsend0.rtc" : "frame_view0.rtc");
      ASSERT_FALSE(CORBA::is_nil(program.component.in())) << name << " did not come up";
    }

    std::string path(const std::string& binding) const
    {
      return "/" + naming.address() + "/" + binding;
    }

    image_test::VirtualDisplay display{1024, 768};
    NamingService naming;
    std::string segment;
    Program viewer;
    Program sender;
  };

  TEST_P(ImagePull, TheViewerShowsThePatternItPulls)
  {
    start(viewer, "frame_viewComp", {});
    start(sender, "imgsend", {"--size", "320x240", "-r", "30", GetParam(), "--segment", segment});

    const RtctlRun con = runRtctl({"con", path("imgsend0.rtc") + ":image",
                                   path("frame_view0.rtc") + ":image", "dataflow_type=pull"});
    ASSERT_EQ(0, con.status) << con.err;
    RTC::ConnectorProfileList_var held = viewer.port->get_connector_profiles();
    ASSERT_EQ(1u, held->length());
    ASSERT_EQ(RTC::RTC_OK, viewer.context->activate_component(viewer.component.in()));
    ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));

    boost::optional<std::uint32_t> first;
    ASSERT_TRUE(eventuallyFrom({&viewer, &sender}, [&] {
      return (first = counterOnScreen(display, "image", imageSize)).has_value();
    }));
    EXPECT_TRUE(eventuallyFrom({&viewer, &sender}, [&] {
      boost::optional<std::uint32_t> now = counterOnScreen(display, "image", imageSize);
      return now && *now > *first;
    }));
  }

  INSTANTIATE_TEST_SUITE_P(Transports, ImagePull, ::testing::Values("--inline", "--shared"),
                           [](const ::testing::TestParamInfo<const char*>& info) {
                             // Drops the two dashes, so "--inline" becomes "inline"; gtest allows
                             // only letters, digits and underscores in these names.
                             return std::string(info.param + 2);
                           });
} // namespace
