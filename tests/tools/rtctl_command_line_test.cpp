/*
 * Runs parseCommandLine over tables of argument lists and compares the outcome field by field or
 * word for word. Accepted lists must split into a verb, flags, options with values, and operands;
 * refused ones must give one exact error text that also points to the matching help. Two
 * parameterized suites hold these tables and share printArgs for naming a failing row. The last
 * tests take a parsed help request on to helpText, toolHelp and verbHelp and check what those
 * texts contain.
 */
#include <gtest/gtest.h>

#include "rtctl/CommandLine.h"

namespace
{

  using rtctl::Invocation;
  using rtctl::parseCommandLine;

  // One argument list, without the program's name, and the four parts it must be split into. The
  // rows fill the members by position, so a change of their order has to be carried through the
  // whole table.
  struct AcceptedCase
  {
    std::vector<std::string> args;
    std::string verb;
    // A flag is known by one character even when it is typed in its long form: "--clean" arrives
    // as 'C'. Being a set, it does not record the order in which flags were typed.
    std::set<char> flags;
    // Keyed by the option's one-character name, so "--window 20" and "-w5" both end up under 'w',
    // and "--count=3" under 'c'. The values stay text.
    std::map<char, std::string> options;
    std::vector<std::string> operands;
  };

  // Joins the arguments with blanks and adds no quotes. An empty list gets words of its own, since
  // it would otherwise print as nothing.
  void printArgs(const std::vector<std::string>& args, std::ostream* os)
  {
    if (args.empty())
      *os << "(no arguments)";
    for (std::size_t i = 0; i < args.size(); ++i)
      *os << (i > 0 ? " " : "") << args[i];
  }

  // googletest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of the
  // type it prints. Without it a failing row would be shown as raw bytes.
  void PrintTo(const AcceptedCase& c, std::ostream* os)
  {
    printArgs(c.args, os);
  }

  class AcceptedCommandLine : public ::testing::TestWithParam<AcceptedCase>
  {
  };

  TEST_P(AcceptedCommandLine, SeparatesFlagsOptionsAndOperands)
  {
    const AcceptedCase& c = GetParam();
    const auto parsed = parseCommandLine(c.args);
    // ASSERT leaves the test on a refusal, so value() below is reached on a success alone, and the
    // parser's own message is shown.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const Invocation& invocation = parsed.value();
    EXPECT_FALSE(invocation.help);
    EXPECT_EQ(invocation.verb, c.verb);
    EXPECT_EQ(invocation.flags, c.flags);
    EXPECT_EQ(invocation.options, c.options);
    EXPECT_EQ(invocation.operands, c.operands);
  }

