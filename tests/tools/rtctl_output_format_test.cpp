/*
 * Checks the text that rtctl prints for listings, configuration sets and components. The values
 * are filled in by hand and passed to the formatting functions, so no name server or component has
 * to run. Expected texts are compared whole, which makes column widths, indentation and line ends
 * part of what is tested: a change to the layout has to be made here too. The configuration
 * listing and the component report share one sample configuration.
 */
#include <gtest/gtest.h>

#include "rtctl/Format.h"

namespace
{

  using rtctl::EntryType;
  using rtctl::ListingEntry;

  struct ListingCase
  {
    ListingEntry entry;
    const char* shortLine;
    const char* longLine;
  };

  // GoogleTest finds this overload through the type of its argument, so it must stay in the
  // namespace of ListingCase; failures then show the short line instead of raw bytes.
  void PrintTo(const ListingCase& c, std::ostream* os)
  {
    *os << c.shortLine;
  }

  class ListingLine : public ::testing::TestWithParam<ListingCase>
  {
  };

  TEST_P(ListingLine, MarksContextsAndZombies)
  {
    const ListingCase& c = GetParam();
    EXPECT_EQ(rtctl::formatListingEntry(c.entry, false), c.shortLine);
    EXPECT_EQ(rtctl::formatListingEntry(c.entry, true), c.longLine);
  }

  // The long form pads the state to 10 characters: "Inactive" plus two spaces, "-" plus nine. A
  // zombie gets its star and a context its slash in both forms, while a component that does not
  // answer is told apart only in the long one.
  INSTANTIATE_TEST_SUITE_P(
    Entries, ListingLine,
    ::testing::Values(
      ListingCase{{"h.host_cxt", EntryType::Context, ""}, "h.host_cxt/", "-         h.host_cxt/"},
      ListingCase{{"c0.rtc", EntryType::Component, "Inactive"}, "c0.rtc", "Inactive  c0.rtc"},
      ListingCase{{"c1.rtc", EntryType::Zombie, ""}, "*c1.rtc", "Zombie    *c1.rtc"},
      ListingCase{{"c2.rtc", EntryType::NotAnswering, ""}, "c2.rtc", "NoAnswer  c2.rtc"},
      ListingCase{{"m.mgr", EntryType::Manager, ""}, "m.mgr", "Manager   m.mgr"},
      ListingCase{{"x.y", EntryType::Other, ""}, "x.y", "-         x.y"}));

  TEST(HiddenConfigurationSets, AreThoseNamedWithDoubleUnderscoresOnBothEnds)
  {
    EXPECT_TRUE(rtctl::isHiddenSetName("__widget__"));
    // The two underscores at the start and the two at the end may not overlap, so four characters
    // make the shortest hidden name.
    EXPECT_TRUE(rtctl::isHiddenSetName("____"));
    EXPECT_FALSE(rtctl::isHiddenSetName("__"));
    EXPECT_FALSE(rtctl::isHiddenSetName("___"));
    EXPECT_FALSE(rtctl::isHiddenSetName("__widget"));
    EXPECT_FALSE(rtctl::isHiddenSetName("_mode_"));
    EXPECT_FALSE(rtctl::isHiddenSetName("default"));
  }

  rtctl::ConfigurationInfo twoSets()
  {
    return {{{"default", {{"message", "hello"}, {"fail_execute", "0"}}},
             {"__widget__", {{"message", "text"}}}},
            "default"};
  }

  TEST(ConfigurationListing, MarksTheActiveSetAndHidesHiddenOnesUnlessAsked)
  {
    // The first column holds the star of the active set or a space. Values start two spaces after
    // the longest parameter name of their own set, so message is padded to 12 characters beside
    // fail_execute but not in __widget__.
    EXPECT_EQ(rtctl::formatConfiguration(twoSets(), false), "*default\n"
                                                            "   message       hello\n"
                                                            "   fail_execute  0\n");
    rtctl::ConfigurationInfo noneActive = twoSets();
    noneActive.activeSet.clear();
    EXPECT_EQ(rtctl::formatConfiguration(noneActive, true), " default\n"
                                                            "   message       hello\n"
                                                            "   fail_execute  0\n"
                                                            " __widget__\n"
                                                            "   message  text\n");
  }

  TEST(ComponentReport, ShowsProfileContextsPortsAndConfiguration)
  {
    rtctl::ComponentInfo component;
    component.name = "TestComp0.rtc";
    component.instanceName = "TestComp0";
    component.typeName = "TestComp";
    component.description = "test component";
    component.version = "1.0.0";
    component.vendor = "test";
    component.category = "test";
    rtctl::ContextInfo owned;
    owned.handle = 0;
    owned.kind = "PERIODIC";
    owned.rate = 1000;
    owned.running = true;
    owned.state = "Active";
    owned.owner = "TestComp0";
    rtctl::ContextInfo gone;
    gone.index = 1;
    gone.owned = false;
    gone.handle = 1000;
    // With a problem set, the line gives this text in place of kind, rate, state and owner.
    gone.problem = "cannot reach execution context 1 of /x: TRANSIENT";
    component.contexts = {owned, gone};
    // The report drops "TestComp0." from the port's own name but keeps peer names in full. The
    // connections differ in what their brackets show: push gives its subscription type, pull
    // leaves out its "flush", and empty values become "-".
    component.ports = {{"TestComp0.out",
                        {{"port.port_type", "DataOutPort"},
                         {"dataport.data_type", "IDL:RTC/TimedLong:1.0"},
                         {"dataport.subscription_type", "flush,new,periodic"},
                         {"dataport.dataflow_type", "push,pull"},
                         {"dataport.interface_type", "corba_cdr"}},
                        {{"c-1", "out_in", {"Recv0.in"}, "push", "corba_cdr", "new"},
                         {"c-2", "out_in", {"Recv0.in"}, "pull", "corba_cdr", "flush"},
                         {"c-3", "other", {"Peer0.in"}, "", "", ""}}}};
    component.configuration = twoSets();

    EXPECT_EQ(
      rtctl::formatComponent(component, false),
      "TestComp0.rtc\n"
      "  Instance name  TestComp0\n"
      "  Type name      TestComp\n"
      "  Description    test component\n"
      "  Version        1.0.0\n"
      "  Vendor         test\n"
      "  Category       test\n"
      "  Execution contexts:\n"
      "    0  owned  handle 0  PERIODIC  rate 1000  running  Active  owner TestComp0\n"
      "    1  participating  handle 1000  cannot reach execution context 1 of /x: TRANSIENT\n"
      "  Ports:\n"
      "    out  DataOutPort\n"
      "      Data type           IDL:RTC/TimedLong:1.0\n"
      "      Interface types     corba_cdr\n"
      "      Dataflow types      push,pull\n"
      "      Subscription types  flush,new,periodic\n"
      "      Connections:\n"
      "        c-1  out_in  -> Recv0.in  (push, corba_cdr, new)\n"
      "        c-2  out_in  -> Recv0.in  (pull, corba_cdr)\n"
      "        c-3  other  -> Peer0.in  (-, -, -)\n"
      "  Configuration sets:\n"
      "    *default\n"
      "       message       hello\n"
      "       fail_execute  0\n");
  }

} // namespace
