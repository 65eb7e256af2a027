// Shared pieces of the data port tests: bare ports in the test's ORB,
// connector profiles built from the generated stubs only, and a scripted
// InPortCdr peer.
#ifndef TESTS_MIDDLEWARE_PORT_TEST_FIXTURE_H
#define TESTS_MIDDLEWARE_PORT_TEST_FIXTURE_H

#include "support/Eventually.h"
#include "support/Served.h"
#include "support/TestOrb.h"

// The data types before the ports that instantiate them.
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/DataPortSkel.h>

#include <rtm/InPort.h>
#include <rtm/OutPort.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace port_test
{
  typedef std::vector<std::pair<std::string, std::string>> StringEntries;

  // The connector properties a tool sends by default.
  inline StringEntries defaultConnectorEntries(const std::string& subscription = "flush")
  {
    return {{"dataport.dataflow_type", "push"},
            {"dataport.interface_type", "corba_cdr"},
            {"dataport.subscription_type", subscription}};
  }

  inline RTC::ConnectorProfile makeProfile(std::vector<RTC::PortService_ptr> ports,
                                           const StringEntries& entries, const char* id = "")
  {
    RTC::ConnectorProfile profile;
    profile.name = "test_connection";
    profile.connector_id = id;
    profile.ports.length(static_cast<CORBA::ULong>(ports.size()));
    for (CORBA::ULong i = 0; i < ports.size(); ++i)
      profile.ports[i] = RTC::PortService::_duplicate(ports[i]);
    profile.properties.length(static_cast<CORBA::ULong>(entries.size()));
    for (CORBA::ULong i = 0; i < entries.size(); ++i)
      {
        profile.properties[i].name = entries[i].first.c_str();
        profile.properties[i].value <<= entries[i].second.c_str();
      }
    return profile;
  }

  // Index of the first entry named name, or -1.
  inline long entryIndex(const SDOPackage::NVList& list, const char* name)
  {
    for (CORBA::ULong i = 0; i < list.length(); ++i)
      if (std::string(list[i].name) == name)
        return static_cast<long>(i);
    return -1;
  }

  // The string value of the first entry named name; "<missing>" or
  // "<not a string>" otherwise.
  inline std::string stringEntry(const SDOPackage::NVList& list, const char* name)
  {
    long index = entryIndex(list, name);
    if (index < 0)
      return "<missing>";
    const char* text = nullptr;
    if (!(list[static_cast<CORBA::ULong>(index)].value >>= text))
      return "<not a string>";
    return text;
  }

  using test_support::eventually;

  inline std::vector<CORBA::Octet> marshalTimedLong(const RTC::TimedLong& value, bool little)
  {
    cdrMemoryStream cdr;
    cdr.setByteSwapFlag(little);
    value >>= cdr;
    const CORBA::Octet* begin = static_cast<const CORBA::Octet*>(cdr.bufPtr());
    return std::vector<CORBA::Octet>(begin, begin + cdr.bufSize());
  }

  inline OpenRTM::CdrData toCdrData(const std::vector<CORBA::Octet>& octets)
  {
    OpenRTM::CdrData data;
    data.length(static_cast<CORBA::ULong>(octets.size()));
    for (CORBA::ULong i = 0; i < octets.size(); ++i)
      data[i] = octets[i];
    return data;
  }

  inline RTC::TimedLong timedLong(CORBA::ULong sec, CORBA::ULong nsec, CORBA::Long data)
  {
    RTC::TimedLong value;
    value.tm.sec = sec;
    value.tm.nsec = nsec;
    value.data = data;
    return value;
  }

  // A TimedLong InPort and OutPort in the test's ORB, not yet connected.
  class TimedLongPorts : public ::testing::Test
  {
  protected:
    TimedLongPorts()
    {
      testPOA(); // the ORB and an active POA manager before any port exists
      in.reset(new RTC::InPort<RTC::TimedLong>("in", inValue));
      out.reset(new RTC::OutPort<RTC::TimedLong>("out", outValue));
    }

    // The ports end before the members of a derived fixture: a sender
    // thread may still hand a datum to their listeners, which count or log
    // into those members, while the ports are destroyed.
    void TearDown() override
    {
      out.reset();
      in.reset();
    }

    RTC::ConnectorProfile profileFor(const StringEntries& entries, bool outFirst = true,
                                     const char* id = "")
    {
      RTC::PortService_ptr o = out->getPortRef();
      RTC::PortService_ptr i = in->getPortRef();
      return makeProfile(outFirst ? std::vector<RTC::PortService_ptr>{o, i}
                                  : std::vector<RTC::PortService_ptr>{i, o},
                         entries, id);
    }

    // connect through a stub reference, as a tool would.
    RTC::ReturnCode_t connect(RTC::PortService_ptr calledPort, RTC::ConnectorProfile& profile)
    {
      RTC::PortService_var stub = RTC::PortService::_duplicate(calledPort);
      return stub->connect(profile);
    }

    RTC::ConnectorProfile connectDefault(const std::string& subscription = "flush")
    {
      RTC::ConnectorProfile profile = profileFor(defaultConnectorEntries(subscription));
      EXPECT_EQ(RTC::RTC_OK, connect(out->getPortRef(), profile));
      return profile;
    }

    // The InPortCdr object published for the connection.
    OpenRTM::InPortCdr_ptr providerOf(const RTC::ConnectorProfile& profile)
    {
      std::string ior = stringEntry(profile.properties, "dataport.corba_cdr.inport_ior");
      CORBA::Object_var obj = testOrb()->string_to_object(ior.c_str());
      return OpenRTM::InPortCdr::_narrow(obj);
    }

    RTC::TimedLong inValue = RTC::TimedLong();
    RTC::TimedLong outValue = RTC::TimedLong();
    std::unique_ptr<RTC::InPort<RTC::TimedLong>> in;
    std::unique_ptr<RTC::OutPort<RTC::TimedLong>> out;
  };

  // A scripted receiving end: records every datum put and answers with a
  // chosen status, or raises.
  class RecordingInPortCdr : public POA_OpenRTM::InPortCdr
  {
  public:
    typedef OpenRTM::InPortCdr Interface;

    OpenRTM::PortStatus put(const OpenRTM::CdrData& data) override
    {
      std::lock_guard<std::mutex> lock(mutex);
      received.emplace_back(data.get_buffer(), data.get_buffer() + data.length());
      if (raise)
        throw CORBA::TRANSIENT();
      return answer;
    }

    std::mutex mutex;
    std::vector<std::vector<CORBA::Octet>> received;
    OpenRTM::PortStatus answer = OpenRTM::PORT_OK;
    bool raise = false;
  };
} // namespace port_test

#endif // TESTS_MIDDLEWARE_PORT_TEST_FIXTURE_H
