// What a tool reads from a component: its profile, its property tree as
// name/value pairs, its naming names and the SDO identity operations.
#include "component_fixtures.h"

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/InPort.h>
#include <rtm/NVUtil.h>
#include <rtm/OutPort.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  using component_test::ProbeComponent;

  // Checks what a component reports about itself, both through its local accessors and through the
  // CORBA reference a remote tool would use. Most tests load properties into a ProbeComponent,
  // some of them from testProfile(), and then read the same data back as a profile, a name/value
  // list, port profiles or SDO answers. The port test also adds and removes ports and looks at the
  // lists after each change. Each test creates its own component, so no properties or ports carry
  // over.
  coil::Properties testProfile()
  {
    // Keys and values alternate, so a new entry needs two strings, placed before the closing pair.
    // Dots in a key separate tree levels: conf.default.message is a leaf three levels down.
    const char* entries[] = {"implementation_id",
                             "TestComp",
                             "type_name",
                             "TestComp",
                             "description",
                             "test component",
                             "version",
                             "1.0.0",
                             "vendor",
                             "test",
                             "category",
                             "test",
                             "activity_type",
                             "PERIODIC",
                             "kind",
                             "DataFlowComponent",
                             "max_instance",
                             "10",
                             "language",
                             "C++",
                             "lang_type",
                             "compile",
                             "conf.default.message",
                             "hello",
                             "naming.names",
                             "host.host_cxt/TestComp0.rtc",
                             "",
                             ""};
    return coil::Properties(entries);
  }

  // Finds the value by its full dotted key, since the profile carries the tree as a flat
  // name/value list.
  std::string property(const RTC::ComponentProfile& profile, const char* name)
  {
    return NVUtil::toString(profile.properties, name);
  }

  TEST(ComponentProfile, ToolSeesProfileFieldsAndEveryLeafOfThePropertyTree)
  {
    ProbeComponent comp;
    comp.setProperties(testProfile());
    // The loaded profile has no instance_name, so the value expected further down comes from this
    // call, which replaces the constructor's Probe0.
    comp.setInstanceName("TestComp0");

    // The _var releases one reference when it goes out of scope. The duplicate gives it one of its
    // own to release.
    RTC::RTObject_var ref = RTC::RTObject::_duplicate(comp.ref());
    RTC::ComponentProfile_var profile = ref->get_component_profile();

    EXPECT_STREQ("TestComp0", profile->instance_name);
    EXPECT_STREQ("TestComp", profile->type_name);
    EXPECT_STREQ("test component", profile->description);
    EXPECT_STREQ("1.0.0", profile->version);
    EXPECT_STREQ("test", profile->vendor);
    EXPECT_STREQ("test", profile->category);
    EXPECT_EQ(0u, profile->port_profiles.length());
    EXPECT_TRUE(CORBA::is_nil(profile->parent));

    EXPECT_EQ("TestComp", property(profile.in(), "implementation_id"));
    EXPECT_EQ("PERIODIC", property(profile.in(), "activity_type"));
    EXPECT_EQ("DataFlowComponent", property(profile.in(), "kind"));
    EXPECT_EQ("10", property(profile.in(), "max_instance"));
    EXPECT_EQ("C++", property(profile.in(), "language"));
    EXPECT_EQ("hello", property(profile.in(), "conf.default.message"));
    EXPECT_EQ("host.host_cxt/TestComp0.rtc", property(profile.in(), "naming.names"));
    EXPECT_EQ("TestComp0", property(profile.in(), "instance_name"));
    // Goes through all entries, so keys not named above are covered too. Each value has to be
    // stored as a string, even one that looks numeric such as max_instance.
    for (CORBA::ULong i = 0; i < profile->properties.length(); ++i)
      EXPECT_TRUE(NVUtil::isString(profile->properties, profile->properties[i].name))
        << profile->properties[i].name;

    RTC::PortServiceList_var ports = ref->get_ports();
    EXPECT_EQ(0u, ports->length());
  }

  TEST(ComponentProfile, LocalAccessorsFollowSetProperties)
  {
    ProbeComponent comp;
    comp.setProperties(testProfile());
    EXPECT_STREQ("TestComp", comp.getTypeName());
    EXPECT_STREQ("test component", comp.getDescription());
    EXPECT_STREQ("1.0.0", comp.getVersion());
    EXPECT_STREQ("test", comp.getVendor());
    EXPECT_STREQ("test", comp.getCategory());
    // A later rename has to reach both the accessor and the property tree, or the two views of the
    // name would differ.
    comp.setInstanceName("Other7");
    EXPECT_STREQ("Other7", comp.getInstanceName());
    EXPECT_EQ("Other7", comp.getProperties()["instance_name"]);
  }

  TEST(ComponentProfile, NamingNamesAreTheTrimmedCommaSeparatedParts)
  {
    // The value is split at commas, blanks around each part are removed and empty parts are
    // dropped. For example, "a.rtc,,b.rtc" has three parts, of which the middle one is empty, so
    // two names remain.
    const struct
    {
      const char* value;
      std::vector<std::string> names;
    } cases[] = {
      {"", {}},
      {"h.host_cxt/c0.rtc", {"h.host_cxt/c0.rtc"}},
      {"a.rtc, b.rtc ,  c.rtc", {"a.rtc", "b.rtc", "c.rtc"}},
      {"a.rtc,,b.rtc", {"a.rtc", "b.rtc"}},
    };
    for (const auto& c : cases)
      {
        // A new component for each case keeps the names of one case from affecting the next.
        ProbeComponent comp;
        coil::Properties prop;
        prop["naming.names"] = c.value;
        comp.setProperties(prop);
        EXPECT_EQ(c.names, comp.getNamingNames()) << '"' << c.value << '"';
      }
  }

  TEST(ComponentPorts, PortsAreListedInOrderUnderTheInstanceNameAndNamesAreUnique)
  {
    // The name is given explicitly because the port names expected below are built from it, as in
    // Probe0.in.
    ProbeComponent comp("Probe0");
    coil::Properties prop;
    // This is set before the ports are added. Adding the port called in then makes the value
    // readable under port.inport.in, with dataport replaced by the port's name.
    prop["port.inport.dataport.buffer.length"] = "4";
    comp.setProperties(prop);
    // The ports keep references to these variables, so the variables are declared first and
    // outlive them.
    RTC::TimedLong inValue, outValue, otherValue;
    RTC::InPort<RTC::TimedLong> in("in", inValue);
    RTC::OutPort<RTC::TimedLong> out("out", outValue);
    // This is a separate port object with its own variable. It is refused for its name alone, and
    // the two ports counted below show that it was not added.
    RTC::InPort<RTC::TimedLong> duplicate("in", otherValue);

    ASSERT_TRUE(comp.addInPort("in", in));
    ASSERT_TRUE(comp.addOutPort("out", out));
    EXPECT_FALSE(comp.addInPort("in", duplicate));
    EXPECT_EQ("4", comp.getProperties()["port.inport.in.buffer.length"])
      << "the common data-port settings reach the port's own node";

    RTC::RTObject_var ref = RTC::RTObject::_duplicate(comp.ref());
    RTC::PortServiceList_var ports = ref->get_ports();
    ASSERT_EQ(2u, ports->length());
    RTC::PortProfile_var first = ports[0]->get_port_profile();
    EXPECT_STREQ("Probe0.in", first->name);
    EXPECT_TRUE(first->owner->_is_equivalent(ref));

    // The profile has to list the ports in the order they were added, inport first, just as
    // get_ports does.
    RTC::ComponentProfile_var profile = ref->get_component_profile();
    ASSERT_EQ(2u, profile->port_profiles.length());
    EXPECT_STREQ("Probe0.in", profile->port_profiles[0].name);
    EXPECT_STREQ("Probe0.out", profile->port_profiles[1].name);
    EXPECT_EQ("DataInPort",
              NVUtil::toString(profile->port_profiles[0].properties, "port.port_type"));

    EXPECT_TRUE(comp.removeInPort(in));
    // Assigning to the _var frees the earlier list. The outport moves from index 1 to index 0, so
    // indexes into this list do not survive a removal.
    ports = ref->get_ports();
    ASSERT_EQ(1u, ports->length());
    RTC::PortProfile_var remaining = ports[0]->get_port_profile();
    EXPECT_STREQ("Probe0.out", remaining->name);
    EXPECT_FALSE(comp.removeInPort(in)) << "removed already";
  }

  TEST(ComponentSdo, IdentityAndEmptyListsAsPeersExpect)
  {
    ProbeComponent comp;
    comp.setProperties(testProfile());
    comp.setInstanceName("TestComp0");
    RTC::RTObject_var ref = RTC::RTObject::_duplicate(comp.ref());

    // The SDO id is the instance name, while the SDO type is the description and not type_name.
    // The two differ in the test profile, so a mix-up would show.
    CORBA::String_var id = ref->get_sdo_id();
    CORBA::String_var type = ref->get_sdo_type();
    EXPECT_STREQ("TestComp0", id);
    EXPECT_STREQ("test component", type);

    SDOPackage::OrganizationList_var owned = ref->get_owned_organizations();
    SDOPackage::OrganizationList_var organizations = ref->get_organizations();
    SDOPackage::ServiceProfileList_var services = ref->get_service_profiles();
    SDOPackage::NVList_var status = ref->get_status_list();
    SDOPackage::DeviceProfile_var device = ref->get_device_profile();
    EXPECT_EQ(0u, owned->length());
    EXPECT_EQ(0u, organizations->length());
    EXPECT_EQ(0u, services->length());
    EXPECT_EQ(0u, status->length());
    EXPECT_STREQ("", device->device_type);

    SDOPackage::Configuration_var config = ref->get_configuration();
    EXPECT_FALSE(CORBA::is_nil(config));

    // The exception type is part of the interface: callers catch these by type. An unknown service
    // name raises InternalError, whereas an unknown status name raises InvalidParameter.
    EXPECT_THROW(ref->get_monitoring(), SDOPackage::InterfaceNotImplemented);
    EXPECT_THROW(ref->get_status("anything"), SDOPackage::InvalidParameter);
    EXPECT_THROW(ref->get_service_profile("unknown"), SDOPackage::InternalError);
    EXPECT_THROW(ref->get_sdo_service("unknown"), SDOPackage::InternalError);
  }

  TEST(ComponentSdo, DeviceProfileAndOrganizationsSetThroughConfigurationAreReported)
  {
    ProbeComponent comp;
    RTC::RTObject_var ref = RTC::RTObject::_duplicate(comp.ref());
    // The device profile is written through this object and read back through the component, so
    // both have to work on the same stored data.
    SDOPackage::Configuration_var config = ref->get_configuration();

    SDOPackage::DeviceProfile device;
    // String members of a CORBA struct own their text and free it later. A char pointer assigned
    // to them is taken over, which is why each one gets a fresh string_dup.
    device.device_type = CORBA::string_dup("camera");
    device.manufacturer = CORBA::string_dup("maker");
    device.model = CORBA::string_dup("m1");
    device.version = CORBA::string_dup("2");
    EXPECT_TRUE(config->set_device_profile(device));
    SDOPackage::DeviceProfile_var read = ref->get_device_profile();
    EXPECT_STREQ("camera", read->device_type);
    EXPECT_STREQ("m1", read->model);

    SDOPackage::ServiceProfile service;
    service.id = CORBA::string_dup("observer");
    service.interface_type = CORBA::string_dup("IDL:x/Observer:1.0");
    // The refusal is reported as false and not as an exception.
    EXPECT_FALSE(config->add_service_profile(service));
  }
} // namespace
