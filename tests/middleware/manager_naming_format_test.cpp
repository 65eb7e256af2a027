// Expansion of naming formats into the names a component is registered under.
#include "detail/NameFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
  using RTC::detail::formatName;
  using RTC::detail::normalizeNameFormats;

  // Expands formats with formatName() from two fixed property sets, one for the component and one
  // for the manager, and tidies format lists with normalizeNameFormats(). The table tests compare
  // one input string with one expected string, so a new rule needs just another row. The two sets
  // disagree on manager.name on purpose, to show which one is used.
  coil::Properties component()
  {
    coil::Properties p;
    p.setProperty("instance_name", "TestComp3");
    p.setProperty("type_name", "TestComp");
    p.setProperty("implementation_id", "TestComp");
    p.setProperty("version", "1.0.0");
    p.setProperty("vendor", "test");
    p.setProperty("category", "cat");
    // The manager's values count, not a component's copy of them.
    p.setProperty("manager.name", "component-copy");
    return p;
  }

  // Source of the host name, manager name and process number; %M has to give mgr from here.
  coil::Properties manager()
  {
    coil::Properties p;
    p.setProperty("os.hostname", "host.example.com");
    p.setProperty("manager.name", "mgr");
    p.setProperty("manager.pid", "4242");
    return p;
  }

  struct FormatCase
  {
    const char* format;
    const char* expected;
  };

  // Found by googletest through the parameter type, so a failure shows the format text.
  void PrintTo(const FormatCase& c, std::ostream* os)
  {
    *os << '"' << c.format << '"';
  }

  class NamingFormatTest : public ::testing::TestWithParam<FormatCase>
  {
  protected:
    // Sets one variable and removes the other, so the results do not depend on the caller's
    // environment.
    void SetUp() override
    {
      ::setenv("NAMING_FORMAT_TEST_VAR", "env-value", 1);
      ::unsetenv("NAMING_FORMAT_TEST_UNSET");
    }
  };

  TEST_P(NamingFormatTest, Expands)
  {
    EXPECT_EQ(GetParam().expected, formatName(GetParam().format, component(), manager()))
      << "format " << GetParam().format;
  }

  // %N is the instance name without the implementation_id in front: TestComp3 less TestComp leaves
  // 3. An unknown code loses only its percent sign, an unset variable becomes empty, and an
  // unclosed reference stays as written.
  INSTANTIATE_TEST_SUITE_P(
    Codes, NamingFormatTest,
    ::testing::Values(FormatCase{"%h.host_cxt/%n.rtc", "host.example.com.host_cxt/TestComp3.rtc"},
                      FormatCase{"%t|%m|%v|%V|%c|%i", "TestComp|TestComp|1.0.0|test|cat|TestComp"},
                      FormatCase{"%N", "3"}, FormatCase{"%M-%p", "mgr-4242"},
                      FormatCase{"100%%", "100%"}, FormatCase{"%x%y", "xy"},
                      FormatCase{"trailing%", "trailing"},
                      FormatCase{"${NAMING_FORMAT_TEST_VAR}/$(NAMING_FORMAT_TEST_VAR)",
                                 "env-value/env-value"},
                      FormatCase{"a${NAMING_FORMAT_TEST_UNSET}b", "ab"},
                      FormatCase{"cost $5 ${unclosed", "cost $5 ${unclosed"},
                      FormatCase{"%n.rtc, %h.host_cxt/%n.rtc",
                                 "TestComp3.rtc, host.example.com.host_cxt/TestComp3.rtc"},
                      FormatCase{"", ""}));

  TEST(NamingFormatsList, IsTrimmedDeduplicatedAndJoinedWithCommaSpace)
  {
    // The first of two equal formats keeps its place, and empty entries vanish, so "a,,b, "
    // becomes "a, b".
    const struct
    {
      const char* formats;
      const char* expected;
    } cases[] = {
      {"%n.rtc", "%n.rtc"},
      {" %n.rtc ,%h.host_cxt/%n.rtc,%n.rtc", "%n.rtc, %h.host_cxt/%n.rtc"},
      {"a,,b, ", "a, b"},
      {"", ""},
    };
    for (const auto& c : cases)
      EXPECT_EQ(c.expected, normalizeNameFormats(c.formats)) << "formats \"" << c.formats << "\"";
  }

  TEST(NamingFormat, InstanceNumberKeepsNameWithoutImplementationPrefix)
  {
    coil::Properties renamed = component();
    // This name does not begin with TestComp, so there is nothing to strip and %N gives it whole.
    renamed.setProperty("instance_name", "custom");
    EXPECT_EQ("custom", formatName("%N", renamed, manager()));
  }
} // namespace
