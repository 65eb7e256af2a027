// What a data port announces about itself: name, references and the
// profile properties in the order tools read them.
#include "port_test_fixture.h"

#include <rtm/CorbaPort.h>
#include <rtm/PortAdmin.h>

using namespace port_test;

namespace
{
  class PortProfile : public TimedLongPorts
  {
  };

  // Keys and string values of the profile properties, in order;
  // "dataport.data_value" (an Any of the data type) appears as "<value>".
  StringEntries propertiesOf(RTC::PortBase& port)
  {
    RTC::PortProfile_var profile = port.get_port_profile();
    StringEntries entries;
    for (CORBA::ULong i = 0; i < profile->properties.length(); ++i)
      {
        const char* text = nullptr;
        // The extraction succeeds only if the Any holds a string. The text still belongs to the
        // Any, so it is copied into value before the profile is released.
        std::string value = (profile->properties[i].value >>= text) ? text : "<value>";
        entries.emplace_back(static_cast<const char*>(profile->properties[i].name), value);
      }
    return entries;
  }

  TEST_F(PortProfile, PropertiesAreAnnouncedInOrder)
  {
    coil::Properties config;
    config.setProperty("buffer.length", "4");
    // init() comes before the profile is read: the configured key is itself announced, after the
    // built-in entries and ahead of the dataflow and interface types.
    in->init(config);
    out->init(config);

    // Comparing whole vectors checks the order and also catches an extra or missing entry.
    EXPECT_EQ((StringEntries{{"port.port_type", "DataInPort"},
                             {"dataport.data_type", "IDL:RTC/TimedLong:1.0"},
                             {"dataport.subscription_type", "Any"},
                             {"buffer.length", "4"},
                             {"dataport.dataflow_type", "push,pull"},
                             {"dataport.interface_type", "corba_cdr"}}),
              propertiesOf(*in));
    EXPECT_EQ((StringEntries{{"port.port_type", "DataOutPort"},
                             {"dataport.data_type", "IDL:RTC/TimedLong:1.0"},
                             {"dataport.subscription_type", "flush,new,periodic"},
                             {"dataport.data_value", "<value>"},
                             {"buffer.length", "4"},
                             {"dataport.dataflow_type", "push,pull"},
                             {"dataport.interface_type", "corba_cdr"}}),
              propertiesOf(*out));
  }

  // An InPort pushes through its providers and pulls through its
  // consumers; narrowing either list away takes that flow off the profile
  // and refuses its connections.
  TEST_F(PortProfile, InterfaceTypesCanBeNarrowedAway)
  {
    // Each case holds the key to narrow, the entries that should remain at the end of the profile,
    // and the flow that must then be refused.
    struct Case
    {
      const char* key;
      StringEntries advertised;
      const char* refusedFlow;
    };
    const Case cases[] = {
      {"provider_types",
       {{"dataport.dataflow_type", "pull"}, {"dataport.interface_type", "corba_cdr"}},
       "push"},
      {"consumer_types",
       {{"dataport.dataflow_type", "push"}, {"dataport.interface_type", "corba_cdr"}},
       "pull"},
    };
    for (const Case& c : cases)
      {
        // A new port for each case, so that the narrowing set by the previous one does not carry
        // over.
        in.reset(new RTC::InPort<RTC::TimedLong>("in", inValue));
        coil::Properties config;
        // Naming only "shared_memory" filters out corba_cdr. With provider_types that ends push
        // and leaves "pull" advertised; with consumer_types it is the other way round.
        config.setProperty(c.key, "shared_memory");
        in->init(config);
        StringEntries expected = {{"port.port_type", "DataInPort"},
                                  {"dataport.data_type", "IDL:RTC/TimedLong:1.0"},
                                  {"dataport.subscription_type", "Any"},
                                  {c.key, "shared_memory"}};
        expected.insert(expected.end(), c.advertised.begin(), c.advertised.end());
        EXPECT_EQ(expected, propertiesOf(*in)) << c.key;
        RTC::ConnectorProfile profile = profileFor(
          {{"dataport.dataflow_type", c.refusedFlow}, {"dataport.interface_type", "corba_cdr"}});
        // The call is made on out, which was not narrowed, so the refusal originates in the
        // InPort.
        EXPECT_EQ(RTC::BAD_PARAMETER, connect(out->getPortRef(), profile)) << c.key;
      }

    in.reset(new RTC::InPort<RTC::TimedLong>("in", inValue));
    coil::Properties neither;
    neither.setProperty("provider_types", "shared_memory");
    neither.setProperty("consumer_types", "shared_memory");
    in->init(neither);
    // With both lists narrowed away, the dataflow and interface entries disappear altogether
    // instead of being announced with blank values.
    EXPECT_EQ((StringEntries{{"port.port_type", "DataInPort"},
                             {"dataport.data_type", "IDL:RTC/TimedLong:1.0"},
                             {"dataport.subscription_type", "Any"},
                             {"provider_types", "shared_memory"},
                             {"consumer_types", "shared_memory"}}),
              propertiesOf(*in))
      << "no interface is offered";
  }

