// How the manager builds its configuration from defaults, configuration
// files, the environment and the command line.
#include "detail/ManagerConfiguration.h"

#include "support/NamingService.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
  using RTC::detail::buildManagerConfig;

  // Sets (or unsets) an environment variable for the life of the object.
  class ScopedEnv
  {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
      // The old value is copied before the change, because the pointer from getenv may no longer
      // be valid after setenv or unsetenv.
      if (const char* old = std::getenv(name))
        m_old = old;
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
    ~ScopedEnv()
    {
      // An empty m_old means the variable did not exist, so it is removed again; one that was set
      // to an empty text gets that text back.
      if (m_old)
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
      else
        ::unsetenv(m_name.c_str());
    }

  private:
    std::string m_name;
    std::optional<std::string> m_old;
  };

  // Runs in a fresh working folder so that no ./rtc.conf is found by accident.
  class ScopedWorkdir
  {
  public:
    explicit ScopedWorkdir(const std::string& path)
    {
      char buf[4096];
      // If the current folder cannot be found out, the destructor goes to "/" instead.
      m_old = ::getcwd(buf, sizeof(buf)) ? buf : "/";
      // EXPECT and not ASSERT, since a fatal gtest assertion returns from the function and cannot
      // be used in a constructor.
      EXPECT_EQ(0, ::chdir(path.c_str()));
    }
    ~ScopedWorkdir() { EXPECT_EQ(0, ::chdir(m_old.c_str())); }

  private:
    std::string m_old;
  };

  // Takes the arguments without the program name. They are passed by value because argv needs
  // writable characters, and the copy lives until the configuration is built.
  coil::Properties configFor(std::vector<std::string> args)
  {
    // Has to come before the pointers are collected: inserting moves the strings and would leave
    // earlier pointers stale.
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(&a[0]);
    // Ends the vector as main's argv ends; the count passed on comes from args and leaves this
    // entry out.
    argv.push_back(nullptr);
    return buildManagerConfig(static_cast<int>(args.size()), argv.data());
  }

  // Placeholders in a case's arguments and environment.
  const char* const fileA = "@A"; // a readable file setting "who: A"
  const char* const fileB = "@B"; // a readable file setting "who: B"
  const char* const missingFile = "@missing";

  struct ConfigCase
  {
    // Also becomes the test's name in gtest, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> configVariable; // RTC_MANAGER_CONFIG
    std::map<std::string, std::string> expected;
  };

  // gtest finds this through the type's namespace and prints the case's name in messages in place
  // of its raw bytes.
  void PrintTo(const ConfigCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class ManagerConfigurationTest : public ::testing::TestWithParam<ConfigCase>
  {
  protected:
    TempDir dir{"manager-config"};
    // The cases are built before a fixture has its folder, so they carry placeholders. This swaps
    // each one for a real path, writing the file only when a case asks for it; other text passes
    // through unchanged.
    std::string resolve(const std::string& text)
    {
      if (text == fileA)
        return dir.write(
          "a.conf", "who: A\nfile.only: from-a\nnaming.formats: %n.rtc\nos.hostname: file-host\n");
      // Uses "=" where a.conf uses ":", and continues a value over two lines. The blanks that
      // start the second line are dropped, so longer.line reads "one two".
      if (text == fileB)
        return dir.write("b.conf", "who = B\nlonger.line: one \\\n  two\n");
      if (text == missingFile)
        return dir.file("missing.conf");
      return text;
    }
  };

  TEST_P(ManagerConfigurationTest, BuildsTheExpectedKeys)
  {
    const ConfigCase& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(resolve(a));
    // Stays empty when the case names no file, which makes ScopedEnv unset the variable and keeps
    // the tester's own setting out.
    std::optional<std::string> variable;
    if (c.configVariable)
      variable = resolve(*c.configVariable);

    ScopedEnv env("RTC_MANAGER_CONFIG", variable);
    // Declared after the fixture's folder exists and destroyed before it, so the process has left
    // the folder by the time dir goes away.
    ScopedWorkdir cwd(dir.path());
    coil::Properties config = configFor(args);
    // Only the listed keys are compared. An expected empty text means the key is unset or empty.
    for (const auto& kv : c.expected)
      EXPECT_EQ(kv.second, config.getProperty(kv.first)) << "key " << kv.first;
  }

  // Defined ahead of the cases because they copy its value into their expected texts.
  const std::string pid = std::to_string(::getpid());

  INSTANTIATE_TEST_SUITE_P(
    Cases, ManagerConfigurationTest,
    ::testing::Values(
      ConfigCase{"Defaults",
                 {},
                 std::nullopt,
                 {{"naming.formats", "%h.host_cxt/%n.rtc"},
                  {"corba.nameservers", "localhost"},
                  {"exec_cxt.periodic.type", "PeriodicExecutionContext"},
                  {"exec_cxt.periodic.rate", "1000"},
                  {"manager.shutdown_on_nortcs", "YES"},
                  {"manager.shutdown_auto", "YES"},
                  {"manager.auto_shutdown_duration", "10.0"},
                  {"manager.is_master", "NO"},
                  {"manager.corba_servant", "YES"},
                  {"manager.pid", pid},
                  {"logger.file_name", "./rtc" + pid + ".log"},
                  {"openrtm.version", "1.1.2"},
                  {"corba.endpoints", ""}}},
      ConfigCase{"OptionValueSplitsAtFirstColon",
                 {"-o", "corba.endpoint:127.0.0.1:2810"},
                 std::nullopt,
                 {{"corba.endpoint", "127.0.0.1:2810"}}},
      ConfigCase{"OptionWithoutColonIgnored",
                 {"-o", "naming.formats", "-o", "x.y:1"},
                 std::nullopt,
                 {{"naming.formats", "%h.host_cxt/%n.rtc"}, {"x.y", "1"}}},
      ConfigCase{"OptionKeyAndValueTrimmed", {"-o", " a.b : c d "}, std::nullopt, {{"a.b", "c d"}}},
      ConfigCase{
        "NumericPortBecomesEndpoint", {"-p", "2811"}, std::nullopt, {{"corba.endpoints", ":2811"}}},
      ConfigCase{"NonNumericPortIgnored", {"-p", "28x"}, std::nullopt, {{"corba.endpoints", ""}}},
      ConfigCase{"NoServantOption", {"-a"}, std::nullopt, {{"manager.corba_servant", "NO"}}},
      ConfigCase{"MasterOption", {"-d"}, std::nullopt, {{"manager.is_master", "YES"}}},
      ConfigCase{"OptionOverridesMaster",
                 {"-d", "-o", "manager.is_master:NO"},
                 std::nullopt,
                 {{"manager.is_master", "NO"}}},
      ConfigCase{
        "UnknownOptionSkipped", {"-z", "-l", "ignored", "-o", "k:v"}, std::nullopt, {{"k", "v"}}},
      ConfigCase{
        "FileOption", {"-f", fileA}, std::nullopt, {{"who", "A"}, {"naming.formats", "%n.rtc"}}},
      ConfigCase{"OptionOverridesFile",
                 {"-f", fileA, "-o", "who:cmd"},
                 std::nullopt,
                 {{"who", "cmd"}, {"file.only", "from-a"}}},
      ConfigCase{"SystemInformationOverridesFile",
                 {"-f", fileA},
                 std::nullopt,
                 {{"os.hostname", localHostName()}}},
      ConfigCase{"FileOptionWinsOverVariable", {"-f", fileA}, std::string(fileB), {{"who", "A"}}},
      ConfigCase{"VariableWithoutOption",
                 {},
                 std::string(fileB),
                 {{"who", "B"}, {"longer.line", "one two"}}},
      ConfigCase{"UnreadableVariableGivesDefaults",
                 {},
                 std::string(missingFile),
                 {{"who", ""}, {"naming.formats", "%h.host_cxt/%n.rtc"}}},
      ConfigCase{"LogFileNameExpanded",
                 {"-o", "logger.file_name:log-%p-%M.txt, STDOUT"},
                 std::nullopt,
                 {{"logger.file_name", "log-" + pid + "-manager.txt, STDOUT"}}}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

  TEST(ManagerConfigurationFile, WorkingFolderRtcConfIsFoundWhenNothingElseIs)
  {
    TempDir dir("manager-config");
    dir.write("rtc.conf", "who: cwd\n");
    // Unset so that a file named in the tester's environment cannot supply "who".
    ScopedEnv env("RTC_MANAGER_CONFIG", std::nullopt);
    ScopedWorkdir cwd(dir.path());
    EXPECT_EQ("cwd", configFor({}).getProperty("who"));
  }

  // A file asked for with -f that cannot be read ends the start-up: falling
  // back to another file would run with settings nobody asked for.
  TEST(ManagerConfigurationFile, AnUnreadableRequestedFileIsAStartupError)
  {
    TempDir dir("manager-config");
    dir.write("rtc.conf", "who: cwd\n");
    // Both other sources, this variable and ./rtc.conf, are readable here, so a fall back to
    // either would end without the StartupError and be noticed.
    ScopedEnv env("RTC_MANAGER_CONFIG", dir.write("b.conf", "who: B\n"));
    ScopedWorkdir cwd(dir.path());
    const std::string missing = dir.file("nothing-here.conf");
    // A folder exists but cannot serve as a file, so it has a message of its own instead of the
    // system's error text.
    const std::pair<std::string, std::string> cases[] = {
      {missing,
       "cannot read the configuration file \"" + missing + "\" (-f): No such file or directory"},
      {dir.path(),
       "cannot read the configuration file \"" + dir.path() + "\" (-f): it is a directory"},
    };
    for (const auto& c : cases)
      {
        SCOPED_TRACE(c.first);
        try
          {
            configFor({"-f", c.first});
            ADD_FAILURE() << "no StartupError";
          }
        catch (const RTC::detail::StartupError& e)
          {
            EXPECT_EQ(c.second, e.what());
          }
      }
  }

  TEST(ManagerConfigurationArguments, HelpAndVersionAreRecognised)
  {
    struct Case
    {
      std::vector<std::string> args;
      bool help;
      bool version;
    };
    // The last case has "--help" inside the value of -o, where it must not count as a request for
    // help.
    const Case cases[] = {{{"prog", "--help"}, true, false},
                          {{"prog", "-h", "-o", "a:b"}, true, false},
                          {{"prog", "--version"}, false, true},
                          {{"prog", "-o", "a:--help"}, false, false}};
    for (const Case& c : cases)
      {
        // The case is const, while argv needs pointers to writable characters.
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (auto& a : args)
          argv.push_back(&a[0]);
        argv.push_back(nullptr);
        RTC::detail::ManagerArguments parsed =
          RTC::detail::parseManagerArguments(static_cast<int>(args.size()), argv.data());
        EXPECT_EQ(c.help, parsed.help) << args[1];
        EXPECT_EQ(c.version, parsed.version) << args[1];
      }
  }

  TEST(ManagerConfigurationArguments, CallersArgumentVectorIsLeftUnchanged)
  {
    // "word" and "other" are stray words between the options. Parsers in the style of GNU getopt
    // may move such words to the end of argv, and -d must still be found after them.
    std::vector<std::string> args = {"prog", "word", "-o", "a:b", "other", "-d"};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(&a[0]);
    // Copied before the closing null is added, so the loop below covers just the six arguments.
    std::vector<char*> before = argv;
    argv.push_back(nullptr);
    coil::Properties config = buildManagerConfig(static_cast<int>(args.size()), argv.data());
    EXPECT_EQ("b", config.getProperty("a"));
    EXPECT_EQ("YES", config.getProperty("manager.is_master"));
    // Comparing char pointers compares addresses, so this checks that no entry was moved or
    // replaced, not what the texts say.
    for (std::size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(before[i], argv[i]);
  }
} // namespace
