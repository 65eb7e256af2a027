// tools::Result: what a caller may take from a success and from a failure.
#include "tools/Result.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
  enum class Fault
  {
    First,
    Second
  };

  TEST(Result, AFailureCarriesItsKindAndTextAndHasNoValue)
  {
    const auto result = tools::Result<int, Fault>::failure(Fault::Second, "port 'x' is gone");
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(Fault::Second, result.errorKind());
    EXPECT_EQ("port 'x' is gone", result.error());
    // The exception is caught by hand because its text is checked too: what() must contain the
    // failure's own message. FAIL() covers a value() that returns normally.
    try
      {
        (void)result.value();
        FAIL() << "value() of a failure returned";
      }
    catch (const std::logic_error& error)
      {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("port 'x' is gone"))
          << error.what();
      }
  }

  TEST(Result, ASuccessHasItsValueAndNoKind)
  {
    auto result = tools::Result<std::string, Fault>::success("frame");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ("frame", result.value());
    // On a non-const result, value() gives access to the stored string itself, so appending "s" to
    // "frame" is seen by the next call.
    result.value() += "s";
    EXPECT_EQ("frames", result.value());
    EXPECT_TRUE(result.error().empty());
    EXPECT_THROW((void)result.errorKind(), std::logic_error);
  }

  // With one template argument the kind is an InputError, and a failure made from text alone
  // reports Invalid.
  TEST(Result, AnInputFailureNeedsNoKind)
  {
    const auto result = tools::Result<int>::failure("'-x' is no option");
    EXPECT_EQ(tools::InputError::Invalid, result.errorKind());
    EXPECT_THROW((void)result.value(), std::logic_error);
  }
} // namespace
