// One TimedLong sender or receiver host process of a test, reached through
// the references it announces, its component active in its own context.
#ifndef TESTS_PROCESS_TIMEDLONG_HOST_PROCESS_H
#define TESTS_PROCESS_TIMEDLONG_HOST_PROCESS_H

#include <rtm/idl/RTCStub.h>

#include "support/ChildProcess.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/TestOrb.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace timedlong_process
{
  // Guards against hangs only.
  constexpr std::chrono::seconds hostTimeout{30};

  // The text after "<what>: " on the first such line of the host's output.
  inline std::string announced(const ChildProcess& process, const std::string& what)
  {
    for (const std::string& line : process.lines())
      if (line.rfind(what + ": ", 0) == 0)
        return line.substr(what.size() + 2);
    return "";
  }

  struct Host
  {
    // extraArgs are appended to the host's command line.
    Host(const std::string& program, const NamingService& naming,
         const std::vector<std::string>& extraArgs = {})
    {
      ChildOptions options;
      options.args = {"-o", "corba.nameservers:" + naming.address(),
                      "-o", "corba.endpoint:127.0.0.1:",
                      "-o", "exec_cxt.periodic.rate:200"};
      options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
      process.reset(new ChildProcess(binaryPath(program), options));
      if (!process->waitForLine("port: ", hostTimeout))
        throw std::runtime_error(
          program + " did not announce its port: " + process->text(ChildProcess::Stream::Stderr));
      CORBA::Object_var obj = testOrb()->string_to_object(announced(*process, "component").c_str());
      component = RTC::RTObject::_narrow(obj);
      obj = testOrb()->string_to_object(announced(*process, "port").c_str());
      port = RTC::PortService::_narrow(obj);
      RTC::ExecutionContextList_var contexts = component->get_owned_contexts();
      if (contexts->length() != 1 || contexts[0u]->activate_component(component) != RTC::RTC_OK)
        throw std::runtime_error(program + " could not be activated");
      context = RTC::ExecutionContext::_duplicate(contexts[0u]);
    }

    // The component still answers and is still active.
    bool serving()
    {
      RTC::PortProfile_var profile = port->get_port_profile();
      return context->get_component_state(component) == RTC::ACTIVE_STATE;
    }

    CORBA::ULong connectionCount()
    {
      RTC::ConnectorProfileList_var held = port->get_connector_profiles();
      return held->length();
    }

    std::unique_ptr<ChildProcess> process;
    RTC::RTObject_var component;
    RTC::PortService_var port;
    RTC::ExecutionContext_var context;
  };
} // namespace timedlong_process

#endif // TESTS_PROCESS_TIMEDLONG_HOST_PROCESS_H
