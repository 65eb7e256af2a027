// The documentation generated from the --help texts: rtctl's bash
// completion offers its verbs, step verbs and options, and the man pages
// hold every verb and render cleanly.
#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/Paths.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace
{

  // The path is taken relative to the directory of the built programs, so the tests read the share
  // directory beside it and not the one installed on the system.
  std::string shareFile(const std::string& relative)
  {
    return std::string(PROJECT_BIN_DIR) + "/../share/" + relative;
  }

  // Runs a program to its end and returns its standard output, also filling err when it is given.
  // A program that exits with another code than 0, or not within 30 seconds, fails the test, but
  // its output is still returned.
  std::string run(const std::string& program, const std::vector<std::string>& args,
                  std::string* err = nullptr)
  {
    ChildOptions options;
    options.args = args;
    ChildProcess child(program, options);
    // ASSERT_EQ cannot be used here, because it returns without a value and this function has to
    // return a string.
    EXPECT_EQ(boost::optional<int>(0), child.waitExit(std::chrono::seconds(30))) << program;
    if (err)
      *err = child.text(ChildProcess::Stream::Stderr);
    return child.text();
  }

  // What the completion offers for the words typed so far (the last one
  // being completed).
  std::string completions(const std::string& typed)
  {
    // Plays the part of bash: it fills COMP_WORDS and COMP_CWORD, calls the completion function
    // and prints its replies joined by spaces. For "rtctl d" there are two words, so the index of
    // the one being completed is 1. The typed text is pasted in unquoted so that the shell splits
    // it into words.
    const std::string script = "source '" + shareFile("bash-completion/completions/rtctl") +
                               "'; COMP_WORDS=(" + typed +
                               "); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ));"
                               " _rtctl; echo \"${COMPREPLY[*]}\"";
    std::string offered = run("bash", {"-c", script});
    return offered.substr(0, offered.find('\n'));
  }

  TEST(RtctlCompletion, OffersVerbsStepVerbsAndEachVerbsOptions)
  {
    const struct
    {
      const char* typed;
      // The replies in the order they are offered; empty when there are none.
      const char* offered;
    } cases[] = {
      {"rtctl d", "deact dis dot"},
      {"rtctl -f rtc.conf e", "exit echo"},
      {"rtctl hz /h/c.rtc:out --", "--window --count --help"},
      {"rtctl ls -", "-l -R -C --clean --help"},
      {"rtctl step w", "watch"},
      {"rtctl step run 5 /h/c.rtc --w", "--wait"},
      {"rtctl cat /h/c.rtc", ""},
    };
    for (const auto& c : cases)
      EXPECT_EQ(c.offered, completions(c.typed)) << c.typed;
  }

  TEST(ManPages, HoldEveryVerbOfTheHelpAndRenderWithoutWarnings)
  {
    std::ifstream in(shareFile("man/man1/rtctl.1"));
    ASSERT_TRUE(in) << "no rtctl.1";
    std::stringstream page;
    page << in.rdbuf();
    const std::string help = run(binaryPath("rtctl"), {"--help"});
    // Captures just the first word after rtctl, so a step verb line yields "step". The count below
    // is of matching lines, not of different verbs.
    const std::regex verbLine("\n  rtctl ([a-z]+)");
    int verbs = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), verbLine), end; it != end; ++it, ++verbs)
      EXPECT_NE(std::string::npos, page.str().find("\n.SS " + (*it)[1].str() + "\n")) << (*it)[1];
    // Without this the loop would pass having checked nothing if the layout of the help changed
    // and no line matched.
    EXPECT_GT(verbs, 10);
    EXPECT_NE(std::string::npos, page.str().find("\n.SS step watch\n"));

    for (const char* program : {"rtctl", "imgsend"})
      {
        std::string warnings;
        // The -ww option turns on all groff warnings. They go to standard error and need not
        // change the exit code, so that text is compared as well.
        const std::string text = run(
          "groff", {"-man", "-Tutf8", "-ww", shareFile(std::string("man/man1/") + program + ".1")},
          &warnings);
        EXPECT_EQ("", warnings) << program;
        EXPECT_NE(std::string::npos, text.find("Usage:")) << program;
      }
  }

} // namespace
