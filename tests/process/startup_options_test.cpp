// Start-up options of the programs: what cannot work ends the start-up with
// a message naming the bad value and exit status 1; a bad rate or log level
// is logged at WARN and its default used; --help and --version answer on
// standard output with status 0 on every program.
#include "support/AsReleased.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/LogText.h"
#include "support/Paths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp> // failed assertions print optionals
#include <string>
#include <vector>

namespace
{
  using namespace std::chrono_literals;
  using Stream = ChildProcess::Stream;

  // Guards against hangs only.
  const auto patience = 60s;

  // "@dir" and "@missing" in a case's arguments stand for a folder and a
  // file that does not exist.
  std::vector<std::string> resolved(const std::vector<std::string>& args, const TempDir& dir)
  {
    std::vector<std::string> result;
    for (const std::string& arg : args)
      {
        std::string text = arg;
        // Both placeholders are tried on every argument, wherever they stand in it: in
        // "Image.imgsend.config_file:@missing" only the tail is replaced, by the path of
        // missing.conf in `dir`. An argument without a placeholder passes unchanged, and a second
        // occurrence of the same placeholder in one argument would stay.
        for (const auto& placeholder :
             {std::make_pair(std::string("@dir"), dir.path()),
              std::make_pair(std::string("@missing"), dir.file("missing.conf"))})
          {
            const std::string::size_type at = text.find(placeholder.first);
            if (at != std::string::npos)
              text.replace(at, placeholder.first.size(), placeholder.second);
          }
        result.push_back(text);
      }
    return result;
  }

  // Every case runs without a naming service and logs to rtc.log in the
  // process's own folder.
  ChildOptions hostOptions(const std::vector<std::string>& args)
  {
    ChildOptions options;
    options.args = {"-o", "naming.enable:NO",        "-o", "corba.endpoint:127.0.0.1:",
                    "-o", "logger.file_name:rtc.log"};
    // The case's arguments go last. The case with a lone "-f" depends on it: with anything behind
    // it, that would be taken as the option's value.
    options.args.insert(options.args.end(), args.begin(), args.end());
    // A display or a manager configuration from the caller's environment would otherwise reach the
    // host and could change the outcome.
    options.unsetEnv = {"DISPLAY", "RTC_MANAGER_CONFIG"};
    test_support::runAsReleased(options);
    return options;
  }

  struct RefusedCase
  {
    // Becomes part of the gtest name, so it must be unique in its table and hold nothing but
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    std::string stderrText; // after the placeholders are resolved
  };

