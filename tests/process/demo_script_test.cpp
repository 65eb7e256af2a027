// scripts/demo names the folder of the programs' logs when it starts; it
// removes the folder when Ctrl-C ends a healthy demo, and keeps it when a
// program failed. It installs and builds only what it runs, and says when
// it replaces a setting given to it. With --web it starts rtweb next to the
// system and prints its URL.
#include "image/support/VirtualDisplay.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/Paths.h"
#include "support/ShownPattern.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>

#include <chrono>
#include <set>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp> // failed assertions print optionals
#include <sstream>
#include <regex>
#include <string>
#include <vector>
#include "support/HttpClient.h"

#include <nlohmann/json.hpp>

namespace
{
  using namespace std::chrono_literals;

  // Guards against hangs only.
  const auto timeout = 60s;

  // The text of the first line holding `before`, from its end to `after`.
  std::string between(const ChildProcess& process, const std::string& before,
                      const std::string& after)
  {
    // Only the first line that holds `before` counts. With "imgsend (pid " and ")", a line
    // "imgsend (pid 4711)" gives "4711". When `after` is missing, the length passed to substr is
    // huge and is cut at the end of the line, so the rest of the line is returned.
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

  // A path that does not exist, such as a folder already removed, gives false just as a plain file
  // does.
  bool isFolder(const std::string& path)
  {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  // Returns bare file names without the folder. A folder that cannot be opened gives an empty
  // list.
  std::vector<std::string> logsIn(const std::string& folder)
  {
    std::vector<std::string> logs;
    if (DIR* dir = ::opendir(folder.c_str()))
      {
        while (dirent* entry = ::readdir(dir))
          {
            const std::string name = entry->d_name;
            // Accepts names such as rtc4711.log. The length is tested before the suffix because
            // for the name "rtc" the subtraction 3 - 4 would wrap round and substr would throw.
            if (name.rfind("rtc", 0) == 0 && name.size() > 4 &&
                name.substr(name.size() - 4) == ".log")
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
    // Runs the script on the build that holds this test: a binary folder /x/build/bin gives the
    // build folder /x/build. The caller's arguments follow the fixed ones, and an empty display
    // adds no DISPLAY setting.
    explicit Demo(const std::vector<std::string>& args = {}, const std::string& display = "")
    {
      const std::string bin = PROJECT_BIN_DIR;
      ChildOptions options;
      options.args = {"--no-build", "--build-dir", bin.substr(0, bin.rfind('/'))};
      options.args.insert(options.args.end(), args.begin(), args.end());
      if (!display.empty())
        options.env = {{"DISPLAY", display}};
      m_process.reset(new ChildProcess(std::string(PROJECT_SOURCE_DIR) + "/scripts/demo", options));
    }
    ~Demo()
    {
      // A test that has already waited for the end leaves nothing to do here. Otherwise the wait
      // gives the script time to end its own programs before the process object goes.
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

    // senderKilled chooses between killing imgsend and sending Ctrl-C to the script; the two
    // fields after it are the exit status and the fate of the log folder that must follow.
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
        // The folder and the process number are taken from the output as it stands, so this line
        // has to be there before they are read.
        ASSERT_TRUE(demo->waitForLine("demo: Ctrl-C ends it.", timeout))
          << demo->text() << demo->text(ChildProcess::Stream::Stderr);
        const std::string folder = between(*demo, "demo: logs in ", " ");
        ASSERT_TRUE(isFolder(folder)) << demo->text();
        const int sender = std::atoi(between(*demo, "imgsend (pid ", ")").c_str());
        // atoi turns a missing number into 0, and kill with 0 would hit the test's whole process
        // group. This check has to stay ahead of the kill.
        ASSERT_GT(sender, 0) << demo->text();

        // The sender is a child of the script, not of the test, so it is signalled by the number
        // that the script printed.
        if (row.senderKilled)
          ASSERT_EQ(0, ::kill(sender, SIGKILL));
        else
          demo->signal(SIGINT);
        const boost::optional<int> status = demo->waitExit(timeout);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(row.exitStatus, *status) << demo->text(ChildProcess::Stream::Stderr);
        EXPECT_EQ(row.kept, isFolder(folder));
        if (row.kept)
          {
            EXPECT_EQ(2u, logsIn(folder).size()) << "a log of each program";
            EXPECT_NE(std::string::npos, demo->text(ChildProcess::Stream::Stderr).find(folder));
            // The script keeps this folder on purpose, so the test has to remove it, or each run
            // would leave one behind.
            ChildOptions remove;
            remove.args = {"-rf", folder};
            ChildProcess rm("rm", remove);
            rm.waitExit(timeout);
          }
      }
  }
  // The lines of a file; none when it cannot be read.
  std::vector<std::string> fileLines(const std::string& path)
  {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // Stand-ins for cmake and dpkg-query first in PATH: they write the
  // arguments of each call (cmake) and the package asked for (dpkg-query,
  // which answers "installed") to files, and the build itself fails, which
  // ends the demo right after it.
  class RecordingTools
  {
  public:
    // The exit status of each script is that of its last command. For cmake that is a comparison:
    // a configure call succeeds, while a call beginning with --build gives 1 and so fails. The
    // empty loop in dpkg-query leaves its last argument, the package name, in the variable.
    RecordingTools()
    {
      program("cmake", "echo \"$*\" >> " + cmakeCalls() + "\n[ \"$1\" != --build ]\n");
      program("dpkg-query", "for last; do :; done\necho \"$last\" >> " + packages() +
                              "\necho 'install ok installed'\n");
    }
    std::string path() const { return m_dir.path() + ":" + std::getenv("PATH"); }
    std::string cmakeCalls() const { return m_dir.file("cmake.calls"); }
    std::string packages() const { return m_dir.file("packages"); }

  private:
    // The file gets its execute permission after it is written; without it the search through PATH
    // would pass over it and reach the real tool.
    void program(const std::string& name, const std::string& body)
    {
      ::chmod(m_dir.write(name, "#!/bin/sh\n" + body).c_str(), 0755);
    }
    // Holds the scripts as well as the files they write, so this object must live until the calls
    // have been read.
    TempDir m_dir{"demo_tools"};
  };

  TEST(DemoScript, InstallsAndBuildsOnlyWhatItRuns)
  {
    struct Row
    {
      const char* what;
      bool configuredBefore;
      bool withoutTests;
    };
    const std::vector<Row> rows = {
      {"a new build folder", false, true},
      {"a folder configured before keeps its settings", true, false},
    };
    for (const Row& row : rows)
      {
        SCOPED_TRACE(row.what);
        RecordingTools tools;
        TempDir build("demo_build");
        // An empty cache file is enough to make the folder count as configured, and the script
        // then must not add the option that turns the tests off.
        if (row.configuredBefore)
          build.write("CMakeCache.txt", "");
        ChildOptions options;
        options.args = {"--build-dir", build.path(), "--jobs", "3"};
        options.env = {{"PATH", tools.path()}};
        ChildProcess demo(std::string(PROJECT_SOURCE_DIR) + "/scripts/demo", options);
        ASSERT_TRUE(demo.waitExit(timeout).has_value());

        const std::vector<std::string> calls = fileLines(tools.cmakeCalls());
        // One configure call and one build call, in that order. The lines below index both, and a
        // file that was never written gives 0 lines and stops here.
        ASSERT_EQ(2u, calls.size()) << demo.text(ChildProcess::Stream::Stderr);
        EXPECT_EQ(row.withoutTests, calls[0].find("-DBUILD_TESTING=OFF") != std::string::npos)
          << calls[0];
        // Compared as a whole, so an additional target fails the test as surely as a missing one;
        // -j 3 comes from --jobs 3.
        EXPECT_EQ("--build " + build.path() + " -j 3 --target frame_viewComp imgsend rtctl",
                  calls[1]);

        const std::vector<std::string> asked = fileLines(tools.packages());
        for (const char* needed : {"omniorb-nameserver", "libopencv-dev", "cmake"})
          EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), needed)) << needed;
        for (const char* notRun :
             {"libgtest-dev", "libbenchmark-dev", "clang", "clang-tidy", "shellcheck"})
          EXPECT_EQ(asked.end(), std::find(asked.begin(), asked.end(), notRun)) << notRun;
      }
  }

  TEST(DemoScript, SaysThatItReplacesAGivenNamingFormat)
  {
    // Declared before the demo so that it is destroyed after it: the programs keep their display
    // until they have ended.
    image_test::VirtualDisplay display{640, 480};
    Demo demo({"-o", "naming.formats:%n.rtc"}, display.name());
    ASSERT_TRUE(demo->waitForLine("demo: Ctrl-C ends it.", timeout))
      << demo->text() << demo->text(ChildProcess::Stream::Stderr);
    // The text stops at the colon, so the format that the script puts in is left open.
    EXPECT_NE(std::string::npos,
              demo->text(ChildProcess::Stream::Stderr)
                .find("demo: -o naming.formats:%n.rtc replaced by -o naming.formats:"))
      << demo->text(ChildProcess::Stream::Stderr);
    demo->signal(SIGINT);
    // A wait that runs out gives an empty optional, which differs from 0, so a hang fails here
    // like a bad status.
    EXPECT_EQ(boost::optional<int>(0), demo->waitExit(timeout))
      << demo->text(ChildProcess::Stream::Stderr);
  }

  // Runs a command line the demo printed ("<rtctl> step VERB PATH ...");
  // its standard output, empty when it failed.
  std::string runPrinted(const std::string& line)
  {
    // Drops a remark after '#'; a line without one is taken whole. The words are split at blanks
    // with no regard for quotes, which suits only arguments that contain none.
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> args;
    for (std::string word; words >> word;)
      args.push_back(word);
    ChildOptions options;
    // The first word is the program and the rest its arguments, so the line must hold at least one
    // word.
    options.args.assign(args.begin() + 1, args.end());
    ChildProcess tool(args.front(), options);
    // A failed or hanging command gives the empty string, for which commonCounter returns -1. A
    // polling caller therefore just tries again.
    return tool.waitExit(timeout) == boost::optional<int>(0) ? tool.text() : std::string();
  }

  // The counter of a "step status" report; -1 without one.
  long commonCounter(const std::string& report)
  {
    std::smatch match;
    // The line breaks in the pattern require the counter to fill a line of its own, with another
    // line before it.
    return std::regex_search(report, match, std::regex("\n  Common counter +([0-9]+)\n"))
             ? std::stol(match[1].str())
             : -1;
  }

  TEST(DemoScript, StepwiseShowsOneImagePerStepAndThePrintedCommandsWork)
  {
    image_test::VirtualDisplay display{1024, 768};
    Demo demo({"--stepwise", "--size", "320x240"}, display.name());
    ASSERT_TRUE(demo->waitForLine("demo: Ctrl-C ends it.", timeout))
      << demo->text() << demo->text(ChildProcess::Stream::Stderr);
    // A line with "step status" and imgsend0.rtc is stored under "step status master"; one without
    // imgsend0.rtc goes under "step status viewer". If two lines give the same key, the later one
    // stays.
    std::map<std::string, std::string> printed; // by the verb and the component
    for (const std::string& line : demo->lines())
      for (const char* command : {"step status", "step pause", "step resume", "step run 100"})
        if (line.find(command) != std::string::npos)
          printed[std::string(command) +
                  (line.find("imgsend0.rtc") != std::string::npos ? " master" : " viewer")] = line;
    // Needed before the lookups below: operator[] would create an empty line for a missing key,
    // and runPrinted cannot take one.
    for (const char* expected : {"step status master", "step status viewer", "step pause master",
                                 "step resume master", "step run 100 master"})
      ASSERT_EQ(1u, printed.count(expected)) << expected << "\n" << demo->text();

    // The master steps, and names its members active.
    ASSERT_TRUE(test_support::eventuallyFrom(
      {&*demo}, [&] { return commonCounter(runPrinted(printed["step status master"])) > 20; },
      timeout));
    const std::string report = runPrinted(printed["step status master"]);
    EXPECT_NE(std::string::npos, report.find("ALL_ACTIVATED")) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("imgsend0\\.rtc +[0-9]+ +Active"))) << report;
    EXPECT_NE(std::string::npos, runPrinted(printed["step status viewer"]).find("(the master)"));

    // Paused, the window shows the image of the last step: one per step.
    runPrinted(printed["step pause master"]);
    long paused = -1;
    ASSERT_TRUE(test_support::eventuallyFrom(
      {&*demo},
      [&] {
        // State and counter come from the same report. The poll ends with the first one that says
        // PAUSING, so paused keeps the counter that belongs to it.
        const std::string now = runPrinted(printed["step status master"]);
        paused = commonCounter(now);
        return now.find("PAUSING") != std::string::npos;
      },
      timeout));
    boost::optional<std::uint32_t> shown;
    EXPECT_TRUE(test_support::eventuallyFrom(
      {&*demo},
      [&] {
        shown = counterOnScreen(display, "image", cv::Size(320, 240));
        // The window may lag behind the pause, hence the polling. At step counter 57 it has to
        // settle on image 55; a step that showed no image or two would break this fixed distance.
        return shown && static_cast<long>(*shown) == paused - 2;
      },
      timeout))
      << "shown " << (shown ? std::to_string(*shown) : "nothing") << " at step counter " << paused;

    // 100 more steps, then paused again.
    runPrinted(printed["step run 100 master"]);
    // Read once, without polling, so the run command must not return before its steps are done:
    // from 57 the counter has to be exactly 157.
    EXPECT_EQ(paused + 100, commonCounter(runPrinted(printed["step status master"])));
    runPrinted(printed["step resume master"]);

    demo->signal(SIGINT);
    EXPECT_EQ(boost::optional<int>(0), demo->waitExit(timeout))
      << demo->text(ChildProcess::Stream::Stderr);
  }

