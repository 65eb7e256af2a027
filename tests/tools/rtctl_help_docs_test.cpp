// The documentation generated from the --help texts: rtctl's bash
// completion offers its verbs, step verbs and options; the man pages name
// their program, hold every verb of rtctl and no path of the build, and
// render cleanly.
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
      const char* offered;
    } cases[] = {
      {"rtctl d", "deact dis dot"},
      {"rtctl -f rtc.conf e", "exit echo"},
      {"rtctl hz /h/c.rtc:out --", "--window --count --help"},
      {"rtctl ls -", "-l -R -C --clean --help"},
      {"rtctl step w", "watch"},
      {"rtctl step run 5 /h/c.rtc --w", "--wait"},
      {"rtctl cat /h", ""},
    };
    for (const auto& c : cases)
      EXPECT_EQ(c.offered, completions(c.typed)) << c.typed;
  }

  TEST(ManPages, HoldEveryVerbOfRtctlsHelp)
  {
    std::ifstream in(shareFile("man/man1/rtctl.1"));
    ASSERT_TRUE(in) << "no rtctl.1";
    std::stringstream page;
    page << in.rdbuf();
    const std::string help = run(binaryPath("rtctl"), {"--help"});
    const std::regex verbLine("\n  rtctl ([a-z]+)");
    int verbs = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), verbLine), end; it != end; ++it, ++verbs)
      EXPECT_NE(std::string::npos, page.str().find("\n.SS " + (*it)[1].str() + "\n")) << (*it)[1];
    EXPECT_GT(verbs, 10);
    EXPECT_NE(std::string::npos, page.str().find("\n.SS step watch\n"));
  }

  // A page holds its program's whole --help text, so frame_viewComp's page
  // lists the component's parameters as its help does.
  TEST(ManPages, HoldTheirProgramsWholeHelp)
  {
    for (const char* name : {"frame_viewComp", "imgsend", "rtctl"})
      {
        std::ifstream in(shareFile(std::string("man/man1/") + name + ".1"));
        ASSERT_TRUE(in) << "no page of " << name;
        std::stringstream page;
        page << in.rdbuf();
        std::string text = std::regex_replace(page.str(), std::regex(R"(\\-)"), "-");
        text = std::regex_replace(text, std::regex(R"(\n\\&)"), "\n");
        text = std::regex_replace(text, std::regex(R"(\\e)"), "\\");
        const std::string help = run(binaryPath(name), {"--help"});
        EXPECT_NE(std::string::npos, text.find(help)) << name << "'s page lacks its help:\n"
                                                      << help;
      }
    const std::string viewerHelp = run(binaryPath("frame_viewComp"), {"--help"});
    EXPECT_NE(std::string::npos, viewerHelp.find("\n  window_name\n")) << viewerHelp;
  }

  // Each page names its program by its plain name, in the NAME line and in
  // the usage, holds no path of the tree it was built in, and renders
  // without warnings.
  TEST(ManPages, NameTheirProgramHoldNoBuildPathAndRenderCleanly)
  {
    for (const char* name : {"frame_viewComp", "imgsend", "rtctl"})
      {
        const std::string program = name;
        const std::string file = shareFile("man/man1/" + program + ".1");
        std::ifstream in(file);
        ASSERT_TRUE(in) << "no " << file;
        std::stringstream page;
        page << in.rdbuf();
        // The page writes every '-' of the text as "\-".
        const std::string text = std::regex_replace(page.str(), std::regex(R"(\\-)"), "-");
        EXPECT_NE(std::string::npos, text.find("\n.SH NAME\n" + program + " - ")) << text;
        EXPECT_NE(std::string::npos, text.find("\nUsage: " + program + " ")) << text;
        for (const char* tree : {PROJECT_SOURCE_DIR, PROJECT_BIN_DIR})
          EXPECT_EQ(std::string::npos, text.find(tree)) << program << " names " << tree;

        std::string warnings;
        run("groff", {"-man", "-Tutf8", "-ww", file}, &warnings);
        EXPECT_EQ("", warnings) << program;
      }
  }

} // namespace
