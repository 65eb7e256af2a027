// rtcprof's command line: --help and --version answer with status 0, a
// wrong command line is a usage error (status 2), and a module that cannot
// be loaded is refused (status 255) with the reason the loader gave.
#include "support/ChildProcess.h"
#include "support/Paths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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

  // One row of the table below. stdoutStart must open the standard output, stderrPart may stand
  // anywhere in the standard error, and an empty expectation matches any text.
  struct RtcprofCase
  {
    const char* what;
    std::vector<std::string> args; // "@dir/" stands for a folder of the test
    int status;
    std::string stdoutStart;
    std::string stderrPart;
  };

  // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
  // RtcprofCase; a failure then shows the description instead of raw bytes.
  void PrintTo(const RtcprofCase& c, std::ostream* os)
  {
    *os << c.what;
  }

  class RtcprofCommandLine : public ::testing::TestWithParam<RtcprofCase>
  {
  };

  TEST_P(RtcprofCommandLine, AnswersWithTheStatusAndTheReason)
  {
    const RtcprofCase& c = GetParam();
    TempDir dir("rtcprof");
    // Longer than an ELF header, so the loader rejects the content and not a file that is too
    // short.
    dir.write("notelf.so", std::string(256, 'x'));
    ChildOptions options;
    for (std::string arg : c.args)
      {
        // rfind from position 0 tests the prefix alone: "@dir/notelf.so" loses its five leading
        // characters and becomes the path of notelf.so in dir.
        if (arg.rfind("@dir/", 0) == 0)
          arg = dir.file(arg.substr(5));
        options.args.push_back(arg);
      }
    ChildProcess program(binaryPath("rtcprof"), options);
    // Comparing optionals makes a wait that yields no exit status fail like a wrong status.
    EXPECT_EQ(boost::optional<int>(c.status), program.waitExit(60s));
    EXPECT_EQ(0u, program.text(Stream::Stdout).rfind(c.stdoutStart, 0))
      << program.text(Stream::Stdout);
    EXPECT_NE(std::string::npos, program.text(Stream::Stderr).find(c.stderrPart))
      << program.text(Stream::Stderr);
  }

  INSTANTIATE_TEST_SUITE_P(
    Cases, RtcprofCommandLine,
    ::testing::Values(
      RtcprofCase{"version", {"--version"}, 0, "rtcprof " PROGRAM_VERSION "\n", ""},
      RtcprofCase{"help", {"--help"}, 0, "Usage: rtcprof FILE\n", ""},
      RtcprofCase{"unknown option", {"--bogus"}, 2, "", "rtcprof: unknown option '--bogus'"},
      RtcprofCase{"no file", {}, 2, "", "Usage: rtcprof FILE"},
      RtcprofCase{"two files", {"a.so", "b.so"}, 2, "", "Usage: rtcprof FILE"},
      RtcprofCase{
        "not a shared object", {"@dir/notelf.so"}, 255, "", "notelf.so: invalid ELF header"},
      RtcprofCase{"no such file",
                  {"@dir/missing.so"},
                  255,
                  "",
                  "\"missing.so\" not loaded: not found in manager.modules.load_path"}),
    [](const ::testing::TestParamInfo<RtcprofCase>& info) {
      // GoogleTest accepts no spaces in these names, so "no such file" becomes "no_such_file"; two
      // descriptions must not become equal by this.
      std::string name;
      for (const char ch : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });
} // namespace
