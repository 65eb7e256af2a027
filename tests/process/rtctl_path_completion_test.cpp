// rtctl's bash completion of naming paths, run in bash as the shell runs
// it, against a naming service holding a test host's component, and
// against a server that takes connections and never answers.
#include "rtctl_runner.h"

#include "support/NamingService.h"
#include "support/SilentServer.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
  std::string completionScript()
  {
    return std::string(PROJECT_BIN_DIR) + "/../share/bash-completion/completions/rtctl";
  }

  // bash's words of a command line: split at blanks, and at ':' as its
  // COMP_WORDBREAKS has it by default ("/host:2809/x" is three words).
  std::vector<std::string> shellWords(const std::string& line)
  {
    std::vector<std::string> words;
    std::string word;
    for (const char c : line)
      {
        if (c == ' ' || c == ':')
          {
            if (!word.empty())
              words.push_back(word);
            word.clear();
            if (c == ':')
              words.push_back(":");
            continue;
          }
        word += c;
      }
    words.push_back(word); // the word being completed, perhaps empty
    return words;
  }

  std::string quoted(const std::string& text)
  {
    return "'" + text + "'";
  }

  struct Offered
  {
    boost::optional<int> status; // empty: the completion hung
    std::vector<std::string> words;
  };

  // What the completion offers with the cursor at the end of `line`, whose
  // first word is the rtctl to run.
  Offered complete(const std::string& line, const std::map<std::string, std::string>& env)
  {
    const std::vector<std::string> words = shellWords(line);
    std::string array;
    for (const std::string& word : words)
      array += quoted(word) + " ";
    const std::string script = "source " + quoted(completionScript()) + "; COMP_WORDS=(" + array +
                               "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                               "; COMP_LINE=" + quoted(line) +
                               "; COMP_POINT=${#COMP_LINE}; _rtctl;"
                               " printf '%s\\n' \"${COMPREPLY[@]}\"";
    ChildOptions options;
    options.args = {"-c", script};
    options.env = env;
    if (!env.count("RTCTL_NAMESERVER"))
      options.unsetEnv = {"RTCTL_NAMESERVER"};
    ChildProcess bash("/bin/bash", options);
    Offered offered;
    // Without a bound of its own rtctl waits 5 s for a new connection's
    // first answer and 10 s for any other: a completion that ends well
    // before was bounded by its own second.
    offered.status = bash.waitExit(std::chrono::seconds(4));
    for (const std::string& word : bash.lines())
      if (!word.empty())
        offered.words.push_back(word);
    return offered;
  }

  class PathCompletion : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      host = startTestHost(naming);
      ASSERT_TRUE(waitForBindingBy(*host, naming, component, std::chrono::seconds(30)));
    }

    NamingService naming;
    std::unique_ptr<ChildProcess> host;
    const std::string component = defaultComponentName("TestComp0");
    const std::string hostContext = component.substr(0, component.find('/'));
  };

  // Each case: the line typed, the words offered. bash replaces only the
  // part of the word after its last ':', so an absolute path's candidates
  // start after the server's port.
  TEST_F(PathCompletion, OffersTheContextsAndComponentsBelowTheTypedPath)
  {
    const std::string rtctl = binaryPath("rtctl");
    const std::string server = "/" + naming.address();
    const std::string port = std::to_string(naming.port());
    const struct
    {
      std::string typed;
      std::vector<std::string> offered;
    } cases[] = {
      {"cat " + server + "/", {port + "/" + hostContext + "/"}},
      {"act " + server + "/" + hostContext + "/", {port + "/" + component}},
      {"act " + server + "/" + hostContext + "/Test", {port + "/" + component}},
      {"act " + server + "/" + hostContext + "/Other", {}},
      {"step add " + server + "/" + hostContext + "/T", {port + "/" + component}},
      // Relative paths, below the default name server.
      {"cat ", {hostContext + "/"}},
      {"cat " + hostContext + "/", {component}},
      // A port of the component, or the name server part, is not completed.
      {"hz " + server + "/" + component + ":", {}},
      {"cat /127.0.0", {}},
    };
    for (const auto& c : cases)
      {
        const Offered offered =
          complete(rtctl + " " + c.typed, {{"RTCTL_NAMESERVER", naming.address()}});
        EXPECT_EQ(boost::optional<int>(0), offered.status) << c.typed;
        EXPECT_EQ(c.offered, offered.words) << c.typed;
      }
  }

  // A naming service that takes the connection and never answers costs the
  // completion its bound and offers nothing; rtctl complete itself names
  // the failure and exits 1.
  TEST(PathCompletionBound, SilentNamingServiceOffersNothingWithinTheBound)
  {
    SilentServer silent;
    const Offered offered = complete(binaryPath("rtctl") + " cat /" + silent.address() + "/", {});
    EXPECT_EQ(boost::optional<int>(0), offered.status);
    EXPECT_TRUE(offered.words.empty());

    const Offered relative =
      complete(binaryPath("rtctl") + " ls ", {{"RTCTL_NAMESERVER", silent.address()}});
    EXPECT_EQ(boost::optional<int>(0), relative.status);
    EXPECT_TRUE(relative.words.empty());

    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const RtctlRun run = runRtctl({"complete", "/" + silent.address() + "/"});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 4000) << "rtctl complete took " << took.count() << " ms";
    EXPECT_EQ(boost::optional<int>(1), run.status) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find(silent.address())) << run.err;
  }
} // namespace
