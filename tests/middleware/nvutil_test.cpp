// Name-value list helpers: conversions, lookups and string appends.
#include <rtm/NVUtil.h>

#include "support/TestOrb.h"

#include <coil/Properties.h>
#include <gtest/gtest.h>

#include <string>

namespace
{

  // omniORB copies Any values only after its ORB is initialised.
  class OrbEnvironment : public ::testing::Environment
  {
  public:
    // Google Test calls this once before the first test, so the ORB exists before a test copies a
    // list entry.
    void SetUp() override { testOrb(); }
  };
  ::testing::Environment* const g_orb = ::testing::AddGlobalTestEnvironment(new OrbEnvironment);

  // Keeps the order of the entries, which the tests on indexes and on the dump text rely on.
  SDOPackage::NVList listOf(std::initializer_list<SDOPackage::NameValue> entries)
  {
    SDOPackage::NVList nv;
    // Indexing does not extend a CORBA sequence, so the length has to be set before the entries
    // are assigned.
    nv.length(static_cast<CORBA::ULong>(entries.size()));
    CORBA::ULong i = 0;
    for (const SDOPackage::NameValue& entry : entries)
      nv[i++] = entry;
    return nv;
  }

  TEST(NVUtilProperties, LeavesRoundTripThroughAList)
  {
    coil::Properties prop;
    prop.setProperty("exec_cxt.periodic.rate", "1000");
    prop.setProperty("naming.names", "comp0.rtc");
    // A value that exists only as a default has to be copied like one that was set, which makes
    // three leaves in all.
    prop.setDefault("conf.default.message", "hello, world");
    // The list starts with a foreign entry to show that the copy replaces the contents instead of
    // adding to them.
    SDOPackage::NVList nv = listOf({NVUtil::newNV("stale", "gone")});

    NVUtil::copyFromProperties(nv, prop);
    EXPECT_EQ(NVUtil::find_index(nv, "stale"), -1);
    ASSERT_EQ(nv.length(), 3u);
    EXPECT_EQ(NVUtil::toString(nv, "exec_cxt.periodic.rate"), "1000");
    EXPECT_EQ(NVUtil::toString(nv, "conf.default.message"), "hello, world");

    const coil::Properties back = NVUtil::toProperties(nv);
    // The dotted keys are rebuilt into the same tree: equal name lists rule out lost and added
    // leaves, and the loop then compares the values.
    EXPECT_EQ(back.propertyNames(), prop.propertyNames());
    for (const std::string& key : prop.propertyNames())
      {
        EXPECT_EQ(back.getProperty(key), prop.getProperty(key)) << key;
      }
  }

  // Copying into properties merges, unlike the copy into a list: "kept" stays, "kind" is added,
  // and the double and the boolean are skipped without being turned into text.
  TEST(NVUtilProperties, NonStringEntriesAreNotCopied)
  {
    const SDOPackage::NVList nv =
      listOf({NVUtil::newNV("rate", CORBA::Double(2.5)), NVUtil::newNV("kind", "periodic"),
              NVUtil::newNVBool("on", true)});
    coil::Properties prop("root");
    prop.setProperty("kept", "yes");
    NVUtil::copyToProperties(prop, nv);
    EXPECT_EQ(prop.propertyNames(), (std::vector<std::string>{"kept", "kind"}));
    EXPECT_EQ(prop.getProperty("kind"), "periodic");
  }

  TEST(NVUtilLookup, FindsTheFirstEntryOfAName)
  {
    const SDOPackage::NVList nv =
      listOf({NVUtil::newNV("a", "first"), NVUtil::newNV("b", CORBA::Long(7)),
              NVUtil::newNV("a", "second")});
    // Both entries named "a" match, and the lower index wins.
    EXPECT_EQ(NVUtil::find_index(nv, "a"), 0);
    EXPECT_EQ(NVUtil::find_index(nv, "b"), 1);
    // Names are compared with their case.
    EXPECT_EQ(NVUtil::find_index(nv, "A"), -1);
    CORBA::Long value = 0;
    EXPECT_TRUE(NVUtil::find(nv, "b") >>= value);
    EXPECT_EQ(value, 7);
    // The exception is a plain std::string, not a std::exception, so a handler for the latter
    // would miss it. The try block also lets the text be compared.
    try
      {
        NVUtil::find(nv, "missing");
        ADD_FAILURE() << "no exception";
      }
    catch (const std::string& error)
      {
        EXPECT_EQ(error, "Not found");
      }
  }

