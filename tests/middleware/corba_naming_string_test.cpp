// The string form of naming-service names: toString and toName are exact
// inverses, whatever the ids and kinds contain.
#include <rtm/CorbaNaming.h>

#include "support/TestOrb.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
  // One pair for each name component, the id first and the kind second, in a form that gtest can
  // compare and print.
  typedef std::vector<std::pair<std::string, std::string>> Components;

  // The length is set before any element is assigned, and assigning a const char* makes the name
  // store its own copy, so the result does not depend on the argument's lifetime.
  CosNaming::Name makeName(const Components& components)
  {
    CosNaming::Name name;
    name.length(static_cast<CORBA::ULong>(components.size()));
    for (CORBA::ULong i = 0; i < name.length(); ++i)
      {
        name[i].id = components[i].first.c_str();
        name[i].kind = components[i].second.c_str();
      }
    return name;
  }

  Components components(const CosNaming::Name& name)
  {
    Components result;
    for (CORBA::ULong i = 0; i < name.length(); ++i)
      result.emplace_back(std::string(name[i].id), std::string(name[i].kind));
    return result;
  }

  struct RoundTripCase
  {
    const char* what;
    Components name;
    // The expected text in naming syntax; in the C++ literals each backslash is doubled, so
    // "a\\/b.rtc" stands for a\/b.rtc.
    const char* text;
  };

  TEST(CorbaNamingString, ToStringAndToNameAreInverse)
  {
    RTC::CorbaNaming naming(testOrb());
    // A dot, slash or backslash within an id or kind gets a backslash before it, and a bare dot
    // parts id from kind. An empty kind drops that dot, as in "plain", but when both are empty a
    // lone "." remains so that the component does not vanish.
    const RoundTripCase cases[] = {
      {"plain", {{"h", "host_cxt"}, {"c0", "rtc"}}, "h.host_cxt/c0.rtc"},
      {"dotted host",
       {{"host.example.com", "host_cxt"}, {"TestComp0", "rtc"}},
       "host\\.example\\.com.host_cxt/TestComp0.rtc"},
      {"slash in id", {{"a/b", "rtc"}}, "a\\/b.rtc"},
      {"backslash in id", {{"a\\b", "rtc"}}, "a\\\\b.rtc"},
      {"dot and slash in kind", {{"x", "k.i/nd"}}, "x.k\\.i\\/nd"},
      {"backslash at the end of an id", {{"x\\", "k"}}, "x\\\\.k"},
      {"empty kind", {{"plain", ""}}, "plain"},
      {"dotted id, empty kind", {{"a.b", ""}}, "a\\.b"},
      {"empty id", {{"", "rtc"}}, ".rtc"},
      {"empty id and kind", {{"", ""}}, "."},
      {"deep", {{"a", "ctx"}, {"b", ""}, {"c", "ctx"}, {"d", "rtc"}}, "a.ctx/b/c.ctx/d.rtc"},
    };
    for (const RoundTripCase& c : cases)
      {
        CORBA::String_var text = naming.toString(makeName(c.name));
        EXPECT_STREQ(c.text, text.in()) << c.what;
        // Parsing the produced text, not the expected one, closes the round trip.
        EXPECT_EQ(c.name, components(naming.toName(text))) << c.what;
      }
  }

  TEST(CorbaNamingString, ToNameIgnoresEmptyPartsAndSplitsAtTheLastUnescapedDot)
  {
    RTC::CorbaNaming naming(testOrb());
    // These texts are not what toString would produce, so they are checked in one direction only.
    // In "a.b.c" the last bare dot splits, giving id "a.b" and kind "c"; in "a.b\\.c" the last dot
    // is escaped, so the first one splits.
    const struct
    {
      const char* text;
      Components name;
    } cases[] = {
      {"/a.ctx//b.rtc/", {{"a", "ctx"}, {"b", "rtc"}}},
      {"a.b.c", {{"a.b", "c"}}},
      {"a.b\\.c", {{"a", "b.c"}}},
      {"a.", {{"a", ""}}},
    };
    for (const auto& c : cases)
      EXPECT_EQ(c.name, components(naming.toName(c.text))) << c.text;
  }

  TEST(CorbaNamingString, EmptyNamesAreInvalid)
  {
    RTC::CorbaNaming naming(testOrb());
    EXPECT_THROW(naming.toName(""), RTC::CorbaNaming::InvalidName);
    EXPECT_THROW(naming.toName(nullptr), RTC::CorbaNaming::InvalidName);
    EXPECT_THROW(naming.toName("///"), RTC::CorbaNaming::InvalidName);
    EXPECT_THROW(CORBA::String_var(naming.toString(CosNaming::Name())),
                 RTC::CorbaNaming::InvalidName);
  }

  TEST(CorbaNamingString, SubNameSlices)
  {
    RTC::CorbaNaming naming(testOrb());
    CosNaming::Name name = makeName({{"a", ""}, {"b", ""}, {"c", ""}});
    // The second index is inclusive and, when left out, means the end of the name: 0 to 1 gives a
    // and b, 2 to 2 gives c alone, and an end before the start gives an empty name.
    EXPECT_EQ((Components{{"b", ""}, {"c", ""}}), components(naming.subName(name, 1)));
    EXPECT_EQ((Components{{"a", ""}, {"b", ""}}), components(naming.subName(name, 0, 1)));
    EXPECT_EQ((Components{{"c", ""}}), components(naming.subName(name, 2, 2)));
    EXPECT_TRUE(components(naming.subName(name, 2, 1)).empty());
  }
} // namespace
