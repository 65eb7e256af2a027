// scripts/demo names the folder of the programs' logs when it starts; it
// removes the folder when Ctrl-C ends a healthy demo, and keeps it when a
// program failed.
#include "support/ChildProcess.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
  using namespace std::chrono_literals;

  // Guards against hangs only.
  const auto timeout = 60s;

  // The text of the first line holding `before`, from its end to `after`.
  std::string between(const ChildProcess& process, const std::string& before, const std::string& after)
  {
    for (const std::string& line : process.lines())
      {
        const std::size_t start = line.find(before);
        if (start == std::string::npos)
          continue;
        const std::size_t from = start + before.size();
        return line.substr(from, line.find(after, from) - from);
      }
    return "";
  }

  bool isFolder(const std::string& path)
  {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  std::vector<std::string> logsIn(const std::string& folder)
  {
    std::vector<std::string> logs;
    if (DIR* dir = ::opendir(folder.c_str()))
      {
        while (dirent* entry = ::readdir(dir))
          {
            const std::string name = entry->d_name;
            if (name.rfind("rtc", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log")
              logs.push_back(name);
          }
        ::closedir(dir);
      }
    return logs;
  }

  // The demo, ended by SIGTERM (which it passes on to its programs) if a
  // failed expectation leaves it running.
  class Demo
  {
  public:
    Demo()
    {
      const std::string bin = PROJECT_BIN_DIR;
      ChildOptions options;
      options.args = {"--no-build", "--build-dir", bin.substr(0, bin.rfind('/'))};
      m_process.reset(new ChildProcess(std::string(PROJECT_SOURCE_DIR) + "/scripts/demo", options));
    }
    ~Demo()
    {
      if (m_process->running())
        {
          m_process->signal(SIGTERM);
          m_process->waitExit(timeout);
        }
    }
    ChildProcess& operator*() { return *m_process; }
    ChildProcess* operator->() { return m_process.get(); }

  private:
    std::unique_ptr<ChildProcess> m_process;
  };

  TEST(DemoScript, TheLogFolderIsNamedAndKeptOnlyWhenAProgramFailed)
  {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb when there is none)";

    struct Row
    {
      const char* what;
      bool senderKilled;
      int exitStatus;
      bool kept;
    };
    const std::vector<Row> rows = {
      {"Ctrl-C, every program well", false, 0, false},
      {"the sender killed", true, 1, true},
    };
    for (const Row& row : rows)
      {
        SCOPED_TRACE(row.what);
        Demo demo;
        ASSERT_TRUE(demo->waitForLine("demo: Ctrl-C ends it.", timeout))
          << demo->text() << demo->text(ChildProcess::Stream::Stderr);
        const std::string folder = between(*demo, "demo: logs in ", " ");
        ASSERT_TRUE(isFolder(folder)) << demo->text();
        const int sender = std::atoi(between(*demo, "imgsend (pid ", ")").c_str());
        ASSERT_GT(sender, 0) << demo->text();

        if (row.senderKilled)
          ASSERT_EQ(0, ::kill(sender, SIGKILL));
        else
          demo->signal(SIGINT);
        const std::optional<int> status = demo->waitExit(timeout);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(row.exitStatus, *status) << demo->text(ChildProcess::Stream::Stderr);
        EXPECT_EQ(row.kept, isFolder(folder));
        if (row.kept)
          {
            EXPECT_EQ(2u, logsIn(folder).size()) << "a log of each program";
            EXPECT_NE(std::string::npos, demo->text(ChildProcess::Stream::Stderr).find(folder));
            ChildOptions remove;
            remove.args = {"-rf", folder};
            ChildProcess rm("rm", remove);
            rm.waitExit(timeout);
          }
      }
  }
} // namespace
