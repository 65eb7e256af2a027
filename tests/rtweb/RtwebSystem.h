// The processes of rtweb's tests: a naming service, imgsend sending the
// test pattern (with frame_viewComp and a stepwise master for the page's
// tests), and rtweb itself on a free loopback port.
#ifndef TESTS_RTWEB_RTWEBSYSTEM_H
#define TESTS_RTWEB_RTWEBSYSTEM_H

#include <opencv2/core/types.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "process/rtctl_runner.h"
#include "support/FreePort.h"
#include "support/HttpClient.h"
#include "support/TestObjects.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"

namespace rtweb_test
{
  using test_support::ImageProgram;

  const cv::Size patternSize(320, 240);

  class RtwebServer
  {
  public:
    RtwebServer(const NamingService& naming, std::vector<std::string> extraArgs)
    {
      for (int attempt = 0; attempt < 5; ++attempt)
        {
          m_port = freeLoopbackPort();
          ChildOptions options;
          options.args = {"--listen",  "127.0.0.1:" + std::to_string(m_port),
                          "-n",        naming.address(),
                          "--refresh", "300"};
          options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
          m_process.reset(new ChildProcess(binaryPath("rtweb"), options));
          if (m_process->waitForLine("serving", std::chrono::seconds(20)))
            return;
        }
      throw std::runtime_error("rtweb did not start: " + m_process->report());
    }

    // Ends with status 0 on SIGTERM, every thread joined.
    ~RtwebServer()
    {
      m_process->signal(SIGTERM);
      const auto status = m_process->waitExit(std::chrono::seconds(20));
      EXPECT_EQ(status, boost::optional<int>(0)) << m_process->report();
    }

    int port() const { return m_port; }
    ChildProcess& process() { return *m_process; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

    test_support::HttpReply get(const std::string& target,
                                std::chrono::milliseconds bound = std::chrono::seconds(15)) const
    {
      return test_support::httpRequest(m_port, "GET", target, "", bound);
    }

    // The system as the API tells it; null when it does not answer.
    nlohmann::json system() const
    {
      const test_support::HttpReply reply = get("/api/system");
      if (reply.status != 200)
        return nullptr;
      return nlohmann::json::parse(reply.body, nullptr, false);
    }

  private:
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
  };

  // The component of the system whose path ends with "/<binding>"; null
  // when there is none.
  inline nlohmann::json componentOf(const nlohmann::json& system, const std::string& binding)
  {
    if (!system.is_object())
      return nullptr;
    for (const nlohmann::json& component : system["components"])
      {
        const std::string path = component["path"];
        if (path.size() > binding.size() &&
            path.compare(path.size() - binding.size() - 1, std::string::npos, "/" + binding) == 0)
          return component;
      }
    return nullptr;
  }

  class ImageSystem
  {
  public:
    // imgsend sending the pattern, active; with a viewer, also
    // frame_viewComp connected to it and, when stepwise, both in stepwise
    // contexts with imgsend's the master.
    // shared: the sender hands its pixels over in shared memory.
    ImageSystem(bool withViewer, bool stepwise, const std::string& display = "",
                bool shared = false)
    {
      std::vector<std::string> args = {
        "--size", std::to_string(patternSize.width) + "x" + std::to_string(patternSize.height),
        "-r", "30"};
      if (shared)
        args.insert(args.end(), {"--shared", "--segment", test_support::testObjectName("rtweb")});
      if (stepwise)
        for (const char* option :
             {"exec_cxt.periodic.type:StepwiseExecutionContext", "exec_cxt.periodic.rate:30"})
          args.insert(args.end(), {"-o", option});
      sender = test_support::startImageComponent("imgsend", naming, "", args, "imgsend0.rtc");
      if (withViewer)
        {
          std::vector<std::string> viewerArgs(args.begin() + 4, args.end());
          viewer = test_support::startImageComponent("frame_viewComp", naming, display, viewerArgs,
                                                     "frame_view0.rtc");
          expectOk({"con", path("imgsend0.rtc") + ":image", path("frame_view0.rtc") + ":image"});
          if (stepwise)
            expectOk({"step", "add", path("imgsend0.rtc"), path("frame_view0.rtc")});
          expectOk({"act", path("frame_view0.rtc")});
        }
      expectOk({"act", path("imgsend0.rtc")});
    }

    ~ImageSystem()
    {
      for (ImageProgram* program : {&viewer, &sender})
        if (program->process && program->process->signal(SIGTERM))
          program->process->waitExit(std::chrono::seconds(20));
    }

    std::string path(const std::string& binding) const
    {
      return "/" + naming.address() + "/" + binding;
    }

    NamingService naming;
    ImageProgram sender;
    ImageProgram viewer;

  private:
    static void expectOk(const std::vector<std::string>& args)
    {
      const RtctlRun run = runRtctl(args);
      ASSERT_EQ(run.status, boost::optional<int>(0)) << args[0] << ": " << run.err;
    }
  };
} // namespace rtweb_test

#endif
