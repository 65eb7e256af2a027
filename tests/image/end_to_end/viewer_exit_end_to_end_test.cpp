// A viewer host ends cleanly on SIGTERM while windows of its viewer are
// still open: one of an earlier window name, which deactivation leaves, and
// the current one. Every host kind: frame_viewComp, the generic host rtcd
// and a user's host, both given frame_view.so, which have no ending of their
// own for the display.
// The window system says nothing about it and leaves nothing behind in the
// temporary folder.
#include "image/support/ImagePipeline.h"

#include "support/TempDir.h"

#include <boost/optional.hpp>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>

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
    const std::vector<std::string> moduleFlags = {
      "-o", std::string("manager.modules.load_path:") + COMPONENT_MODULE_DIR,
      "-o", "manager.modules.preload:frame_view.so",
      "-o", "manager.components.precreate:frame_view"};
    if (!std::string(RTCD_PROGRAM).empty())
      cases.push_back({"rtcd", RTCD_PROGRAM, moduleFlags});
    // A user's own host, with a component of its own beside the module's.
    cases.push_back({"user_host", "test_rtc_host", moduleFlags});
    return cases;
  }

  // The names in a folder.
  std::vector<std::string> entries(const std::string& folder)
  {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
      return names;
    while (const dirent* entry = ::readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.push_back(entry->d_name);
    ::closedir(dir);
    return names;
  }

  // The hosts inherit a temporary folder of the test's own and no runtime
  // folder.
  class ViewerExit : public ::testing::TestWithParam<HostCase>
  {
  protected:
    void SetUp() override
    {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      if (runtime != nullptr)
        m_runtime = runtime;
      const char* temporary = std::getenv("TMPDIR");
      if (temporary != nullptr)
        m_temporary = temporary;
      ::unsetenv("XDG_RUNTIME_DIR");
      ::setenv("TMPDIR", tmp.path().c_str(), 1);
    }

    void TearDown() override
    {
      restore("XDG_RUNTIME_DIR", m_runtime);
      restore("TMPDIR", m_temporary);
    }

    static void restore(const char* name, const boost::optional<std::string>& value)
    {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }

    TempDir tmp{"viewer-exit"};

  private:
    boost::optional<std::string> m_runtime;
    boost::optional<std::string> m_temporary;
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
        const std::string said = pipeline.viewer->text(ChildProcess::Stream::Stderr);
        EXPECT_EQ(std::string::npos, said.find("QObject::")) << "run " << run << ": " << said;
        EXPECT_EQ(std::string::npos, said.find("XDG_RUNTIME_DIR")) << "run " << run << ": " << said;
      }
    EXPECT_EQ(std::vector<std::string>(), entries(tmp.path())) << "left in the temporary folder";
  }

  INSTANTIATE_TEST_SUITE_P(Hosts, ViewerExit, ::testing::ValuesIn(hostCases()),
                           [](const ::testing::TestParamInfo<HostCase>& info) {
                             return std::string(info.param.name);
                           });
} // namespace
