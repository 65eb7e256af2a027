/*
 * Checks how the arguments after "rtctl step" become a command, which of them are refused and with
 * what message, and that the help texts agree with each other. Small builder functions make the
 * expected commands for a table of accepted lines, and a second table pairs refused lines with a
 * part of their message. The last tests go in through the command line parser of the whole tool,
 * to show that it applies the same checks and passes the step arguments on unchanged.
 */
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <limits>
#include <sstream>

#include "rtctl/CommandLine.h"
#include "rtctl/StepCommandLine.h"

namespace
{

  using rtctl::parseStepCommand;
  using rtctl::StepAction;
  using rtctl::StepCommand;

  // Joins the arguments for test messages, with a visible text in place of an empty list.
  std::string joined(const std::vector<std::string>& args)
  {
    std::string text;
    for (const std::string& arg : args)
      text += (text.empty() ? "" : " ") + arg;
    return text.empty() ? "(no arguments)" : text;
  }

  // An argument list and the complete command it must give.
  struct AcceptedCase
  {
    std::vector<std::string> args; // after "step"
    StepCommand expected;
  };

  void PrintTo(const AcceptedCase& c, std::ostream* os)
  {
    *os << joined(c.args);
  }

  // Sets just the action, its name and the context. The other fields keep the defaults of
  // StepCommand, and since the test compares them too, the parser must leave them alone when
  // nothing was given for them.
  StepCommand command(StepAction action, const char* name, std::string context)
  {
    StepCommand c;
    c.action = action;
    c.actionName = name;
    c.contextPath = std::move(context);
    return c;
  }

  // The expected command for a run on m.rtc, the context used throughout the table.
  StepCommand run(long steps, bool wait)
  {
    StepCommand c = command(StepAction::Run, "run", "m.rtc");
    c.steps = steps;
    c.wait = wait;
    return c;
  }

  // Takes the command by value, so the change is made to a copy. A member is given either as a
  // bare name, such as p0.rtc, or as a path starting with a slash, such as /h:1/p.rtc; the other
  // field stays empty.
  StepCommand withMember(StepCommand c, std::string name, std::string path = "")
  {
    c.memberName = std::move(name);
    c.memberPath = std::move(path);
    return c;
  }

  // A count of boost::none stands for a command line without --count.
  StepCommand watch(double interval, boost::optional<long> count)
  {
    StepCommand c = command(StepAction::Watch, "watch", "m.rtc");
    c.intervalSeconds = interval;
    c.count = count;
    return c;
  }

  class AcceptedStepCommand : public ::testing::TestWithParam<AcceptedCase>
  {
  };

  // Compares field by field, so a failure tells which part of the command was read wrongly.
  TEST_P(AcceptedStepCommand, ReadsOperandsAndOptions)
  {
    const AcceptedCase& c = GetParam();
    const auto parsed = parseStepCommand(c.args);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const StepCommand& got = parsed.value();
    const StepCommand& want = c.expected;
    EXPECT_FALSE(got.help);
    EXPECT_EQ(got.action, want.action);
    EXPECT_EQ(got.actionName, want.actionName);
    EXPECT_EQ(got.contextPath, want.contextPath);
    EXPECT_EQ(got.memberPath, want.memberPath);
    EXPECT_EQ(got.memberName, want.memberName);
    EXPECT_EQ(got.steps, want.steps);
    EXPECT_EQ(got.wait, want.wait);
    EXPECT_DOUBLE_EQ(got.intervalSeconds, want.intervalSeconds);
    EXPECT_EQ(got.count, want.count);
  }

