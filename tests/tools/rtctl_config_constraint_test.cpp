/*
 * Checks which values constraintRefusal admits for a configuration constraint: an empty answer
 * means admitted, and a refusal repeats the constraint.
 */
#include <gtest/gtest.h>

#include "rtctl/ConfigConstraint.h"

namespace
{

  struct ConstraintCase
  {
    const char* constraint;
    const char* value;
    bool admitted;
  };

  // The quotes keep an empty value visible in the output.
  void PrintTo(const ConstraintCase& c, std::ostream* os)
  {
    *os << c.constraint << " / '" << c.value << "'";
  }

  class ConfigConstraint : public ::testing::TestWithParam<ConstraintCase>
  {
  };

  TEST_P(ConfigConstraint, AdmitsOnlyTheListedValues)
  {
    const ConstraintCase& c = GetParam();
    const std::string refusal = rtctl::constraintRefusal(c.constraint, c.value);
    if (c.admitted)
      EXPECT_EQ("", refusal);
    else
      EXPECT_EQ("not one of " + std::string(c.constraint), refusal);
  }

  // Case and the blanks around list entries are ignored, but an entry must match whole: "o" is not
  // "off". Patterns are read as wildcards, not as regular expressions: [0-9] stands for one
  // required digit and * for any text, so "640x480" matches and "x480" does not.
  INSTANTIATE_TEST_SUITE_P(
    Forms, ConfigConstraint,
    ::testing::Values(
      ConstraintCase{"(off,on)", "on", true}, ConstraintCase{"(off,on)", "ON", true},
      ConstraintCase{"( off , on )", "off", true}, ConstraintCase{"(off,on)", "banana", false},
      ConstraintCase{"(off,on)", "", false}, ConstraintCase{"(off,on)", "o", false},
      ConstraintCase{"(off,[0-9]*x[0-9]*)", "640x480", true},
      ConstraintCase{"(off,[0-9]*x[0-9]*)", "640X480", true},
      ConstraintCase{"(off,[0-9]*x[0-9]*)", "banana", false},
      ConstraintCase{"(off,[0-9]*x[0-9]*)", "x480", false},
      // Forms not checked here (ranges, none) admit everything.
      ConstraintCase{"0<=x<=100", "1000", true}, ConstraintCase{"", "anything", true},
      ConstraintCase{"(off,on", "banana", true}));

} // namespace