  TEST(DemoScript, WebStartsRtwebNextToTheSystemAndPrintsItsUrl)
  {
    image_test::VirtualDisplay display{800, 600};
    // Port 0: rtweb binds a free port itself and names it. A port chosen
    // here could be taken by another process before the demo starts rtweb.
    Demo demo({"--web", "--web-listen", "127.0.0.1:0"}, display.name());
    ASSERT_TRUE(demo->waitForLine("demo: Ctrl-C ends it.", timeout))
      << demo->text() << demo->text(ChildProcess::Stream::Stderr);
    const std::string url = between(*demo, "demo: the system in a browser: ", "\n");
    std::smatch address;
    // The whole text must match, so an empty result or a trailing word stops the test here, before
    // the port is converted to a number.
    ASSERT_TRUE(std::regex_match(url, address, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/")))
      << url;
    const int port = std::stoi(address[1]);
    EXPECT_NE(port, 8080) << "the default address instead of --web-listen's";
    std::set<std::string> names;
    EXPECT_TRUE(test_support::eventually(
      [&] {
        const auto reply = test_support::httpRequest(port, "GET", "/api/system");
        // With the last argument false, a body that is not JSON gives a discarded value instead of
        // an exception. It is no object, so names stays empty and the poll goes on.
        const nlohmann::json system = nlohmann::json::parse(reply.body, nullptr, false);
        // The set is shared by all rounds; without this, a name from an earlier reply would still
        // count.
        names.clear();
        if (system.is_object())
          for (const nlohmann::json& component : system["components"])
            names.insert(component.value("instanceName", std::string()));
        // The control entry is read only when both names matched, which implies that the reply was
        // an object.
        return names == std::set<std::string>{"frame_view0", "imgsend0"} &&
               system["control"] == true;
      },
      timeout))
      << names.size() << " components";

    demo->signal(SIGINT);
    EXPECT_EQ(boost::optional<int>(0), demo->waitExit(timeout))
      << demo->text(ChildProcess::Stream::Stderr);
    // Status 0 stands for no HTTP reply at all: the web server has to end together with the demo.
    EXPECT_EQ(test_support::httpRequest(port, "GET", "/").status, 0);
  }
} // namespace