  // Options may stand before, between or after the operands, with their value after a space or an
  // equals sign. After "--" an operand may begin with a dash, as -odd.rtc does. The rows also
  // cover the limits: 0 and 2147483647 steps and an interval of 3600 seconds are still accepted.
  // Without options, watch uses an interval of 1 second and no count.
  INSTANTIATE_TEST_SUITE_P(
    StepVerbs, AcceptedStepCommand,
    ::testing::Values(
      AcceptedCase{{"status", "m.rtc"}, command(StepAction::Status, "status", "m.rtc")},
      AcceptedCase{{"pause", "m.rtc"}, command(StepAction::Pause, "pause", "m.rtc")},
      AcceptedCase{{"resume", "m.rtc"}, command(StepAction::Resume, "resume", "m.rtc")},
      AcceptedCase{{"reset", "m.rtc"}, command(StepAction::Reset, "reset", "m.rtc")},
      AcceptedCase{{"reset", "m.rtc", "p0.rtc"},
                   withMember(command(StepAction::Reset, "reset", "m.rtc"), "p0.rtc")},
      AcceptedCase{{"run", "3", "m.rtc"}, run(3, false)},
      AcceptedCase{{"run", "--wait", "0", "m.rtc"}, run(0, true)},
      AcceptedCase{{"run", "2147483647", "m.rtc", "--wait"}, run(2147483647, true)},
      AcceptedCase{{"add", "m.rtc", "/h:1/p.rtc"},
                   withMember(command(StepAction::Add, "add", "m.rtc"), "", "/h:1/p.rtc")},
      AcceptedCase{{"remove", "m.rtc", "--", "-odd.rtc"},
                   withMember(command(StepAction::Remove, "remove", "m.rtc"), "-odd.rtc")},
      AcceptedCase{{"watch", "m.rtc"}, watch(1.0, boost::none)},
      AcceptedCase{{"watch", "--interval", "0.25", "m.rtc", "--count=2"}, watch(0.25, 2)},
      AcceptedCase{{"watch", "m.rtc", "--interval=3600", "--count", "1"}, watch(3600.0, 1)}));

  // An argument list that must fail, with the words that identify the reason.
  struct RefusedCase
  {
    std::vector<std::string> args; // after "step"
    std::string problem;           // part of the message
  };

  void PrintTo(const RefusedCase& c, std::ostream* os)
  {
    *os << joined(c.args);
  }

  class RefusedStepCommand : public ::testing::TestWithParam<RefusedCase>
  {
  };

