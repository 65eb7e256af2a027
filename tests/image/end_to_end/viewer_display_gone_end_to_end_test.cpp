// A viewer whose X server has died: its activation fails with an error that
// names the display, the host goes on serving, and once an X server answers
// on that display again a reset and a new activation show the images.
#include "image/support/ImagePipeline.h"

#include "support/ChildProcess.h"
#include "support/Paths.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using image_test::eventually;
using image_test::ImagePipeline;
using image_test::uniqueSegment;

namespace
{
  bool answers(const std::string& display)
  {
    Display* connection = ::XOpenDisplay(display.c_str());
    if (connection == nullptr)
      return false;
    ::XCloseDisplay(connection);
    return true;
  }

  // rtctl's status is not what is checked: a refused activation shows in
  // the component's state and log.
  void rtctl(const ImagePipeline& pipeline, const std::string& verb)
  {
    ChildOptions options;
    options.args = {verb, pipeline.path("frame_view0")};
    options.unsetEnv = {"RTCTL_NAMESERVER"};
    ChildProcess tool(binaryPath("rtctl"), options);
    tool.waitExit(std::chrono::seconds(60));
  }

  TEST(ViewerDisplayGone, ActivationFailsNamingTheDisplayAndWorksOnceItAnswersAgain)
  {
    // Outlives the pipeline, whose viewer uses it last.
    std::unique_ptr<ChildProcess> revived;
    ImagePipeline pipeline({"--size", "160x120", "--segment", uniqueSegment()});
    const std::string display = pipeline.display.name();
    pipeline.rtctl(
      {"con", pipeline.path("imgsend0") + ":image", pipeline.path("frame_view0") + ":image"});
    pipeline.rtctl({"act", pipeline.path("imgsend0")});
    ASSERT_TRUE(pipeline.display.signalServer(SIGKILL));
    ASSERT_TRUE(eventually([&] { return !answers(display); }));

    rtctl(pipeline, "act");
    const std::string refusal = "cannot open display '" + display + "'";
    EXPECT_TRUE(pipeline.awaitState([&] {
      return pipeline.viewer->text(ChildProcess::Stream::Stderr).find(refusal) != std::string::npos;
    }))
      << pipeline.diagnostics();
    EXPECT_TRUE(pipeline.viewer->running()) << pipeline.diagnostics();
    EXPECT_TRUE(pipeline.naming.isBound("frame_view0.rtc"));

    // The display's number is free again once its socket and lock are.
    const std::string number = display.substr(1);
    ::unlink(("/tmp/.X11-unix/X" + number).c_str());
    ::unlink(("/tmp/.X" + number + "-lock").c_str());
    ChildOptions server;
    server.args = {display, "-screen", "0", "2560x1600x24", "-nolisten", "tcp"};
    revived.reset(new ChildProcess("Xvfb", server));
    ASSERT_TRUE(test_support::eventuallyFrom({revived.get()}, [&] { return answers(display); }));

    rtctl(pipeline, "reset");
    rtctl(pipeline, "act");
    EXPECT_TRUE(pipeline.awaitPattern("image", cv::Size(160, 120)))
      << pipeline.diagnostics() << "\n--- Xvfb:\n"
      << revived->text(ChildProcess::Stream::Stderr);
  }
} // namespace
