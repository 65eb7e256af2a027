// A viewer host ends cleanly on SIGTERM while windows of its viewer are
// still open: one of an earlier window name, which deactivation leaves, and
// the current one. Every host kind: frame_viewComp, and the generic host
// rtcd with frame_view.so, which has no ending of its own for the display.
#include "image/support/ImagePipeline.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

using image_test::ImagePipeline;
using image_test::uniqueSegment;

namespace
{
  struct HostCase
  {
    const char* name;
    std::string program;
    std::vector<std::string> flags;
  };

  std::ostream& operator<<(std::ostream& out, const HostCase& c)
  {
    return out << c.name;
  }

  std::vector<HostCase> hostCases()
  {
    std::vector<HostCase> cases = {{"frame_viewComp", "frame_viewComp", {}}};
    if (!std::string(RTCD_PROGRAM).empty())
      cases.push_back({"rtcd",
                       RTCD_PROGRAM,
                       {"-o", std::string("manager.modules.load_path:") + COMPONENT_MODULE_DIR,
                        "-o", "manager.modules.preload:frame_view.so", "-o",
                        "manager.components.precreate:frame_view"}});
    return cases;
  }

  class ViewerExit : public ::testing::TestWithParam<HostCase>
  {
  };

  // A few runs, since an exit that tears the display down in the wrong
  // order need not crash every time.
  TEST_P(ViewerExit, EndsWithStatusZeroWithItsWindowsOpen)
  {
    const HostCase& c = GetParam();
    const cv::Size size(160, 120);
    for (int run = 0; run < 3; ++run)
      {
        ImagePipeline pipeline({"--size", "160x120", "--segment", uniqueSegment()}, c.flags,
                               c.program);
        pipeline.connectAndActivate();
        ASSERT_TRUE(pipeline.awaitPattern("image", size)) << pipeline.diagnostics();
        pipeline.rtctl({"conf", pipeline.path("frame_view0"), "set", "window_name", "renamed"});
        ASSERT_TRUE(pipeline.awaitPattern("renamed", size)) << pipeline.diagnostics();

        ASSERT_TRUE(pipeline.viewer->signal(SIGTERM));
        EXPECT_EQ(boost::optional<int>(0), pipeline.viewer->waitExit(image_test::patience))
          << "run " << run << pipeline.diagnostics();
      }
  }

  INSTANTIATE_TEST_SUITE_P(Hosts, ViewerExit, ::testing::ValuesIn(hostCases()),
                           [](const ::testing::TestParamInfo<HostCase>& info) {
                             return std::string(info.param.name);
                           });
} // namespace
