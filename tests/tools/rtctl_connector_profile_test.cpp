/*
 * Checks how rtctl prepares a connection between two data ports. Port descriptions and parsed
 * key=value options go into buildConnectorProperties, which yields the ordered property list of
 * the connection or an error naming the port and the property at fault. Further tables cover the
 * parsing of one option, the reason found for a refused connection, and the default connection
 * name. outPort and inPort supply a compatible pair that the cases then alter.
 */
#include <gtest/gtest.h>

#include "rtctl/ConnectorProperties.h"

namespace
{

  using rtctl::buildConnectorProperties;
  using rtctl::PortDescription;
  using rtctl::PropertyList;

  const char* const timedLong = "IDL:RTC/TimedLong:1.0";

  // An OutPort that offers several subscription and dataflow types as comma-separated lists. The
  // order of the entries matters: a later test changes the dataflow type by its index.
  PortDescription outPort(const std::string& dataType = timedLong)
  {
    return {"sender0.out",
            {{"port.port_type", "DataOutPort"},
             {"dataport.data_type", dataType},
             {"dataport.subscription_type", "flush,new,periodic"},
             {"dataport.dataflow_type", "push,pull"},
             {"dataport.interface_type", "corba_cdr"}}};
  }

  // The counterpart of outPort. Its subscription type "Any" accepts whatever the OutPort offers,
  // so a bad subscription type is reported against sender0.out.
  PortDescription inPort(const std::string& dataType = timedLong)
  {
    return {"receiver0.in",
            {{"port.port_type", "DataInPort"},
             {"dataport.data_type", dataType},
             {"dataport.subscription_type", "Any"},
             {"dataport.dataflow_type", "push,pull"},
             {"dataport.interface_type", "corba_cdr"}}};
  }

  // The InPort is passed first here and the OutPort second: a connection may be given in either
  // direction.
  TEST(ConnectorProfile, UsesTheStandardDefaultsWithTheFirstPortsDataType)
  {
    const auto built = buildConnectorProperties(inPort(), outPort(), {});
    ASSERT_TRUE(built.ok()) << built.error();
    const PropertyList expected = {{"dataport.dataflow_type", "push"},
                                   {"dataport.interface_type", "corba_cdr"},
                                   {"dataport.subscription_type", "flush"},
                                   {"dataport.data_type", timedLong}};
    EXPECT_EQ(built.value(), expected);
  }

  // The comparison includes the order. "new" takes the third place, where the default "flush"
  // stood, although it was given as the second option. The buffer length and the push policy
  // replace nothing, so they follow the data type in the order given.
  TEST(ConnectorProfile, OptionsReplaceDefaultsInPlaceAndAppendTheRest)
  {
    const PropertyList options = {{"dataport.buffer.length", "16"},
                                  {"dataport.subscription_type", "new"},
                                  {"dataport.publisher.push_policy", "all"}};
    const auto built = buildConnectorProperties(outPort(), inPort(), options);
    ASSERT_TRUE(built.ok()) << built.error();
    const PropertyList expected = {
      {"dataport.dataflow_type", "push"},    {"dataport.interface_type", "corba_cdr"},
      {"dataport.subscription_type", "new"}, {"dataport.data_type", timedLong},
      {"dataport.buffer.length", "16"},      {"dataport.publisher.push_policy", "all"}};
    EXPECT_EQ(built.value(), expected);
  }

  // Two ports and the requested options that cannot go together, with the full error text. The
  // field what is a label for the test output and takes no part in the check.
  struct RefusalCase
  {
    const char* what;
    PortDescription first;
    PortDescription second;
    PropertyList options;
    const char* error;
  };

  void PrintTo(const RefusalCase& c, std::ostream* os)
  {
    *os << c.what;
  }

  class ConnectorRefusal : public ::testing::TestWithParam<RefusalCase>
  {
  };

  TEST_P(ConnectorRefusal, NamesThePortAndTheProperty)
  {
    const RefusalCase& c = GetParam();
    const auto built = buildConnectorProperties(c.first, c.second, c.options);
    ASSERT_FALSE(built.ok()) << c.what;
    EXPECT_EQ(built.error(), c.error) << c.what;
  }

  // The first port's data type is the one required, so a mismatch is reported against the second
  // port, and "TimedLong" is not taken for the full "IDL:RTC/TimedLong:1.0". A value that the
  // first port does not offer is reported against that port. A pair of equal direction or a port
  // that is not a data port gets a message of its own.
  INSTANTIATE_TEST_SUITE_P(
    Ports, ConnectorRefusal,
    ::testing::Values(
      RefusalCase{"data types differ",
                  outPort(),
                  inPort("TimedLong"),
                  {},
                  "incompatible ports: receiver0.in does not support dataport.data_type "
                  "'IDL:RTC/TimedLong:1.0' (it offers 'TimedLong')"},
      RefusalCase{"unknown subscription type",
                  outPort(),
                  inPort(),
                  {{"dataport.subscription_type", "often"}},
                  "incompatible ports: sender0.out does not support dataport.subscription_type "
                  "'often' (it offers 'flush,new,periodic')"},
      RefusalCase{"interface type neither offers",
                  outPort(),
                  inPort(),
                  {{"dataport.interface_type", "shared_memory"}},
                  "incompatible ports: sender0.out does not support dataport.interface_type "
                  "'shared_memory' (it offers 'corba_cdr')"},
      RefusalCase{"pull from a port that only pushes",
                  outPort(),
                  {"receiver0.in",
                   {{"port.port_type", "DataInPort"},
                    {"dataport.data_type", timedLong},
                    {"dataport.dataflow_type", "push"}}},
                  {{"dataport.dataflow_type", "pull"}},
                  "incompatible ports: receiver0.in does not support dataport.dataflow_type "
                  "'pull' (it offers 'push')"},
      RefusalCase{"two InPorts",
                  inPort(),
                  inPort(),
                  {},
                  "cannot connect two DataInPorts (receiver0.in, receiver0.in)"},
      RefusalCase{"a service port",
                  outPort(),
                  {"server0.svc", {{"port.port_type", "CorbaPort"}}},
                  {},
                  "server0.svc is not a data port (port.port_type 'CorbaPort')"}));