  // gtest finds this overload by argument lookup and prints a parameter by its name; without it,
  // failures would show the raw bytes of the struct.
  void PrintTo(const RefusedCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class StartupRefused : public ::testing::TestWithParam<RefusedCase>
  {
  };

  TEST_P(StartupRefused, ExitsWithStatusOneNamingTheBadValue)
  {
    const RefusedCase& c = GetParam();
    // One folder serves the arguments and the expected text, so that the path in the message is
    // the path that was passed.
    TempDir dir("startup");
    for (const char* program : {"frame_viewComp", "imgsend"})
      {
        SCOPED_TRACE(program);
        ChildProcess host(binaryPath(program), hostOptions(resolved(c.args, dir)));
        EXPECT_EQ(boost::optional<int>(1), host.waitExit(patience));
        // The expected text goes through the same replacement as the arguments, as a list of one.
        const std::string expected = resolved({c.stderrText}, dir).front();
        EXPECT_NE(std::string::npos, host.text(Stream::Stderr).find(expected))
          << host.text(Stream::Stderr);
      }
  }

  // Every case runs on both programs, so its arguments must be refused by each. That is why the
  // last case sets a config_file for frame_view and for imgsend.
  INSTANTIATE_TEST_SUITE_P(
    Options, StartupRefused,
    ::testing::Values(
      RefusedCase{"ConfigurationFileIsAFolder",
                  {"-f", "@dir"},
                  ": cannot read the configuration file \"@dir\" (-f): it is a directory"},
      RefusedCase{"ConfigurationFileMissing",
                  {"-f", "@missing"},
                  ": cannot read the configuration file \"@missing\" (-f): No such file or "
                  "directory"},
      RefusedCase{"UnknownContextType",
                  {"-o", "exec_cxt.periodic.type:NoSuchContext"},
                  "Factory not found: NoSuchContext (known execution context types: "
                  "PeriodicExecutionContext, ExtTrigExecutionContext, "
                  "StepwiseExecutionContext)"},
      RefusedCase{"ComponentConfigurationFileMissing",
                  {"-o", "Category.frame_view.config_file:@missing", "-o",
                   "Image.imgsend.config_file:@missing"},
                  "cannot read the component configuration file \"@missing\""}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

  struct UsageErrorCase
  {
    const char* name;
    std::vector<std::string> args;
    // Compared as it stands: these cases have no placeholders to resolve.
    std::string stderrText;
  };

  void PrintTo(const UsageErrorCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class StartupUsageError : public ::testing::TestWithParam<UsageErrorCase>
  {
  };

  // A mistyped option is a usage error on every host, whatever else the
  // command line holds: nothing starts.
  TEST_P(StartupUsageError, ExitsWithStatusTwoNamingTheOption)
  {
    const UsageErrorCase& c = GetParam();
    std::vector<std::string> programs = {"frame_viewComp", "imgsend"};
#ifdef MIDDLEWARE_PROGRAMS_BUILT
    // Covered only in builds that define the macro, since the binary is not there to start
    // otherwise.
    programs.push_back("rtcd");
#endif
    for (const std::string& program : programs)
      {
        SCOPED_TRACE(program);
        ChildOptions options = hostOptions(c.args);
        // For a program that is no product host, the variables set in the options are dropped
        // again; the list of variables to unset stays in force.
        if (!test_support::isProductHost(program))
          options.env.clear();
        ChildProcess host(binaryPath(program), options);
        EXPECT_EQ(boost::optional<int>(2), host.waitExit(patience));
        EXPECT_NE(std::string::npos, host.text(Stream::Stderr).find(c.stderrText))
          << host.text(Stream::Stderr);
        // The exit status alone would not show whether a component had been created before the
        // program gave up.
        EXPECT_EQ(0u, host.countLines("RTC created"));
      }
  }

  INSTANTIATE_TEST_SUITE_P(
    Options, StartupUsageError,
    ::testing::Values(UsageErrorCase{"UnknownLongOption", {"--bogus"}, "'--bogus'"},
                      UsageErrorCase{"UnknownShortOption", {"-x"}, "'-x'"},
                      UsageErrorCase{"OptionWithoutItsValue", {"-f"}, "-f needs a value"}),
    [](const ::testing::TestParamInfo<UsageErrorCase>& info) {
      return std::string(info.param.name);
    });

  struct DefaultedCase
  {
    const char* name;
    std::vector<std::string> args;
    std::string warning; // the WARN line's message
  };

  void PrintTo(const DefaultedCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class StartupDefaulted : public ::testing::TestWithParam<DefaultedCase>
  {
  };

  TEST_P(StartupDefaulted, WarnsAndRunsWithTheDefault)
  {
    const DefaultedCase& c = GetParam();
    ChildOptions options = hostOptions(c.args);
    // Sends the log to standard output, where the test reads it. hostOptions has already named
    // rtc.log, so this later setting has to win.
    options.args.insert(options.args.end(), {"-o", "logger.file_name:STDOUT"});
    ChildProcess host(binaryPath("frame_viewComp"), options);
    // Ends early if the host exits, instead of waiting out the full time.
    EXPECT_TRUE(test_support::eventuallyFrom(
      {&host},
      [&] {
        // Colour codes could stand between "WARNING: " and the message and break the search, so
        // they are removed first.
        return test_support::withoutColour(host.text()).find("WARNING: " + c.warning) !=
               std::string::npos;
      },
      patience))
      << host.text();
    // The warning must not end the start-up: the component still has to appear.
    EXPECT_TRUE(host.waitForLine("RTC created: frame_view0", patience)) << host.text();
    // The host runs until it is told to stop. If the signal could not be sent, the wait below
    // would only run into its limit, hence ASSERT.
    ASSERT_TRUE(host.signal(SIGTERM));
    EXPECT_EQ(boost::optional<int>(0), host.waitExit(patience));
  }

  // Builds the option and the warning from the same text, so the message must quote the value as
  // given: "30Hz" is passed as exec_cxt.periodic.rate:30Hz and expected back as "30Hz", followed
  // by the default of 1000.
  DefaultedCase rateCase(const char* name, const char* rate)
  {
    return DefaultedCase{name,
                         {"-o", std::string("exec_cxt.periodic.rate:") + rate},
                         std::string("frame_view0: exec_cxt.periodic.rate \"") + rate +
                           "\" is not a rate of at least one per day and at most 1000000 per "
                           "second; using 1000"};
  }

  // The rates fail in different ways. "2e6" is above the limit of 1000000 per second; "1e-308" is
  // positive but far below one per day, about 0.0000116 per second; "nan" and "inf" can parse as
  // numbers, so a check for parse errors alone would let them through; "30Hz" starts with a valid
  // number.
  INSTANTIATE_TEST_SUITE_P(
    Options, StartupDefaulted,
    ::testing::Values(rateCase("RateZero", "0"), rateCase("RateNotANumber", "nan"),
                      rateCase("RateNegative", "-1"), rateCase("RateInfinite", "inf"),
                      rateCase("RateTooSmallForAPeriod", "1e-308"),
                      rateCase("RateAboveAMicrosecond", "2e6"), rateCase("RateText", "abc"),
                      rateCase("RateWithTrailingText", "30Hz"),
                      DefaultedCase{
                        "UnknownLogLevel",
                        {"-o", "logger.log_level:VERBOSEX"},
                        "manager: logger.log_level \"VERBOSEX\" is not a level (SILENT, FATAL, "
                        "ERROR, WARN, INFO, DEBUG, TRACE, VERBOSE, PARANOID); using INFO"}),
    [](const ::testing::TestParamInfo<DefaultedCase>& info) {
      return std::string(info.param.name);
    });

  struct InformationCase
  {
    const char* program;
    const char* option;
    // Must equal the whole first line of the output; the lines after it are not checked.
    std::string firstLine;
  };

  void PrintTo(const InformationCase& c, std::ostream* os)
  {
    *os << c.program << " " << c.option;
  }

  class ProgramInformation : public ::testing::TestWithParam<InformationCase>
  {
  };

  // Nothing is started: no component.
  TEST_P(ProgramInformation, AnswersOnStandardOutputWithStatusZero)
  {
    const InformationCase& c = GetParam();
    ChildOptions options;
    // The option stands alone, without the arguments of hostOptions, so the answer must not depend
    // on any other setting.
    options.args = {c.option};
    if (test_support::isProductHost(c.program))
      test_support::runAsReleased(options);
    ChildProcess program(binaryPath(c.program), options);
    EXPECT_EQ(boost::optional<int>(0), program.waitExit(patience));
    const std::vector<std::string> lines = program.lines();
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(c.firstLine, lines.front());
    EXPECT_EQ("", program.text(Stream::Stderr));
    EXPECT_EQ(0u, program.countLines("RTC created"));
  }

  // gtest allows no dashes in a test name, so all but letters and digits is dropped:
  // "frame_viewComp" with "--help" gives frameviewComphelp, and with "-h" frameviewComph. Two
  // cases that differ in punctuation alone would collide.
  std::string informationCaseName(const ::testing::TestParamInfo<InformationCase>& info)
  {
    std::string name = std::string(info.param.program) + info.param.option;
    std::string result;
    // The cast matters: std::isalnum is undefined for a negative char.
    for (char ch : name)
      if (std::isalnum(static_cast<unsigned char>(ch)))
        result += ch;
    return result;
  }

  // PROGRAM_VERSION must be a string literal, as it is joined to the program name at compile time.
  INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramInformation,
    ::testing::Values(
      InformationCase{"frame_viewComp", "--help", "Usage: frame_viewComp [options]"},
      InformationCase{"frame_viewComp", "-h", "Usage: frame_viewComp [options]"},
      InformationCase{"frame_viewComp", "--version", "frame_viewComp " PROGRAM_VERSION},
      InformationCase{"imgsend", "--help", "Usage: imgsend [options] [manager options]"},
      InformationCase{"imgsend", "--version", "imgsend " PROGRAM_VERSION},
      InformationCase{"rtctl", "--version", "rtctl " PROGRAM_VERSION}),
    informationCaseName);

#ifdef MIDDLEWARE_PROGRAMS_BUILT
  // A second instantiation of the same suite needs a prefix of its own, here MiddlewarePrograms,
  // to keep the test names apart.
  INSTANTIATE_TEST_SUITE_P(
    MiddlewarePrograms, ProgramInformation,
    ::testing::Values(InformationCase{"rtcd", "--help", "Usage: rtcd [options]"},
                      InformationCase{"rtcd", "--version", "rtcd " PROGRAM_VERSION},
                      InformationCase{"rtcprof", "--help", "Usage: rtcprof FILE"}),
    informationCaseName);
#endif
} // namespace
