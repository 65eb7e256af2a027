// imgsend and frame_viewComp started against a naming service of the
// test's own under an Xvfb display of its own, with rtctl to connect and
// drive them, and the screenshot searches the end-to-end tests make.
#ifndef TESTS_IMAGE_SUPPORT_IMAGEPIPELINE_H
#define TESTS_IMAGE_SUPPORT_IMAGEPIPELINE_H

#include "support/TestObjects.h"
#include "image/support/VirtualDisplay.h"

#include "support/AsReleased.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/ShownPattern.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp> // failed assertions print optionals
#include <string>
#include <utility>
#include <vector>

namespace image_test
{
  using test_support::eventually;
  using test_support::eventuallyWhileRunning;
  using test_support::patience;

  // A screenshot and its search are costly: waits for what the screen
  // shows poll at most five times a second.
  constexpr std::chrono::milliseconds screenPolling(200);

  class ImagePipeline
  {
  public:
    // viewerProgram: the host of the frame_view component, frame_viewComp
    // or a generic host (rtcd) given the module by its flags; a name of the
    // build's programs or a path.
    explicit ImagePipeline(const std::vector<std::string>& senderFlags,
                           const std::vector<std::string>& viewerFlags = {},
                           const std::string& viewerProgram = "frame_viewComp")
    {
      // The screenshot search runs on this thread alone: OpenCV's worker
      // pool would only add threads the test does not need.
      cv::setNumThreads(0);
      viewer = start(viewerProgram, viewerFlags);
      sender = start("imgsend", senderFlags);
      if (!awaitState(
            [this] { return naming.isBound("frame_view0.rtc") && naming.isBound("imgsend0.rtc"); }))
        throw std::runtime_error("the components were not registered:" + diagnostics());
    }

    // SIGTERM shuts a manager down cleanly, so imgsend removes its segment.
    ~ImagePipeline()
    {
      for (ChildProcess* process : {sender.get(), viewer.get()})
        if (process->running() && process->signal(SIGTERM))
          process->waitExit(std::chrono::seconds(20));
    }

    std::string path(const std::string& component) const
    {
      return "/" + naming.address() + "/" + component + ".rtc";
    }

    void rtctl(const std::vector<std::string>& args) const
    {
      ChildOptions options;
      options.args = args;
      options.unsetEnv = {"RTCTL_NAMESERVER"};
      ChildProcess tool(binaryPath("rtctl"), options);
      boost::optional<int> status = tool.waitExit(std::chrono::seconds(60));
      ASSERT_EQ(boost::optional<int>(0), status)
        << "rtctl " << args[0] << ": " << tool.text(ChildProcess::Stream::Stderr);
    }

    void connectAndActivate() const
    {
      rtctl({"con", path("imgsend0") + ":image", path("frame_view0") + ":image"});
      rtctl({"act", path("frame_view0")});
      rtctl({"act", path("imgsend0")});
    }

    // Polls `pred` (at `slowest` at most); false after the patience, or as
    // soon as the viewer or the sender has ended.
    template <class Pred>
    bool awaitState(Pred&& pred,
                    std::chrono::milliseconds slowest = std::chrono::milliseconds(50)) const
    {
      return eventuallyWhileRunning({viewer.get(), sender.get()}, std::forward<Pred>(pred),
                                    patience, slowest);
    }

    // As awaitState, at the pace of screenshots.
    template <class Pred>
    bool awaitScreen(Pred&& pred) const
    {
      return awaitState(std::forward<Pred>(pred), screenPolling);
    }

    // The counter shown in a viewable window of that name, once there is one;
    // none as soon as the viewer or the sender has ended.
    boost::optional<std::uint32_t> awaitPattern(const std::string& windowName,
                                                const cv::Size& size) const
    {
      boost::optional<std::uint32_t> counter;
      awaitScreen([&] {
        for (const XWindow& window : display.viewableWindows(windowName))
          if ((counter = shownPatternCounter(display.screenshot(), window.area, size)))
            return true;
        return false;
      });
      return counter;
    }

    // What became of the programs and what they said last, for a failure
    // message.
    std::string diagnostics() const
    {
      std::string text;
      for (ChildProcess* program : {viewer.get(), sender.get()})
        text += "\n" + program->report();
      return text + "\nthe display " + display.name() + ": " + display.report();
    }

    bool viewable(const std::string& windowName) const
    {
      return !display.viewableWindows(windowName).empty();
    }

    NamingService naming;
    VirtualDisplay display;
    std::unique_ptr<ChildProcess> viewer;
    std::unique_ptr<ChildProcess> sender;

  private:
    std::unique_ptr<ChildProcess> start(const std::string& program, std::vector<std::string> args)
    {
      ChildOptions options;
      options.args = std::move(args);
      const std::vector<std::string> managerOptions = {
        "-o", "corba.nameservers:" + naming.address(),
        "-o", "corba.endpoint:127.0.0.1:",
        "-o", "naming.formats:%n.rtc"};
      options.args.insert(options.args.end(), managerOptions.begin(), managerOptions.end());
      options.env = {{"DISPLAY", display.name()}};
      // Every host here runs the product's components (a generic host loads
      // them as modules), which must do themselves what 1.1.2 leaves undone.
      test_support::runAsReleased(options);
      const std::string path =
        program.find('/') == std::string::npos ? binaryPath(program) : program;
      return std::unique_ptr<ChildProcess>(new ChildProcess(path, options));
    }
  };

  // A shared-memory segment name no other test uses.
  inline std::string uniqueSegment()
  {
    static int next = 0;
    return testObjectName("image_e2e") + "_" + std::to_string(next++);
  }
} // namespace image_test

#endif // TESTS_IMAGE_SUPPORT_IMAGEPIPELINE_H
