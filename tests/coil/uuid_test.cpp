/*
 * Generates 64 ids from one generator and checks that each is well-formed version 4 text and that
 * none repeats.
 */
#include <coil/UUID.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace
{
  // "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx": lower-case hex, version 4,
  // variant y in 8, 9, a, b.
  bool isVersionFourText(const std::string& text)
  {
    const std::string hex = "0123456789abcdef";
    if (text.size() != 36)
      return false;
    for (std::size_t i = 0; i < text.size(); ++i)
      {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Works both ways: a dash is required at the four group borders and refused everywhere
        // else.
        if (dash != (text[i] == '-'))
          return false;
        if (!dash && hex.find(text[i]) == std::string::npos)
          return false;
      }
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
  }

  TEST(UUIDGenerator, GivesDistinctVersionFourIds)
  {
    coil::UUID_Generator generator;
    generator.init();
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
      {
        // The unique_ptr takes over the returned object and deletes it after each round.
        std::unique_ptr<coil::UUID> uuid(generator.generateUUID(2, 0x01));
        const std::string text = uuid->to_string();
        EXPECT_TRUE(isVersionFourText(text)) << text;
        // insert() reports false in second when the text is already in the set.
        EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
      }
  }
} // namespace