  struct RefusedConnection
  {
    PropertyList properties;
    const char* reason; // empty: none rtctl can know
  };

  void PrintTo(const RefusedConnection& c, std::ostream* os)
  {
    for (const auto& entry : c.properties)
      *os << entry.first << "=" << entry.second << " ";
  }

  class ConnectRefusal : public ::testing::TestWithParam<RefusedConnection>
  {
  };

  // Works from the connection's properties alone, without the ports. An empty reason means that
  // the properties explain nothing.
  TEST_P(ConnectRefusal, GivesTheReasonTheToolCanKnow)
  {
    EXPECT_EQ(GetParam().reason, rtctl::knownConnectRefusal(GetParam().properties));
  }

  // The limit itself is allowed: 4096 gives no reason, 4097 does. "1e6" is read as a number but
  // quoted as it was written. Text that is no number gives no reason, nor does a key without the
  // "dataport." prefix.
  INSTANTIATE_TEST_SUITE_P(
    BufferLengths, ConnectRefusal,
    ::testing::Values(
      RefusedConnection{{{"dataport.dataflow_type", "push"}, {"dataport.buffer.length", "5000"}},
                        "dataport.buffer.length 5000 is above 4096, the longest buffer a "
                        "connection may ask for"},
      RefusedConnection{{{"dataport.inport.buffer.length", "4097"}},
                        "dataport.inport.buffer.length 4097 is above 4096, the longest buffer a "
                        "connection may ask for"},
      RefusedConnection{{{"dataport.outport.buffer.length", "1e6"}},
                        "dataport.outport.buffer.length 1e6 is above 4096, the longest buffer a "
                        "connection may ask for"},
      RefusedConnection{{{"dataport.buffer.length", "4096"}}, ""},
      RefusedConnection{{{"dataport.buffer.length", "many"}}, ""},
      RefusedConnection{{{"buffer.length", "5000"}}, ""}));

  TEST(ConnectorProfile, MatchesOfferedValuesIgnoringCaseAndBlanks)
  {
    PortDescription sender = outPort();
    // Entry 3 of outPort is dataport.dataflow_type. "PULL" must match the second item of "Push,
    // Pull" despite its case and the blank after the comma.
    sender.properties[3].second = "Push, Pull";
    const auto built =
      buildConnectorProperties(sender, inPort(), {{"dataport.dataflow_type", "PULL"}});
    EXPECT_TRUE(built.ok()) << built.error();
  }

  // An option as typed, with the key and value it must give. A null key marks a row that must be
  // refused, and its value is then not looked at.
  struct OptionCase
  {
    const char* text;
    const char* key; // nullptr: refused
    const char* value;
  };

  void PrintTo(const OptionCase& c, std::ostream* os)
  {
    *os << '"' << c.text << '"';
  }

  class ConnectorOption : public ::testing::TestWithParam<OptionCase>
  {
  };

  TEST_P(ConnectorOption, GetsTheDataportPrefixWhenMissing)
  {
    const OptionCase& c = GetParam();
    const auto parsed = rtctl::parseConnectorOption(c.text);
    if (!c.key)
      {
        EXPECT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error(),
                  std::string("connector option '") + c.text + "' is not of the form key=value");
        // A refusal has no key or value to compare, so the checks below are for accepted rows.
        return;
      }
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().first, c.key);
    EXPECT_EQ(parsed.value().second, c.value);
  }

  // The text is split at the first '=', so "publisher.push_rate=2.5=x" keeps "2.5=x" as its value.
  // An empty value is allowed, an empty key is not. A key that already begins with "dataport."
  // does not get the prefix twice.
  INSTANTIATE_TEST_SUITE_P(
    Options, ConnectorOption,
    ::testing::Values(
      OptionCase{"buffer.length=8", "dataport.buffer.length", "8"},
      OptionCase{"dataport.inport.buffer.length=4", "dataport.inport.buffer.length", "4"},
      OptionCase{"publisher.push_rate=2.5=x", "dataport.publisher.push_rate", "2.5=x"},
      OptionCase{"key=", "dataport.key", ""}, OptionCase{"=value", nullptr, nullptr},
      OptionCase{"novalue", nullptr, nullptr}));

  // The short name is what follows the dot in "sender0.out"; a name without a dot is used whole.
  TEST(ConnectorProfile, DefaultNameJoinsTheShortPortNames)
  {
    EXPECT_EQ(rtctl::defaultConnectionName("sender0.out", "receiver0.in"), "out_in");
    EXPECT_EQ(rtctl::defaultConnectionName("out", "in"), "out_in");
  }

} // namespace
