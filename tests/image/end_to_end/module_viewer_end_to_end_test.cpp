// The viewer as a loadable module: the generic host rtcd preloads
// frame_view.so and creates the component, which shows imgsend's moving
// pattern as frame_viewComp's does.
#include "image/support/ImagePipeline.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <boost/optional.hpp>
#include <chrono>
#include <string>
#include <vector>

using image_test::ImagePipeline;
using image_test::uniqueSegment;

namespace
{
  TEST(ModuleViewer, GenericHostShowsTheSenderImagesThroughTheViewerModule)
  {
    if (std::string(RTCD_PROGRAM).empty())
      GTEST_SKIP() << "the middleware has no rtcd";
    const cv::Size size(320, 240);
    ImagePipeline pipeline({"--size", "320x240", "--segment", uniqueSegment()},
                           {"-o", std::string("manager.modules.load_path:") + COMPONENT_MODULE_DIR,
                            "-o", "manager.modules.preload:frame_view.so", "-o",
                            "manager.components.precreate:frame_view"},
                           RTCD_PROGRAM);
    pipeline.connectAndActivate();
    const boost::optional<std::uint32_t> first = pipeline.awaitPattern("image", size);
    ASSERT_TRUE(first) << "no window \"image\" showing the pattern" << pipeline.diagnostics();
    boost::optional<std::uint32_t> later;
    EXPECT_TRUE(pipeline.awaitScreen([&] {
      later = pipeline.awaitPattern("image", size);
      return later && *later > *first;
    }))
      << "the pattern does not move" << pipeline.diagnostics();

    // The viewer module makes SIGTERM end its host cleanly even where the
    // middleware leaves SIGTERM at its default action.
    ASSERT_TRUE(pipeline.viewer->signal(SIGTERM));
    EXPECT_EQ(boost::optional<int>(0), pipeline.viewer->waitExit(std::chrono::seconds(20)))
      << pipeline.diagnostics();
    EXPECT_FALSE(pipeline.naming.isBound("frame_view0.rtc"));
  }
} // namespace
