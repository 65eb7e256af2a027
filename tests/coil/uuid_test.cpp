#include <coil/UUID.h>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

namespace
{
  TEST(UUIDGenerator, GivesDistinctVersionFourIds)
  {
    const std::regex format(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    coil::UUID_Generator generator;
    generator.init();
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
      {
        std::unique_ptr<coil::UUID> uuid(generator.generateUUID(2, 0x01));
        const std::string text = uuid->to_string();
        EXPECT_TRUE(std::regex_match(text, format)) << text;
        EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
      }
  }
} // namespace