  // Options may stand before, between or after operands. "-lR" is two flags, and a value may be
  // the next argument or be attached, as in "-e2" and "--count=3". "-1" and "-5" are operands
  // although they begin with a dash, because no digit is an option here. For other text with a
  // leading dash "--" is needed: it is dropped itself, and "-x" after it is kept as an operand.
  INSTANTIATE_TEST_SUITE_P(
    Verbs, AcceptedCommandLine,
    ::testing::Values(
      AcceptedCase{{"ls"}, "ls", {}, {}, {}},
      AcceptedCase{{"ls", "-lR", "/localhost"}, "ls", {'l', 'R'}, {}, {"/localhost"}},
      AcceptedCase{{"ls", "/localhost", "-R", "-l"}, "ls", {'l', 'R'}, {}, {"/localhost"}},
      AcceptedCase{{"act", "-e", "1", "c.rtc"}, "act", {}, {{'e', "1"}}, {"c.rtc"}},
      AcceptedCase{{"reset", "c.rtc", "-e2"}, "reset", {}, {{'e', "2"}}, {"c.rtc"}},
      AcceptedCase{{"conf", "c.rtc", "set", "fail_execute", "-1"},
                   "conf",
                   {},
                   {},
                   {"c.rtc", "set", "fail_execute", "-1"}},
      AcceptedCase{{"conf", "-s", "mode", "c.rtc", "set", "--", "message", "-x"},
                   "conf",
                   {},
                   {{'s', "mode"}},
                   {"c.rtc", "set", "message", "-x"}},
      AcceptedCase{{"conf", "-a", "c.rtc"}, "conf", {'a'}, {}, {"c.rtc"}},
      AcceptedCase{{"con", "a.rtc:out", "b.rtc:in", "buffer.length=8", "-n", "link"},
                   "con",
                   {},
                   {{'n', "link"}},
                   {"a.rtc:out", "b.rtc:in", "buffer.length=8"}},
      AcceptedCase{{"dis", "a.rtc:out", "-i", "id-1"}, "dis", {}, {{'i', "id-1"}}, {"a.rtc:out"}},
      AcceptedCase{{"dis", "a.rtc:out", "b.rtc:in"}, "dis", {}, {}, {"a.rtc:out", "b.rtc:in"}},
      AcceptedCase{{"hz", "a.rtc:out", "--window", "20", "--count=3"},
                   "hz",
                   {},
                   {{'w', "20"}, {'c', "3"}},
                   {"a.rtc:out"}},
      AcceptedCase{{"hz", "-w5", "a.rtc:out"}, "hz", {}, {{'w', "5"}}, {"a.rtc:out"}},
      AcceptedCase{{"ls", "--clean", "-R", "/h"}, "ls", {'C', 'R'}, {}, {"/h"}},
      AcceptedCase{{"echo", "a.rtc:out", "-c", "1"}, "echo", {}, {{'c', "1"}}, {"a.rtc:out"}},
      AcceptedCase{{"inject", "b.rtc:in", "-5"}, "inject", {}, {}, {"b.rtc:in", "-5"}},
      AcceptedCase{{"inject", "b.rtc:in", "--", "-x"}, "inject", {}, {}, {"b.rtc:in", "-x"}},
      AcceptedCase{{"dot"}, "dot", {}, {}, {}},
      AcceptedCase{
        {"dot", "--png", "g.png", "/localhost"}, "dot", {}, {{'p', "g.png"}}, {"/localhost"}},
      AcceptedCase{
        {"mgr", "ls", "h.host_cxt/manager.mgr"}, "mgr", {}, {}, {"ls", "h.host_cxt/manager.mgr"}},
      AcceptedCase{
        {"mgr", "create", "m.mgr", "RTC:V:C:frame_view:1.0?instance_name=v&conf.default.fit=on"},
        "mgr",
        {},
        {},
        {"create", "m.mgr", "RTC:V:C:frame_view:1.0?instance_name=v&conf.default.fit=on"}},
      AcceptedCase{{"mgr", "load", "m.mgr", "frame_view.so", "frame_viewInit"},
                   "mgr",
                   {},
                   {},
                   {"load", "m.mgr", "frame_view.so", "frame_viewInit"}},
      AcceptedCase{
        {"mgr", "delete", "m.mgr", "--", "-odd"}, "mgr", {}, {}, {"delete", "m.mgr", "-odd"}}));

  // The error is the complete text, with the closing hint, so any change to the wording of a
  // message has to be made here as well.
  struct RefusedCase
  {
    std::vector<std::string> args;
    std::string error;
  };

  void PrintTo(const RefusedCase& c, std::ostream* os)
  {
    printArgs(c.args, os);
  }

  class RefusedCommandLine : public ::testing::TestWithParam<RefusedCase>
  {
  };

