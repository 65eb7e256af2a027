// A viewer whose X server stops answering goes on executing: frame_viewComp
// as the stepwise master of imgsend steps on while the display is stopped
// (each step executes the viewer), and shows the images again once the
// display goes on.
#include "image/support/ImagePipeline.h"

#include "support/ChildProcess.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>
#include <vector>

using image_test::ImagePipeline;
using image_test::uniqueSegment;

namespace
{
  // Handed to the sender and the viewer alike, so that neither runs on a periodic context of its
  // own.
  const std::vector<std::string> stepwise = {"-o",
                                             "exec_cxt.periodic.type:StepwiseExecutionContext"};

  // The master's common step counter; -1 when rtctl does not give one.
  long stepCounter(const ImagePipeline& pipeline)
  {
    ChildOptions options;
    options.args = {"step", "status", pipeline.path("frame_view0")};
    // Keeps a name server set in the surrounding environment from influencing the tool; the path
    // in the arguments has to be enough.
    options.unsetEnv = {"RTCTL_NAMESERVER"};
    ChildProcess tool(binaryPath("rtctl"), options);
    // A tool that fails or doesn't finish within 60 seconds counts as no reading, the same as
    // output without the counter line below.
    if (tool.waitExit(std::chrono::seconds(60)) != boost::optional<int>(0))
      return -1;
    std::smatch match;
    const std::string status = tool.text();
    return std::regex_search(status, match, std::regex("Common counter +([0-9]+)"))
             ? std::stol(match[1].str())
             : -1;
  }

  TEST(StalledDisplay, TheViewerStepsOnWhileItsDisplayIsStoppedAndShowsAgainAfter)
  {
    std::vector<std::string> senderFlags = {"--size", "160x120", "--segment", uniqueSegment()};
    senderFlags.insert(senderFlags.end(), stepwise.begin(), stepwise.end());
    ImagePipeline pipeline(senderFlags, stepwise);
    pipeline.rtctl(
      {"con", pipeline.path("imgsend0") + ":image", pipeline.path("frame_view0") + ":image"});
    pipeline.rtctl({"step", "add", pipeline.path("frame_view0"), pipeline.path("imgsend0")});
    pipeline.rtctl({"act", pipeline.path("frame_view0")});
    pipeline.rtctl({"act", pipeline.path("imgsend0")});
    const cv::Size size(160, 120);
    // Taken while the display still answers: it shows that the pipeline works and gives the
    // pattern number that the last check must exceed.
    const boost::optional<std::uint32_t> before = pipeline.awaitPattern("image", size);
    ASSERT_TRUE(before) << pipeline.diagnostics();

    ASSERT_TRUE(pipeline.display.signalServer(SIGSTOP));
    // Read after the stop, so steps made earlier don't count. From 240, for example, the wait
    // below needs at least 341. A failed later reading is -1 and simply leads to another try,
    // while a failed first one can never pass because of the test for stopped >= 0.
    const long stopped = stepCounter(pipeline);
    long counter = stopped;
    const bool steppedOn = pipeline.awaitState([&] {
      counter = stepCounter(pipeline);
      return stopped >= 0 && counter > stopped + 100;
    });
    // The server is resumed before steppedOn is judged, so it goes on even when the viewer didn't.
    ASSERT_TRUE(pipeline.display.signalServer(SIGCONT));
    EXPECT_TRUE(steppedOn) << "steps " << stopped << " -> " << counter
                           << " while the display was stopped" << pipeline.diagnostics();

    boost::optional<std::uint32_t> after;
    EXPECT_TRUE(pipeline.awaitState([&] {
      // The window may still hold the picture from before the stop, so a readable pattern isn't
      // enough: its number must be higher than the earlier one.
      after = pipeline.awaitPattern("image", size);
      return after && *after > *before;
    }))
      << "no newer image shown once the display answers" << pipeline.diagnostics();
  }
} // namespace
