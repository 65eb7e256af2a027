// Tally connected to itself, as a tool would connect it: "out" to "in"
// (push, flush) and "peer" to "tally". Once active, the data listener sums
// what arrives, and the component's own consumer must read that sum back
// through the service port. Exit status 0 on success, 1 with a message on
// stderr.
#include "Tally.h"

#include <rtm/idl/RTCStub.h>

#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
  typedef std::map<std::string, RTC::PortService_var> PortsByName;

  // Every port of the component under its short name ("in", "tally" …).
  PortsByName portsOf(RTC::RTObject_ptr component)
  {
    PortsByName ports;
    RTC::PortServiceList_var list = component->get_ports();
    for (CORBA::ULong i = 0; i < list->length(); ++i)
      {
        RTC::PortProfile_var profile = list[i]->get_port_profile();
        const std::string name(profile->name.in());
        ports[name.substr(name.rfind('.') + 1)] = RTC::PortService::_duplicate(list[i]);
      }
    return ports;
  }

  // Connects the two ports with the given string properties.
  bool connectPorts(RTC::PortService_ptr first, RTC::PortService_ptr second, const char* name,
                    const std::map<std::string, std::string>& properties)
  {
    RTC::ConnectorProfile profile;
    profile.name = name;
    profile.connector_id = "";
    profile.ports.length(2);
    profile.ports[0] = RTC::PortService::_duplicate(first);
    profile.ports[1] = RTC::PortService::_duplicate(second);
    for (std::map<std::string, std::string>::const_iterator it = properties.begin();
         it != properties.end(); ++it)
      {
        CORBA::ULong n = profile.properties.length();
        profile.properties.length(n + 1);
        profile.properties[n].name = it->first.c_str();
        profile.properties[n].value <<= it->second.c_str();
      }
    return first->connect(profile) == RTC::RTC_OK;
  }

  int failure(const std::string& what)
  {
    std::cerr << "tally_test: " << what << std::endl;
    return 1;
  }

  int sumsAndReadsItBack(RTC::Manager* manager)
  {
    Tally* tally = dynamic_cast<Tally*>(manager->createComponent("Tally"));
    if (tally == NULL)
      return failure("the component Tally could not be created");
    RTC::RTObject_var self = RTC::RTObject::_duplicate(tally->getObjRef());
    PortsByName ports = portsOf(self);
    const char* const expected[] = {"in", "out", "tally", "peer"};
    for (const char* name : expected)
      if (ports.count(name) == 0)
        return failure(std::string("the component has no port \"") + name + "\"");

    std::map<std::string, std::string> data;
    data["dataport.dataflow_type"] = "push";
    data["dataport.interface_type"] = "corba_cdr";
    data["dataport.subscription_type"] = "flush";
    if (!connectPorts(ports["out"], ports["in"], "out_to_in", data))
      return failure("connecting out to in failed");
    if (!connectPorts(ports["peer"], ports["tally"], "peer_to_tally",
                      std::map<std::string, std::string>()))
      return failure("connecting peer to tally failed");

    RTC::ExecutionContextList_var contexts = self->get_owned_contexts();
    if (contexts->length() == 0 || contexts[0]->activate_component(self) != RTC::RTC_OK)
      return failure("the component could not be activated");

    const std::chrono::steady_clock::time_point deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
      {
        // 1 + 2 + … arrives in order: a sum of 10 or more means at least
        // four values passed the listener, and the peer's answer is a sum
        // the listener reached.
        if (tally->peerTotal() >= 10 && tally->peerTotal() <= tally->total())
          return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    return failure("the peer's total is " + std::to_string(tally->peerTotal()) +
                   ", the listener's " + std::to_string(tally->total()));
  }
} // namespace

int main(int, char** argv)
{
  // No naming service, no log file, loopback only; the test ends the
  // manager itself.
  const char* const settings[] = {"naming.enable:NO", "logger.enable:NO",
                                  "manager.shutdown_on_nortcs:NO", "corba.endpoints:127.0.0.1:"};
  std::vector<std::string> args(1, argv[0]);
  for (const char* setting : settings)
    {
      args.push_back("-o");
      args.push_back(setting);
    }
  std::vector<char*> managerArgv;
  for (std::string& arg : args)
    managerArgv.push_back(&arg[0]);
  managerArgv.push_back(NULL);

  RTC::Manager* manager = RTC::Manager::init(static_cast<int>(args.size()), managerArgv.data());
  if (!manager->activateManager())
    return failure("the manager could not be activated");
  TallyInit(manager);
  manager->runManager(true);
  const int status = sumsAndReadsItBack(manager);
  manager->shutdown();
  return status;
}