  // Where the verb is known, its name leads the message and the hint names that verb's help. With
  // no verb or an unknown one the hint is for the tool as a whole.
  TEST_P(RefusedCommandLine, SaysWhatIsWrongAndWhereHelpIs)
  {
    const auto parsed = parseCommandLine(GetParam().args);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), GetParam().error);
  }

  // In "-lx" the known 'l' passes and the message names "-x" alone. A flag given a value,
  // "--clean=yes", is refused as an unknown option with its full text. An option known to one verb
  // is still unknown to another, as "--window" is to echo. For mgr the operands include the
  // action: four of them for unload give "unload: too many arguments", while five for load give
  // the message without the action's name.
  INSTANTIATE_TEST_SUITE_P(
    Verbs, RefusedCommandLine,
    ::testing::Values(
      RefusedCase{{}, "no verb given (see 'rtctl --help')"},
      RefusedCase{{"frob"}, "unknown verb 'frob' (see 'rtctl --help')"},
      RefusedCase{{"ls", "-x"}, "ls: unknown option '-x' (see 'rtctl ls --help')"},
      RefusedCase{{"ls", "-lx"}, "ls: unknown option '-x' (see 'rtctl ls --help')"},
      RefusedCase{{"ls", "--long"}, "ls: unknown option '--long' (see 'rtctl ls --help')"},
      RefusedCase{{"exit", "-e", "0", "c.rtc"},
                  "exit: unknown option '-e' (see 'rtctl exit --help')"},
      RefusedCase{{"act", "c.rtc", "-e"},
                  "act: option '-e' needs a value (see 'rtctl act --help')"},
      RefusedCase{
        {"act", "-e", "first", "c.rtc"},
        "act: -e needs a context index (0, 1, ...), not 'first' (see 'rtctl act --help')"},
      RefusedCase{{"cat"}, "cat: too few arguments (see 'rtctl cat --help')"},
      RefusedCase{{"cat", "a.rtc", "b.rtc"}, "cat: too many arguments (see 'rtctl cat --help')"},
      RefusedCase{{"conf", "c.rtc", "set", "message"},
                  "conf: set needs a KEY and a VALUE (see 'rtctl conf --help')"},
      RefusedCase{{"conf", "c.rtc", "act"},
                  "conf: act needs exactly one SET (see 'rtctl conf --help')"},
      RefusedCase{{"conf", "c.rtc", "drop", "x"},
                  "conf: unknown conf action 'drop' (set or act) (see 'rtctl conf --help')"},
      RefusedCase{{"con", "a.rtc:out"}, "con: too few arguments (see 'rtctl con --help')"},
      RefusedCase{
        {"con", "a.rtc:out", "b.rtc:in", "length"},
        "con: connector option 'length' is not of the form key=value (see 'rtctl con --help')"},
      RefusedCase{{"dis", "a.rtc:out", "b.rtc:in", "-i", "x"},
                  "dis: give either a second port or -i ID, not both (see 'rtctl dis --help')"},
      RefusedCase{{"hz", "a.rtc:out", "--window", "0"},
                  "hz: --window needs a positive number, not '0' (see 'rtctl hz --help')"},
      RefusedCase{{"echo", "a.rtc:out", "-c", "many"},
                  "echo: --count needs a positive number, not 'many' (see 'rtctl echo --help')"},
      RefusedCase{{"echo", "a.rtc:out", "--window", "3"},
                  "echo: unknown option '--window' (see 'rtctl echo --help')"},
      RefusedCase{{"dot", "--png"}, "dot: option '--png' needs a value (see 'rtctl dot --help')"},
      RefusedCase{{"ls", "--clean=yes"},
                  "ls: unknown option '--clean=yes' (see 'rtctl ls --help')"},
      RefusedCase{{"cat", "--clean", "c.rtc"},
                  "cat: unknown option '--clean' (see 'rtctl cat --help')"},
      RefusedCase{{"inject", "b.rtc:in"}, "inject: too few arguments (see 'rtctl inject --help')"},
      RefusedCase{{"mgr"}, "mgr: too few arguments (see 'rtctl mgr --help')"},
      RefusedCase{{"mgr", "list", "m.mgr"},
                  "mgr: unknown manager action 'list' (see 'rtctl mgr --help')"},
      RefusedCase{{"mgr", "ls"}, "mgr: ls needs the manager's PATH (see 'rtctl mgr --help')"},
      RefusedCase{{"mgr", "ls", "m.mgr", "extra"},
                  "mgr: ls: too many arguments (see 'rtctl mgr --help')"},
      RefusedCase{{"mgr", "create", "m.mgr"},
                  "mgr: create: too few arguments (see 'rtctl mgr --help')"},
      RefusedCase{{"mgr", "unload", "m.mgr", "a.so", "b.so"},
                  "mgr: unload: too many arguments (see 'rtctl mgr --help')"},
      RefusedCase{{"mgr", "load", "m.mgr", "a.so", "aInit", "x"},
                  "mgr: too many arguments (see 'rtctl mgr --help')"}));

  // "mgr ACTION --help" describes that action alone, "mgr --help" all.
  TEST(CommandLineHelp, ManagerActionsHaveHelpOfTheirOwn)
  {
    const auto action = parseCommandLine({"mgr", "create", "--help"});
    ASSERT_TRUE(action.ok()) << action.error();
    const std::string createHelp = rtctl::helpText(action.value());
    // rfind with position 0 can match at the very start alone, so a result of 0 means the help
    // begins with this usage line.
    EXPECT_EQ(0u, createHelp.rfind("Usage: rtctl mgr create PATH TYPE[?KEY=VALUE&...]\n", 0))
      << createHelp;
    // The action's help must not carry the usage of its neighbours; unload stands for them.
    EXPECT_EQ(std::string::npos, createHelp.find("mgr unload")) << createHelp;

    const auto verb = parseCommandLine({"mgr", "--help"});
    ASSERT_TRUE(verb.ok()) << verb.error();
    const std::string mgrHelp = rtctl::helpText(verb.value());
    // The newline at the end of each string is part of the check: the usage line must stop there,
    // with no further operand after it.
    for (const char* line :
         {"rtctl mgr ls PATH\n", "rtctl mgr unload PATH FILE\n", "rtctl mgr shutdown PATH\n"})
      EXPECT_NE(std::string::npos, mgrHelp.find(line)) << line;
  }

  // Help is recognised before operands are counted: "con --help" is accepted although con without
  // its ports has too few arguments. It may also follow an operand, as in "conf c.rtc --help".
  TEST(CommandLineHelp, IsRecognisedOnTheToolAndOnEveryVerb)
  {
    // The first list spells out its type because the type of the range is deduced from it; the
    // bare braces after it are then converted to the same vector. None of the lists is empty,
    // which args[0] below relies on.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"-h"},
                                                 {"ls", "--help"},
                                                 {"cat", "-h"},
                                                 {"act", "--help"},
                                                 {"deact", "--help"},
                                                 {"reset", "--help"},
                                                 {"conf", "c.rtc", "--help"},
                                                 {"exit", "--help"},
                                                 {"con", "--help"},
                                                 {"dis", "--help"},
                                                 {"mgr", "--help"}})
      {
        const auto parsed = parseCommandLine(args);
        ASSERT_TRUE(parsed.ok()) << args[0] << ": " << parsed.error();
        EXPECT_TRUE(parsed.value().help) << args[0];
        // A help request without a verb leaves the verb empty, and that selects the help of the
        // tool.
        const std::string help =
          parsed.value().verb.empty() ? rtctl::toolHelp() : rtctl::verbHelp(parsed.value().verb);
        // For the tool the verb adds nothing and the prefix is "Usage: rtctl "; for ls it is
        // "Usage: rtctl ls".
        EXPECT_EQ(help.rfind("Usage: rtctl " + parsed.value().verb, 0), 0u) << help;
      }
    // An unknown verb gives an empty text here, not an error.
    EXPECT_EQ(rtctl::verbHelp("frob"), "");
  }

} // namespace
