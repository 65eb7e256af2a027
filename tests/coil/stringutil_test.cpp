/*
 * Pins down what the coil string helpers return for ordinary and edge input. Splitting, boolean
 * parsing and blank removal run over tables of cases; the other helpers are checked call by call.
 * Helpers that edit in place are checked through the changed argument, and through the return
 * value where they have one. No state is shared between tests, but inside a test a string often
 * carries over from one step to the next, so the order of those steps matters.
 */
#include <coil/stringutil.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
  using coil::vstring;

  TEST(StringSplit, TrimsPartsAndKeepsOrDropsEmptyOnes)
  {
    struct Case
    {
      const char* input;
      const char* delimiter;
      bool ignoreEmpty;
      vstring parts;
    };
    // Parts are trimmed before they are tested for emptiness: " , " is cut into two blank parts,
    // and both are dropped when ignoreEmpty is set. Empty input gives no part at all rather than
    // one empty part, and an empty delimiter gives the whole text, trimmed.
    const Case cases[] = {
      {"", ",", false, {}},
      {"a", ",", false, {"a"}},
      {" a , b\t,c ", ",", false, {"a", "b", "c"}},
      {"a,,b,", ",", false, {"a", "", "b", ""}},
      {"a,,b,", ",", true, {"a", "b"}},
      {" , ", ",", true, {}},
      {"x::y::z", "::", false, {"x", "y", "z"}},
      {"no delimiter here", ";", false, {"no delimiter here"}},
      {" whole ", "", false, {"whole"}},
    };
    for (const Case& c : cases)
      {
        SCOPED_TRACE(testing::Message() << '"' << c.input << "\" at \"" << c.delimiter << '"');
        EXPECT_EQ(coil::split(c.input, c.delimiter, c.ignoreEmpty), c.parts);
      }
  }

  TEST(StringToBool, CaseInsensitiveSubstringTestYesFirst)
  {
    struct Case
    {
      const char* text;
      bool defaultValue;
      bool expected;
    };
    // Where a word matches, the default is the opposite of the expected result, so a fallback to
    // the default cannot pass as a match. "yes/no" contains both words and is true because the yes
    // word is looked for first.
    const Case cases[] = {
      {"YES", false, true},    {"yes", false, true},  {"No", true, false},
      {"NO", true, false},     {"maybe", true, true}, {"maybe", false, false},
      {"", false, false},      {"eyes", false, true}, // substring, not word
      {"yes/no", false, true},
    };
    for (const Case& c : cases)
      {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(coil::toBool(c.text, "YES", "NO", c.defaultValue), c.expected);
      }
  }

  TEST(StringTo, StreamExtractionAndWholeTextForStrings)
  {
    int i = -1;
    // Extraction stops at the first character that does not fit, so 12 is read and the trailing x
    // is no failure; a leading x is.
    EXPECT_TRUE(coil::stringTo(i, "12x"));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(coil::stringTo(i, " -7"));
    EXPECT_EQ(i, -7);
    EXPECT_FALSE(coil::stringTo(i, "x12"));
    EXPECT_FALSE(coil::stringTo(i, nullptr));

    double d = 0;
    EXPECT_TRUE(coil::stringTo(d, "1000.5"));
    EXPECT_EQ(d, 1000.5);

    std::string s = "old";
    // Stream extraction into a string would stop at the first blank and yield "two", so strings
    // take the text unchanged.
    EXPECT_TRUE(coil::stringTo(s, "  two words  "));
    EXPECT_EQ(s, "  two words  ");
    // Empty text is a valid string value; only a null pointer is a failure.
    EXPECT_TRUE(coil::stringTo(s, ""));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(coil::stringTo(s, nullptr));

    // The form a configuration binding takes as its default converter.
    bool (*toString)(std::string&, const char*) = coil::stringTo;
    EXPECT_TRUE(toString(s, "image"));
    EXPECT_EQ(s, "image");

    EXPECT_EQ(coil::otos(42), "42");
    EXPECT_EQ(coil::otos(1.5), "1.5");
  }

  TEST(StringSprintf, FormatsAndCutsOverlongOutput)
  {
    EXPECT_EQ(coil::sprintf("%s=%d", "rate", 1000), "rate=1000");
    EXPECT_EQ(coil::sprintf("%s", ""), "");

    const std::string longText(5000, 'x');
    const std::string cut = coil::sprintf("%s", longText.c_str());
    EXPECT_EQ(cut, longText.substr(0, coil::sprintfMaxLength));
    EXPECT_EQ(cut.size(), 2046u);
    // The longest output that still passes whole, one side of the boundary that the 5000
    // characters above overstep.
    const std::string exact(2046, 'y');
    EXPECT_EQ(coil::sprintf("%s", exact.c_str()), exact);
  }

  TEST(StringEditing, InPlaceHelpers)
  {
    std::string s = " \tMiXed Case\t ";
    EXPECT_EQ(coil::normalize(s), "mixed case");
    EXPECT_EQ(s, "mixed case");
    EXPECT_EQ(coil::toUpper(s), "MIXED CASE");
    EXPECT_EQ(s, "MIXED CASE");
    EXPECT_EQ(coil::toLower(s), "mixed case");

    struct Erase
    {
      void (*erase)(std::string&);
      const char* expected;
    };
    const Erase erases[] = {
      {coil::eraseBlank, "abc"},
      {coil::eraseHeadBlank, "a b c \t"},
      {coil::eraseTailBlank, " \ta b c"},
      {coil::eraseBothEndsBlank, "a b c"},
    };
    for (const Erase& e : erases)
      {
        // Made anew for each helper, because the call edits it in place.
        std::string text = " \ta b c \t";
        e.erase(text);
        EXPECT_EQ(text, e.expected);
      }
    std::string blanks = " \t ";
    coil::eraseBothEndsBlank(blanks);
    EXPECT_EQ(blanks, "");

    std::string r = "%n.rtc and %n";
    EXPECT_EQ(coil::replaceString(r, "%n", "Cam0"), 2u);
    EXPECT_EQ(r, "Cam0.rtc and Cam0");
    std::string grow = "aa";
    // Inserted text is not searched again: each of the two original characters is replaced once,
    // giving four, where a rescan would never end.
    EXPECT_EQ(coil::replaceString(grow, "a", "aa"), 2u);
    EXPECT_EQ(grow, "aaaa");
    // An empty search text matches nowhere, so nothing is replaced and the count is zero.
    EXPECT_EQ(coil::replaceString(grow, "", "x"), 0u);
  }

  TEST(StringLists, FlattenUniqueAndIncludes)
  {
    EXPECT_EQ(coil::flatten({"a", "b", "c"}), "a, b, c");
    EXPECT_EQ(coil::flatten({}), "");
    EXPECT_EQ(coil::unique_sv({"b", "a", "b", "c", "a"}), vstring({"b", "a", "c"}));

    const vstring list = {"PERIODIC", "ExtTrig"};
    EXPECT_TRUE(coil::includes(list, "periodic"));
    EXPECT_FALSE(coil::includes(list, "periodic", false));
    EXPECT_TRUE(coil::includes(list, "ExtTrig", false));
    EXPECT_TRUE(coil::includes("corba, http ,file", "HTTP"));
    // Items are compared whole, so a mere prefix of "http" does not count.
    EXPECT_FALSE(coil::includes("corba, http", "htt"));
  }

  TEST(StringEscapes, EscapeAndUnescapeAreInverse)
  {
    const std::string plain = "tab\tnl\nff\fcr\rbs\\dq\"sq'";
    const std::string escaped = "tab\\tnl\\nff\\fcr\\rbs\\\\dq\\\"sq\\'";
    EXPECT_EQ(coil::escape(plain), escaped);
    EXPECT_EQ(coil::unescape(escaped), plain);
    // A backslash before a character that forms no known escape stays, and so does a lone one at
    // the end.
    EXPECT_EQ(coil::unescape("a\\.b\\x\\"), "a\\.b\\x\\");

    // A character is escaped when an odd number of backslashes stands directly before it. The dots
    // here have zero, one, two and three, hence false, true, false, true.
    EXPECT_FALSE(coil::isEscaped("a.b", 1));
    EXPECT_TRUE(coil::isEscaped("a\\.b", 2));
    EXPECT_FALSE(coil::isEscaped("a\\\\.b", 3));
    EXPECT_TRUE(coil::isEscaped("a\\\\\\.b", 4));
  }

  TEST(StringPaths, AbsolutePathsAndUrls)
  {
    EXPECT_TRUE(coil::isAbsolutePath("/usr/lib"));
    EXPECT_TRUE(coil::isAbsolutePath("C:\\dir"));
    EXPECT_TRUE(coil::isAbsolutePath("\\\\server\\share"));
    EXPECT_FALSE(coil::isAbsolutePath("relative/path"));
    EXPECT_FALSE(coil::isAbsolutePath(""));

    EXPECT_TRUE(coil::isURL("corbaloc://host:2809"));
    EXPECT_FALSE(coil::isURL("://host"));
    EXPECT_FALSE(coil::isURL("host:2809"));
  }

  TEST(StringArgv, CopiesEveryArgumentAndEndsWithNull)
  {
    const vstring args = {"prog", "-ORBInitRef", ""};
    // The caller owns the result: each argument is its own array and so is the pointer list, hence
    // the separate delete[] calls below.
    char** argv = coil::toArgv(args);
    for (std::size_t i = 0; i < args.size(); ++i)
      EXPECT_EQ(std::string(argv[i]), args[i]);
    EXPECT_EQ(argv[args.size()], nullptr);
    for (std::size_t i = 0; i < args.size(); ++i)
      delete[] argv[i];
    delete[] argv;
  }

  TEST(StringGetline, AcceptsEveryLineEnd)
  {
    // "\r\n" counts as one line end, so no empty line appears after "windows", and the last line
    // is delivered without any terminator.
    std::istringstream in("unix\nwindows\r\nmac\rlast");
    std::string line;
    vstring lines;
    while (coil::getlinePortable(in, line))
      lines.push_back(line);
    EXPECT_EQ(lines, vstring({"unix", "windows", "mac", "last"}));
  }
} // namespace