  // A refusal has to name what is wrong and also point to the help.
  TEST_P(RefusedStepCommand, NamesTheProblemAndTheHelpToRead)
  {
    const RefusedCase& c = GetParam();
    const auto parsed = parseStepCommand(c.args);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find(c.problem), std::string::npos) << parsed.error();
    // The closing quote and bracket are part of the search, so the message must end its hint with
    // --help and not merely mention the option.
    EXPECT_NE(parsed.error().find("--help')"), std::string::npos) << parsed.error();
  }

  // Many rows lie just beyond a limit: 2147483648 steps is one more than accepted, and 3600.5
  // seconds is half a second too long. Numbers must be read to their end, so 3x and 1s fail, and
  // nan and inf are not intervals. "--interval" at the end lacks a value, whereas "--count=" has
  // an empty one, and the two give different messages. An option is unknown when it belongs to
  // another verb, as --wait does for status.
  INSTANTIATE_TEST_SUITE_P(
    StepVerbs, RefusedStepCommand,
    ::testing::Values(RefusedCase{{}, "step: no step verb given"},
                      RefusedCase{{"jump", "m.rtc"}, "unknown step verb 'jump'"},
                      RefusedCase{{"status"}, "step status: too few arguments"},
                      RefusedCase{{"status", "a.rtc", "b.rtc"}, "too many arguments"},
                      RefusedCase{{"run", "m.rtc"}, "too few arguments"},
                      RefusedCase{{"run", "-1", "m.rtc"}, "not '-1'"},
                      RefusedCase{{"run", "three", "m.rtc"}, "not 'three'"},
                      RefusedCase{{"run", "2147483648", "m.rtc"}, "not '2147483648'"},
                      RefusedCase{{"run", "3x", "m.rtc"}, "not '3x'"},
                      RefusedCase{{"run", "3", "m.rtc", "--wait=yes"}, "--wait takes no value"},
                      RefusedCase{{"status", "m.rtc", "--wait"}, "unknown option '--wait'"},
                      RefusedCase{{"run", "3", "m.rtc", "-w"}, "unknown option '-w'"},
                      RefusedCase{{"remove", "m.rtc"}, "too few arguments"},
                      RefusedCase{{"add", "m.rtc"}, "too few arguments"},
                      RefusedCase{{"reset", "m.rtc", "a.rtc", "b.rtc"}, "too many arguments"},
                      RefusedCase{{"watch", "m.rtc", "--interval"}, "--interval needs a value"},
                      RefusedCase{{"watch", "m.rtc", "--interval", "0"}, "not '0'"},
                      RefusedCase{{"watch", "m.rtc", "--interval", "-1"}, "not '-1'"},
                      RefusedCase{{"watch", "m.rtc", "--interval", "nan"}, "not 'nan'"},
                      RefusedCase{{"watch", "m.rtc", "--interval", "inf"}, "not 'inf'"},
                      RefusedCase{{"watch", "m.rtc", "--interval", "1s"}, "not '1s'"},
                      RefusedCase{{"watch", "m.rtc", "--interval", "3600.5"},
                                  "at most 3600, not '3600.5'"},
                      RefusedCase{{"watch", "m.rtc", "--interval", "1e300"}, "not '1e300'"},
                      RefusedCase{{"watch", "m.rtc", "--count", "0"}, "not '0'"},
                      RefusedCase{{"watch", "m.rtc", "--count="}, "not ''"}));

  // The list of synopses drives this test, so a step verb added there is checked here without
  // further work.
  TEST(StepHelp, EveryStepVerbHasHelpReachableThroughTheToolCommandLine)
  {
    const auto overview = rtctl::parseCommandLine({"step", "--help"});
    ASSERT_TRUE(overview.ok()) << overview.error();
    EXPECT_TRUE(overview.value().help);
    const std::string overviewText = rtctl::helpText(overview.value());
    // Searching backwards from position 0 can match nowhere but at the start, so this asks whether
    // the text begins with the usage line.
    EXPECT_EQ(overviewText.rfind("Usage: rtctl step VERB", 0), 0u) << overviewText;

    for (const std::string& synopsis : rtctl::stepSynopses())
      {
        // Five is the length of "step ", so the name runs from there to the next space: in a
        // synopsis starting "step watch " that space is at 10, giving the 5 letters of watch. With
        // no further space the rest of the synopsis is taken.
        const std::string name = synopsis.substr(5, synopsis.find(' ', 5) - 5); // after "step "
        EXPECT_NE(overviewText.find(synopsis), std::string::npos) << synopsis;
        // The same synopsis must also appear in the help of the whole tool, so the two listings
        // cannot drift apart.
        EXPECT_NE(rtctl::toolHelp().find("rtctl " + synopsis), std::string::npos) << synopsis;
        // --help wins over operands that would be refused.
        const auto parsed =
          rtctl::parseCommandLine({"step", name, "--help", "too", "many", "operands"});
        ASSERT_TRUE(parsed.ok()) << name << ": " << parsed.error();
        EXPECT_TRUE(parsed.value().help) << name;
        // Help reached through the command line must be the same text as that asked for directly
        // by name.
        EXPECT_EQ(rtctl::helpText(parsed.value()), rtctl::stepHelp(name)) << name;
        // The newline in the searched text makes the first line end right after the synopsis.
        EXPECT_EQ(rtctl::stepHelp(name).rfind("Usage: rtctl " + synopsis + "\n", 0), 0u) << name;
      }
  }

  // The tool's parser leaves the step arguments for parseStepCommand to read again, but already
  // refuses those that it would not accept.
  TEST(StepHelp, AStepInvocationKeepsItsArgumentsAndRefusalsAreUsageErrors)
  {
    const std::vector<std::string> args = {"step", "watch", "m.rtc", "--count", "2"};
    const auto parsed = rtctl::parseCommandLine(args);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().verb, "step");
    EXPECT_FALSE(parsed.value().help);
    // Everything after "step" is kept in order, options included: --count and 2 are still among
    // the operands.
    EXPECT_EQ(parsed.value().operands, std::vector<std::string>(args.begin() + 1, args.end()));

    // The step count x is caught while the command line is parsed, and the message starts with the
    // verb that refused it.
    const auto refused = rtctl::parseCommandLine({"step", "run", "x", "m.rtc"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("step run: ", 0), 0u) << refused.error();
  }

} // namespace
