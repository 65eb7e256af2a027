// Counter passes data to itself: its OutPort "out" is connected to its own
// InPort "in" as a tool would connect them (push, corba_cdr, flush), its
// context is activated, and "in" must receive multiples of the "step" set
// on the command line. Exit status 0 on success, 1 with a message on stderr.
#include "Counter.h"

#include <rtm/idl/RTCStub.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
  // Both the command-line option and the checks use this constant. It differs from the component's
  // default of 1, so multiples of 3 show that the option took effect.
  const long step = 3;

  // The port of the component whose name ends with "." + name.
  RTC::PortService_ptr findPort(RTC::RTObject_ptr component, const std::string& name)
  {
    RTC::PortServiceList_var ports = component->get_ports();
    for (CORBA::ULong i = 0; i < ports->length(); ++i)
      {
        RTC::PortProfile_var profile = ports[i]->get_port_profile();
        const std::string portName(profile->name.in());
        const std::string suffix = "." + name;
        // The size test keeps the subtraction from wrapping on short names. For "Counter0.in" and
        // ".in" the comparison starts at 11 - 3 = 8; the dot stops "in" from matching a port
        // called "main".
        if (portName.size() >= suffix.size() &&
            portName.compare(portName.size() - suffix.size(), suffix.size(), suffix) == 0)
          {
            // The list releases its references when it goes out of scope, so the caller gets one
            // of its own and must release it.
            return RTC::PortService::_duplicate(ports[i]);
          }
      }
    return RTC::PortService::_nil();
  }

  RTC::ConnectorProfile pushConnection(RTC::PortService_ptr out, RTC::PortService_ptr in)
  {
    const char* const entries[][2] = {
      {"dataport.dataflow_type", "push"},
      {"dataport.interface_type", "corba_cdr"},
      {"dataport.subscription_type", "flush"},
    };
    RTC::ConnectorProfile profile;
    profile.name = "out_to_in";
    profile.connector_id = "";
    profile.ports.length(2);
    // The sequence releases its elements when the profile is destroyed; duplicating leaves the
    // caller's references valid.
    profile.ports[0] = RTC::PortService::_duplicate(out);
    profile.ports[1] = RTC::PortService::_duplicate(in);
    profile.properties.length(3);
    for (CORBA::ULong i = 0; i < 3; ++i)
      {
        profile.properties[i].name = entries[i][0];
        profile.properties[i].value <<= entries[i][1];
      }
    return profile;
  }

  // Returns false in every case, so a check can report and leave in one statement.
  bool fail(const std::string& what)
  {
    std::cerr << "counter_test: " << what << std::endl;
    return false;
  }

  bool passesDataToItself(RTC::Manager* manager)
  {
    // The cast gives access to lastReceived(), which is a plain C++ member and not reachable
    // through the object reference used below.
    Counter* counter = dynamic_cast<Counter*>(manager->createComponent("Counter"));
    if (counter == nullptr)
      return fail("the component Counter could not be created");
    RTC::RTObject_var self = RTC::RTObject::_duplicate(counter->getObjRef());

    RTC::PortService_var out = findPort(self, "out");
    RTC::PortService_var in = findPort(self, "in");
    if (CORBA::is_nil(out) || CORBA::is_nil(in))
      return fail("the component has no port \"out\" or no port \"in\"");
    // A named variable is needed because connect() takes the profile as an in-out argument.
    RTC::ConnectorProfile profile = pushConnection(out, in);
    if (out->connect(profile) != RTC::RTC_OK)
      return fail("connecting out to in failed");

    RTC::ExecutionContextList_var contexts = self->get_owned_contexts();
    if (contexts->length() == 0 || contexts[0]->activate_component(self) != RTC::RTC_OK)
      return fail("activating the component failed");

    // The steady clock keeps the limit independent of wall clock changes. Waiting for 2 * step,
    // here 6, requires data from at least the second execution, not just the first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (counter->lastReceived() < 2 * step && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    contexts[0]->deactivate_component(self);

    // Read once, so both checks and their messages use the same number. It may already be past 6,
    // for example 12, hence a lower bound and a remainder test instead of equality.
    const long received = counter->lastReceived();
    if (received < 2 * step)
      return fail("in received " + std::to_string(received) + " within 20 s, expected " +
                  std::to_string(2 * step) + " or more");
    if (received % step != 0)
      return fail("in received " + std::to_string(received) + ", not a multiple of the step " +
                  std::to_string(step));
    return true;
  }
} // namespace

int main(int, char** argv)
{
  // Yields "Example.Counter.conf.default.step:3"; the prefix is the category and type name from
  // the component's profile.
  const std::string stepOption = "Example.Counter.conf.default.step:" + std::to_string(step);
  std::vector<std::string> args = {argv[0],
                                   "-o",
                                   "naming.enable:NO",
                                   "-o",
                                   "logger.enable:NO",
                                   "-o",
                                   "manager.shutdown_on_nortcs:NO",
                                   "-o",
                                   "corba.endpoints:127.0.0.1:",
                                   "-o",
                                   "exec_cxt.periodic.rate:200",
                                   "-o",
                                   stepOption};
  std::vector<char*> managerArgv;
  // The pointers refer to the strings' own buffers, so args must stay unchanged and alive while
  // managerArgv is in use.
  for (std::string& arg : args)
    managerArgv.push_back(&arg[0]);
  // Ends the array as a real argv ends; the count passed to init() comes from args and leaves this
  // entry out.
  managerArgv.push_back(nullptr);

  RTC::Manager* manager = RTC::Manager::init(static_cast<int>(args.size()), managerArgv.data());
  if (!manager->activateManager())
    {
      std::cerr << "counter_test: the manager could not be activated" << std::endl;
      return 1;
    }
  // Registration has to precede passesDataToItself(), which creates the component by its type
  // name.
  CounterInit(manager);
  // With true the manager runs in a separate thread and the call returns, letting the test
  // continue here.
  manager->runManager(true);
  const bool passed = passesDataToItself(manager);
  manager->shutdown();
  return passed ? 0 : 1;
}