  TEST_F(PortProfile, TheDataValueFollowsTheLastWrite)
  {
    outValue = timedLong(7, 8, 42);
    // Nothing is connected, so the result of write() is ignored; the announced value has to follow
    // all the same.
    out->write();
    RTC::PortProfile_var profile = out->get_port_profile();
    long index = entryIndex(profile->properties, "dataport.data_value");
    ASSERT_GE(index, 0);
    // The extracted pointer refers to data owned by the Any, so it is valid only as long as
    // profile lives.
    const RTC::TimedLong* written = nullptr;
    ASSERT_TRUE(profile->properties[index].value >>= written);
    EXPECT_EQ(42, written->data);
    EXPECT_EQ(7u, written->tm.sec);
  }

  TEST_F(PortProfile, ABarePortIsUnownedWithoutInterfaces)
  {
    RTC::PortProfile_var profile = in->get_port_profile();
    // A port without an owner is announced with the prefix "unknown."; name() returns the bare
    // name.
    EXPECT_STREQ("unknown.in", profile->name);
    EXPECT_STREQ("in", in->name());
    EXPECT_EQ(0u, profile->interfaces.length());
    EXPECT_TRUE(CORBA::is_nil(profile->owner));
    EXPECT_TRUE(profile->port_ref->_is_equivalent(in->getPortRef()));
  }

  TEST_F(PortProfile, ThePortAnswersAsAPortService)
  {
    // Goes through the string form and back, so the port is reached as a tool would reach it that
    // holds nothing but its IOR.
    CORBA::Object_var obj =
      testOrb()->string_to_object(testOrb()->object_to_string(in->getPortRef()));
    EXPECT_TRUE(obj->_is_a("IDL:omg.org/RTC/PortService:1.0"));
    EXPECT_TRUE(obj->_is_a("IDL:org.omg/SDOPackage/SDOService:1.0"));
    EXPECT_FALSE(obj->_is_a("IDL:OpenRTM/InPortCdr:1.0"));
  }

  TEST_F(PortProfile, TheAdminListsPortsInOrderAndRefusesADuplicateName)
  {
    RTC::PortAdmin admin(testOrb(), testPOA());
    ASSERT_TRUE(admin.addPort(*in));
    ASSERT_TRUE(admin.addPort(*out));
    RTC::TimedLong other;
    // A different object with the same name as in: the admin refuses by name, not by identity.
    RTC::InPort<RTC::TimedLong> sameName("in", other);
    EXPECT_FALSE(admin.addPort(sameName));

    RTC::PortServiceList_var refs = admin.getPortServiceList();
    ASSERT_EQ(2u, refs->length());
    EXPECT_TRUE(refs[0u]->_is_equivalent(in->getPortRef()));
    EXPECT_TRUE(refs[1u]->_is_equivalent(out->getPortRef()));
    RTC::PortProfileList_var profiles = admin.getPortProfileList();
    ASSERT_EQ(2u, profiles->length());
    EXPECT_STREQ("unknown.out", profiles[1u].name);
    // Lookup works with the announced full name as well as the bare one, and a name that is not
    // found gives a null pointer.
    EXPECT_EQ(out.get(), admin.getPort("unknown.out"));
    EXPECT_EQ(out.get(), admin.getPort("out"));
    EXPECT_EQ(nullptr, admin.getPort("unknown.other"));

    // Connected first, so that removing out has a connection to take down; the effect is then
    // checked at in, which stays in the admin.
    connectDefault();
    EXPECT_TRUE(admin.removePort(*out));
    EXPECT_FALSE(admin.removePort(*out));
    RTC::ConnectorProfileList_var left = in->get_connector_profiles();
    EXPECT_EQ(0u, left->length()) << "removing a port disconnects it";
    EXPECT_TRUE(out->getPortRef()->_non_existent()) << "its object is deactivated";

    // in is still registered at this point, so the list being empty afterwards shows that
    // finalizing removes what is left.
    admin.finalizePorts();
    RTC::PortServiceList_var none = admin.getPortServiceList();
    EXPECT_EQ(0u, none->length());
  }
} // namespace

namespace
{
  TEST(CorbaPortProfile, AServicePortAnnouncesItselfAndConnects)
  {
    // The returned POA is not used: this test has no fixture, so the call makes sure the POA is
    // there before the ports are constructed.
    testPOA();
    RTC::CorbaPort a("service");
    RTC::CorbaPort b("client");
    RTC::PortProfile_var profile = a.get_port_profile();
    EXPECT_EQ("CorbaPort", stringEntry(profile->properties, "port.port_type"));
    // No properties at all: a data port refuses a profile without a dataflow type, but a service
    // port needs none.
    RTC::ConnectorProfile connection = makeProfile({a.getPortRef(), b.getPortRef()}, {});
    EXPECT_EQ(RTC::RTC_OK, a.connect(connection));
    RTC::ConnectorProfileList_var held = b.get_connector_profiles();
    EXPECT_EQ(1u, held->length());
    // connect() was called on a and wrote the id into connection; b accepts that id for the
    // disconnect, so both ends know it.
    EXPECT_EQ(RTC::RTC_OK, b.disconnect(connection.connector_id));
  }
} // namespace