  // toString answers "" for an empty string, for a number and for a missing entry alike; isString
  // is what tells these apart.
  TEST(NVUtilLookup, StringQueriesTellStringsFromOtherValues)
  {
    const SDOPackage::NVList nv =
      listOf({NVUtil::newNV("s", "text"), NVUtil::newNV("n", CORBA::Short(3)),
              NVUtil::newNV("empty", "")});
    const struct
    {
      const char* name;
      bool isString;
      const char* text;
    } cases[] = {
      {"s", true, "text"},
      {"n", false, ""},
      {"empty", true, ""},
      {"absent", false, ""},
    };
    for (const auto& c : cases)
      {
        EXPECT_EQ(NVUtil::isString(nv, c.name), c.isString) << c.name;
        EXPECT_EQ(NVUtil::toString(nv, c.name), c.text) << c.name;
        // For "n" and "absent" the text asked for is "", the same as toString returns, and the
        // answer must still be false: the type is checked, not just the text.
        EXPECT_EQ(NVUtil::isStringValue(nv, c.name, c.text), c.isString) << c.name;
      }
    EXPECT_FALSE(NVUtil::isStringValue(nv, "s", "other"));
  }

  TEST(NVUtilAppend, AppendsStringPartsOnlyOnce)
  {
    // Parts are compared whole and without surrounding blanks: " b" is found in "a, b ,c", which
    // then stays as written, while "a" is not found in "ab" and is appended. An entry that exists
    // but is empty still gets the comma, so "" and "a" give ",a".
    const struct
    {
      const char* initial; // nullptr: entry absent
      const char* added;
      const char* result;
    } cases[] = {
      {nullptr, "a", "a"},          {"a", "b", "a,b"},   {"a,b", "b", "a,b"},
      {"a, b ,c", " b", "a, b ,c"}, {"ab", "a", "ab,a"}, {"", "a", ",a"},
    };
    for (const auto& c : cases)
      {
        SDOPackage::NVList nv = listOf({NVUtil::newNV("other", "x")});
        // With a null initial value the list keeps its single entry, and the append has to create
        // "ports".
        if (c.initial)
          nv = listOf({NVUtil::newNV("other", "x"), NVUtil::newNV("ports", c.initial)});
        EXPECT_TRUE(NVUtil::appendStringValue(nv, "ports", c.added));
        EXPECT_EQ(NVUtil::toString(nv, "ports"), c.result)
          << (c.initial ? c.initial : "(absent)") << " + " << c.added;
        // Two entries in every case: a missing entry is created once, and an existing one is
        // changed in place.
        EXPECT_EQ(nv.length(), 2u);
      }
  }

  TEST(NVUtilAppend, NonStringEntryIsLeftAlone)
  {
    SDOPackage::NVList nv = listOf({NVUtil::newNV("n", CORBA::Long(1))});
    // The result is true although nothing is appended, so it does not tell a caller that the text
    // is now in the list.
    EXPECT_TRUE(NVUtil::appendStringValue(nv, "n", "x"));
    CORBA::Long value = 0;
    // The entry can still be extracted as a Long, so it was not replaced by a string.
    EXPECT_TRUE(nv[0].value >>= value);
    EXPECT_EQ(nv.length(), 1u);
  }

  // Here a name that occurs in both lists is not merged. "a" ends up twice, and a lookup by name
  // still finds the older value "1".
  TEST(NVUtilAppend, AppendCopiesAllEntriesAfterTheExistingOnes)
  {
    SDOPackage::NVList dest = listOf({NVUtil::newNV("a", "1")});
    const SDOPackage::NVList src = listOf({NVUtil::newNV("b", "2"), NVUtil::newNV("a", "3")});
    NVUtil::append(dest, src);
    EXPECT_EQ(NVUtil::toString(dest), "a: 1\nb: 2\na: 3\n");
  }

  // Char, boolean and octet may share one C++ type in the CORBA mapping, so an Any needs to be
  // told which is meant. This is why they have constructors of their own and are extracted through
  // the to_ helpers.
  TEST(NVUtilValues, TypedConstructorsAndDumpText)
  {
    const SDOPackage::NVList nv = listOf({NVUtil::newNVChar("c", 'x'), NVUtil::newNVBool("b", true),
                                          NVUtil::newNVOctet("o", 0xfe), NVUtil::newNVAny("s", [] {
                                            // The Any is filled inside a lambda because inserting
                                            // a value is a statement and the list needs an
                                            // expression.
                                            CORBA::Any any;
                                            any <<= "in any";
                                            return any;
                                          }())});
    // The start values differ from the expected ones, so an extraction that stores nothing is
    // noticed.
    CORBA::Char c = 0;
    CORBA::Boolean b = false;
    CORBA::Octet o = 0;
    EXPECT_TRUE(nv[0].value >>= CORBA::Any::to_char(c));
    EXPECT_TRUE(nv[1].value >>= CORBA::Any::to_boolean(b));
    EXPECT_TRUE(nv[2].value >>= CORBA::Any::to_octet(o));
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(b);
    EXPECT_EQ(o, 0xfe);
    // The string inside the Any is shown like a directly stored one; the other three types get the
    // fixed text instead of their value.
    EXPECT_EQ(NVUtil::toString(nv), "c: not a string value\nb: not a string value\n"
                                    "o: not a string value\ns: in any\n");
    ::testing::internal::CaptureStdout();
    NVUtil::dump(nv);
    // Fetching the text also ends the capture, so it is done once, after the dump.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), NVUtil::toString(nv));
  }

} // namespace
