// The viewer run the way middleware users run components: a generic host
// with its manager servant, driven by rtctl. frame_view.so is loaded into
// it, a viewer created from it shows imgsend's images, and the viewer is
// deleted and the module unloaded again, all through the manager.
#include "image/support/VirtualDisplay.h"
#include "process/rtctl_runner.h"
#include "support/FreePort.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/ShownPattern.h"
#include "support/TestHost.h"

#include <boost/optional.hpp>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
  using namespace std::chrono_literals;

  // Must match the --size passed to imgsend below.
  const cv::Size imageSize(320, 240);
  const auto startTimeout = 30s;
  const auto shutdownTimeout = 5s;

  std::string hostContext()
  {
    return escapeNameComponent(localHostName()) + ".host_cxt";
  }

  class ManagerHostedViewer : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      if (std::string(RTCD_PROGRAM).empty())
        GTEST_SKIP() << "the middleware has no rtcd";
      ChildOptions options;
      options.args = {"-d"};
      for (const std::string& setting :
           {"corba.nameservers:" + naming.address(), std::string("corba.endpoint:127.0.0.1:"),
            "corba.master_manager:127.0.0.1:" + std::to_string(freeLoopbackPort()),
            std::string("manager.refstring_path:manager.ref"),
            std::string("logger.file_name:rtc.log"),
            std::string("manager.modules.load_path:") + FRAME_VIEW_MODULE_DIR})
        options.args.insert(options.args.end(), {"-o", setting});
      options.env = {{"DISPLAY", display.name()}};
      host.reset(new ChildProcess(RTCD_PROGRAM, options));
      ASSERT_TRUE(waitForBindingBy(*host, naming, hostContext() + "/manager.mgr", startTimeout))
        << host->report();
    }

    void TearDown() override
    {
      // The sender goes first, then the host. When signal() reports failure there is nothing to
      // wait for.
      for (ChildProcess* process : {sender.get(), host.get()})
        if (process != nullptr && process->signal(SIGTERM))
          process->waitExit(20s);
    }

    // The naming service is passed through the environment, so paths in the arguments need no
    // address.
    RtctlRun rtctl(const std::vector<std::string>& args)
    {
      return runRtctl(args, {{"RTCTL_NAMESERVER", naming.address()}});
    }

    // Puts the manager's path between action and arguments: mgr("load", {"frame_view.so"}) runs
    // "mgr load <host>.host_cxt/manager.mgr frame_view.so".
    RtctlRun mgr(const std::string& action, const std::vector<std::string>& arguments = {})
    {
      std::vector<std::string> args = {"mgr", action, manager};
      args.insert(args.end(), arguments.begin(), arguments.end());
      return rtctl(args);
    }

    std::string diagnostics() { return test_support::diagnosticsOf({host.get(), sender.get()}); }

    image_test::VirtualDisplay display{1024, 768};
    NamingService naming;
    std::unique_ptr<ChildProcess> host;
    std::unique_ptr<ChildProcess> sender;
    const std::string manager = hostContext() + "/manager.mgr";
  };

  TEST_F(ManagerHostedViewer, LoadedCreatedShowingImagesDeletedAndUnloaded)
  {
    // The tools see the manager, and it hosts nothing yet.
    const RtctlRun listing = rtctl({"ls", hostContext()});
    ASSERT_EQ(0, listing.status) << listing.err;
    EXPECT_EQ("manager.mgr\n", listing.out);
    EXPECT_EQ("", mgr("ls").out);

    const RtctlRun loaded = mgr("load", {"frame_view.so"});
    ASSERT_EQ(0, loaded.status) << loaded.err << diagnostics();
    const std::string modulePath = std::string(FRAME_VIEW_MODULE_DIR) + "/frame_view.so";
    EXPECT_EQ(modulePath + "\n", mgr("modules").out);
    EXPECT_EQ(0u, mgr("factories").out.rfind("RTC:Orvanel:Category:frame_view:1.0.0", 0));

    const RtctlRun created = mgr("create", {"frame_view"});
    ASSERT_EQ(0, created.status) << created.err << diagnostics();
    const std::string viewer = hostContext() + "/frame_view0.rtc";
    EXPECT_EQ("frame_view0  " + localHostName() + ".host_cxt/frame_view0.rtc\n", created.out);

    sender =
      test_support::startImageProgram("imgsend", naming.address(), "", {"--size", "320x240"});
    ASSERT_TRUE(waitForBindingBy(*sender, naming, "imgsend0.rtc", startTimeout))
      << sender->report();
    const RtctlRun connected = rtctl({"con", "imgsend0.rtc:image", viewer + ":image"});
    ASSERT_EQ(0, connected.status) << connected.err;
    for (const std::string& component : {viewer, std::string("imgsend0.rtc")})
      {
        const RtctlRun act = rtctl({"act", component});
        ASSERT_EQ(0, act.status) << act.err << diagnostics();
      }
    boost::optional<std::uint32_t> first;
    ASSERT_TRUE(test_support::eventuallyWhileRunning(
      {host.get(), sender.get()},
      [&] { return (first = counterOnScreen(display, "image", imageSize)).has_value(); }))
      << diagnostics();
    // Images keep coming: the counter moves on.
    EXPECT_TRUE(test_support::eventuallyWhileRunning({host.get(), sender.get()},
                                                     [&] {
                                                       const auto now = counterOnScreen(
                                                         display, "image", imageSize);
                                                       return now && *now > *first;
                                                     }))
      << diagnostics();

    // The module stays while its viewer lives.
    const RtctlRun refused = mgr("unload", {modulePath});
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("PRECONDITION_NOT_MET")) << refused.err;

    const RtctlRun deleted = mgr("delete", {"frame_view0"});
    ASSERT_EQ(0, deleted.status) << deleted.err << diagnostics();
    EXPECT_TRUE(test_support::eventuallyFrom(
      {host.get()}, [&] { return !naming.isBound(viewer); }, startTimeout));
    EXPECT_EQ("", mgr("ls").out);

    const RtctlRun unloaded = mgr("unload", {modulePath});
    EXPECT_EQ(0, unloaded.status) << unloaded.err << diagnostics();
    EXPECT_EQ("", mgr("modules").out);
    EXPECT_EQ("", mgr("factories").out);

    // The sender, whose peer went, and the host both carry on until asked.
    EXPECT_TRUE(sender->running());
    ASSERT_EQ(0, mgr("shutdown").status);
    EXPECT_EQ(0, host->waitExit(shutdownTimeout)) << diagnostics();
  }
} // namespace
