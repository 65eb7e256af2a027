/*
 * Sets up an in-process ORB and connects an InPort to it without any OutPort, so that a fuzzer can
 * call the port's CORBA object itself. initLoopbackOrb() has to come first, then the port is
 * constructed and handed to connectInPort(), and toCdrData() turns marshalled octets into the
 * argument of put().
 */
#include "FuzzPorts.h"

#include "FuzzInput.h"

#include <mutex>
#include <string>

namespace fuzz
{
  void initLoopbackOrb()
  {
    static std::once_flag once;
    std::call_once(once, [] {
      // An empty port number lets the system pick a free one.
      const char* argv[] = {"fuzz", "-ORBendPoint", "giop:tcp:127.0.0.1:", nullptr};
      int argc = 3;
      CORBA::ORB_var orb = CORBA::ORB_init(argc, const_cast<char**>(argv));
      CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
      PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
      PortableServer::POAManager_var manager = poa->the_POAManager();
      // A POA manager starts out holding requests; they are dispatched only once it is active.
      manager->activate();
    });
  }

  namespace
  {
    void addProperty(RTC::ConnectorProfile& profile, const char* name, const char* value)
    {
      const CORBA::ULong index = profile.properties.length();
      profile.properties.length(index + 1);
      profile.properties[index].name = name;
      profile.properties[index].value <<= value;
    }

    std::string stringProperty(const RTC::ConnectorProfile& profile, const char* name)
    {
      for (CORBA::ULong i = 0; i < profile.properties.length(); ++i)
        {
          const char* value = nullptr;
          if (std::string(profile.properties[i].name) == name &&
              (profile.properties[i].value >>= value))
            return value;
        }
      // Reached when the name is absent or its value is not a string.
      return std::string();
    }
  } // namespace

  OpenRTM::InPortCdr_ptr connectInPort(RTC::PortBase& port, const char* endian)
  {
    RTC::PortService_var ref = port.getPortRef();
    RTC::ConnectorProfile profile;
    profile.name = "fuzz";
    profile.connector_id = "";
    profile.ports.length(1);
    // The sequence releases its element when the profile is destroyed, so it needs a reference of
    // its own beside the one in ref.
    profile.ports[0] = RTC::PortService::_duplicate(ref.in());
    addProperty(profile, "dataport.dataflow_type", "push");
    addProperty(profile, "dataport.interface_type", "corba_cdr");
    addProperty(profile, "dataport.subscription_type", "flush");
    addProperty(profile, "dataport.serializer.cdr.endian", endian);
    // connect() also writes to the profile: the port adds the object reference that is read from
    // it below.
    FUZZ_CHECK(ref->connect(profile) == RTC::RTC_OK);

    int argc = 0;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr); // the ORB already running
    const std::string ior = stringProperty(profile, "dataport.corba_cdr.inport_ior");
    CORBA::Object_var obj = orb->string_to_object(ior.c_str());
    // _narrow() returns a new reference, which passes to the caller to release.
    OpenRTM::InPortCdr_ptr provider = OpenRTM::InPortCdr::_narrow(obj);
    FUZZ_CHECK(!CORBA::is_nil(provider));
    return provider;
  }

  OpenRTM::CdrData toCdrData(const std::vector<std::uint8_t>& octets)
  {
    OpenRTM::CdrData data;
    data.length(static_cast<CORBA::ULong>(octets.size()));
    for (CORBA::ULong i = 0; i < data.length(); ++i)
      data[i] = octets[i];
    return data;
  }
} // namespace fuzz
