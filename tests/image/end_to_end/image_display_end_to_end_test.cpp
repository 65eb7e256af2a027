// imgsend -> frame_viewComp through a naming service, connected and
// activated with rtctl: the window shows the sent pattern, inline and
// through shared memory; renaming and deactivation affect the windows.
#include "imgsend/TestPattern.h"

#include "image/support/ImagePipeline.h"
#include "image/support/VirtualDisplay.h"

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/ShownPattern.h"
#include "support/TempDir.h"

#include <boost/interprocess/shared_memory_object.hpp>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>

namespace bip = boost::interprocess;
using image_test::VirtualDisplay;
using image_test::XWindow;

namespace
{
  using image_test::ImagePipeline;
  using image_test::uniqueSegment;

  struct PathCase
  {
    bool shared;
    int width;
    int height;
  };

  // Lets GoogleTest name the case readably in its output, such as "shared 640x480". It has to stay
  // in the namespace of PathCase to be found there.
  std::ostream& operator<<(std::ostream& out, const PathCase& c)
  {
    return out << (c.shared ? "shared " : "inline ") << c.width << "x" << c.height;
  }

  // Empty, but TEST_P needs a fixture class that carries the parameter type.
  class ImageDisplay : public ::testing::TestWithParam<PathCase>
  {
  };

  TEST_P(ImageDisplay, WindowShowsTheMovingPatternAndClosesOnDeactivation)
  {
    const PathCase c = GetParam();
    const std::string segment = uniqueSegment();
    std::vector<std::string> flags = {
      "--size", std::to_string(c.width) + "x" + std::to_string(c.height), "--segment", segment};
    if (c.shared)
      {
        // The sender has to cope with a segment that already exists under its name. The object's
        // destructor only closes it; the name stays in the system until somebody removes it.
        flags.push_back("--shared");
        // A stale segment of the same name, left by a sender that was killed.
        bip::shared_memory_object stale(bip::create_only, segment.c_str(), bip::read_write);
        // Far too small for any image here: 640x480 with three bytes per pixel already takes
        // 921600 bytes. Attaching to the old segment as it is would not do.
        stale.truncate(64);
      }
    ImagePipeline pipeline(flags);
    pipeline.connectAndActivate();

    const cv::Size size(c.width, c.height);
    // One readable pattern proves only that an image arrived. The second wait asks for a higher
    // number, which a window frozen on its first image never shows.
    boost::optional<std::uint32_t> first = pipeline.awaitPattern("image", size);
    ASSERT_TRUE(first) << "no window \"image\" showing the pattern" << pipeline.diagnostics();
    boost::optional<std::uint32_t> later;
    EXPECT_TRUE(pipeline.awaitScreen([&] {
      later = pipeline.awaitPattern("image", size);
      return later && *later > *first;
    }))
      << "the pattern does not move" << pipeline.diagnostics();

    pipeline.rtctl({"deact", pipeline.path("frame_view0")});
    EXPECT_TRUE(pipeline.awaitScreen([&] { return !pipeline.viewable("image"); }));
    // Closing its last window must not end the viewer's process.
    EXPECT_TRUE(pipeline.viewer->running());

    // The sender is asked to end in an orderly way, as a killed one could not clean up. Its exit
    // is awaited before the look at /dev/shm, since the segment may exist until then.
    ASSERT_TRUE(pipeline.sender->signal(SIGTERM));
    EXPECT_EQ(boost::optional<int>(0), pipeline.sender->waitExit(std::chrono::seconds(20)));
    EXPECT_NE(0, ::access(("/dev/shm/" + segment).c_str(), F_OK)) << "segment left behind";
  }

  // Each size runs over both transports, so a failure in only one of them points at the transport
  // and not at the size.
  INSTANTIATE_TEST_SUITE_P(Transports, ImageDisplay,
                           ::testing::Values(PathCase{false, 640, 480}, PathCase{true, 640, 480},
                                             PathCase{false, 1920, 1080},
                                             PathCase{true, 1920, 1080}));

  TEST(ImageWindowName, ChangingItOpensANewWindowAndDeactivationClosesOnlyThatOne)
  {
    // The size comes from a component configuration file this time.
    TempDir config("imgsend_conf");
    // Written before the pipeline starts the sender that reads it. As config is declared first, it
    // also outlives the pipeline.
    const std::string file =
      config.write("imgsend.conf", "conf.default.width: 320\nconf.default.height: 240\n");
    ImagePipeline pipeline(
      {"-o", "Image.imgsend.config_file:" + file, "--segment", uniqueSegment()});
    pipeline.connectAndActivate();
    // Must match the file above; a pattern found at this size shows that the sender took its
    // values from there.
    const cv::Size size(320, 240);
    ASSERT_TRUE(pipeline.awaitPattern("image", size)) << pipeline.diagnostics();

    // Set while the viewer is active, so the new name has to take effect without a new activation.
    pipeline.rtctl({"conf", pipeline.path("frame_view0"), "set", "window_name", "renamed view"});
    EXPECT_TRUE(pipeline.awaitPattern("renamed view", size)) << "no window of the new name";
    EXPECT_TRUE(pipeline.viewable("image")) << "the window of the old name stays";

    pipeline.rtctl({"deact", pipeline.path("frame_view0")});
    EXPECT_TRUE(pipeline.awaitScreen([&] { return !pipeline.viewable("renamed view"); }));
    // Checked only after the renamed window has gone, when the deactivation has done its closing;
    // looking earlier could pass too soon.
    EXPECT_TRUE(pipeline.viewable("image"));

    // The window name isn't set again: the configured value has to survive the deactivation.
    pipeline.rtctl({"act", pipeline.path("frame_view0")});
    EXPECT_TRUE(pipeline.awaitPattern("renamed view", size)) << "activation opens it again";
  }
} // namespace
