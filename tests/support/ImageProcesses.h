// The image programs (frame_viewComp, imgsend) as processes of a test:
// started against a naming service on 127.0.0.1, logging to rtc.log in
// their working folder; and what /proc tells about them. Header-only.
#ifndef TEST_SUPPORT_IMAGEPROCESSES_H
#define TEST_SUPPORT_IMAGEPROCESSES_H

#include "support/AsReleased.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/LogText.h"
#include "support/NamingService.h"
#include "support/Paths.h"

#include <rtm/idl/RTCStub.h>

#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support
{
  // program: "frame_viewComp" or "imgsend". The component registers under
  // namingFormat ("%n.rtc": "<instance>.rtc" at the root of the naming
  // service). An empty display starts it without DISPLAY.
  inline std::unique_ptr<ChildProcess> startImageProgram(const std::string& program,
                                                         const std::string& namingAddress,
                                                         const std::string& display,
                                                         std::vector<std::string> args,
                                                         const std::string& namingFormat = "%n.rtc")
  {
    ChildOptions options;
    options.args = std::move(args);
    for (const std::string& option :
         {"corba.nameservers:" + namingAddress, std::string("corba.endpoint:127.0.0.1:"),
          "naming.formats:" + namingFormat, std::string("logger.file_name:rtc.log")})
      options.args.insert(options.args.end(), {"-o", option});
    if (!display.empty())
      options.env = {{"DISPLAY", display}};
    else
      options.unsetEnv = {"DISPLAY"};
    if (isProductHost(program))
      runAsReleased(options);
    return std::unique_ptr<ChildProcess>(new ChildProcess(binaryPath(program), options));
  }

  // The component bound as `name` ("frame_view0.rtc"); nil when not bound.
  // A new reference.
  inline RTC::RTObject_ptr resolveComponent(const NamingService& naming, const std::string& name)
  {
    CORBA::Object_var object = naming.resolve(name);
    if (CORBA::is_nil(object.in()))
      return RTC::RTObject::_nil();
    return RTC::RTObject::_narrow(object.in());
  }

  // The component bound as `name` if it answers now; nil otherwise (not
  // bound, or a binding left by a killed process).
  inline RTC::RTObject_ptr answeringComponent(const NamingService& naming, const std::string& name)
  {
    try
      {
        RTC::RTObject_var component = resolveComponent(naming, name);
        if (!CORBA::is_nil(component.in()) && !component->_non_existent())
          return component._retn();
      }
    catch (const CORBA::Exception&)
      {
      }
    return RTC::RTObject::_nil();
  }

  // The component bound as `name` once it answers: a binding left by a
  // killed process is replaced by its successor. Nil after `patience`.
  inline RTC::RTObject_ptr
  liveComponent(const NamingService& naming, const std::string& name,
                std::chrono::milliseconds patience = std::chrono::seconds(90))
  {
    RTC::RTObject_var component;
    eventually([&] { return !CORBA::is_nil(component = answeringComponent(naming, name)); },
               patience);
    return component._retn();
  }

  // As above for the component `serving` is to register: nil as soon as
  // that process has ended.
  inline RTC::RTObject_ptr liveComponent(ChildProcess& serving, const NamingService& naming,
                                         const std::string& name)
  {
    RTC::RTObject_var component;
    eventuallyWhileRunning(
      {&serving}, [&] { return !CORBA::is_nil(component = answeringComponent(naming, name)); });
    return component._retn();
  }

  // The component's port whose profile name ends in "." + portName. A new
  // reference; nil when there is none.
  inline RTC::PortService_ptr portOf(RTC::RTObject_ptr component, const std::string& portName)
  {
    RTC::PortServiceList_var ports = component->get_ports();
    const std::string suffix = "." + portName;
    for (CORBA::ULong i = 0; i < ports->length(); ++i)
      {
        RTC::PortProfile_var profile = ports[i]->get_port_profile();
        const std::string name = profile->name.in();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
          return RTC::PortService::_duplicate(ports[i].in());
      }
    return RTC::PortService::_nil();
  }

  // The process's log file, rtc.log in its working folder.
  inline std::string logOf(const ChildProcess& process)
  {
    std::ifstream in(process.workdir() + "/rtc.log");
    std::ostringstream text;
    text << in.rdbuf();
    return withoutColour(text.str());
  }

  // Resident set size in KiB, from /proc/PID/status; -1 when unreadable.
  inline long residentKiB(pid_t pid)
  {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, 6, "VmRSS:") == 0)
        return std::stol(line.substr(6));
    return -1;
  }

  // Number of entries of a folder ("." and ".." not counted); -1 when it
  // cannot be read.
  inline long entriesIn(const std::string& folder, const std::string& prefix = "")
  {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
      return -1;
    long n = 0;
    while (const dirent* entry = ::readdir(dir))
      {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
          ++n;
      }
    ::closedir(dir);
    return n;
  }

  // Open file descriptors of the process.
  inline long openDescriptors(pid_t pid)
  {
    return entriesIn("/proc/" + std::to_string(pid) + "/fd");
  }

  // Connects outPort to inPort as a tool does ([out, in], connect called on
  // the OutPort, push over corba_cdr, "flush"); the connector id, empty
  // when the connection was refused.
  inline std::string connectPorts(RTC::PortService_ptr outPort, RTC::PortService_ptr inPort)
  {
    RTC::ConnectorProfile profile;
    profile.name = "out_in";
    profile.connector_id = "";
    profile.ports.length(2);
    profile.ports[0] = RTC::PortService::_duplicate(outPort);
    profile.ports[1] = RTC::PortService::_duplicate(inPort);
    const char* entries[][2] = {{"dataport.dataflow_type", "push"},
                                {"dataport.interface_type", "corba_cdr"},
                                {"dataport.subscription_type", "flush"}};
    profile.properties.length(3);
    for (CORBA::ULong i = 0; i < 3; ++i)
      {
        profile.properties[i].name = entries[i][0];
        profile.properties[i].value <<= entries[i][1];
      }
    if (outPort->connect(profile) != RTC::RTC_OK)
      return std::string();
    return profile.connector_id.in();
  }

  // The first context the component owns. A new reference.
  inline RTC::ExecutionContext_ptr ownedContext(RTC::RTObject_ptr component)
  {
    RTC::ExecutionContextList_var contexts = component->get_owned_contexts();
    if (contexts->length() == 0)
      return RTC::ExecutionContext::_nil();
    return RTC::ExecutionContext::_duplicate(contexts[0].in());
  }

  // An image program with the references a test drives it through.
  struct ImageProgram
  {
    std::unique_ptr<ChildProcess> process;
    RTC::RTObject_var component;
    RTC::PortService_var port;         // "image"
    RTC::ExecutionContext_var context; // the first owned one

    bool active() { return context->get_component_state(component.in()) == RTC::ACTIVE_STATE; }
    CORBA::ULong connections()
    {
      RTC::ConnectorProfileList_var held = port->get_connector_profiles();
      return held->length();
    }
  };

  // The processes of those of `programs` that have been started.
  inline std::vector<ChildProcess*> processesOf(const std::vector<ImageProgram*>& programs)
  {
    std::vector<ChildProcess*> processes;
    for (ImageProgram* program : programs)
      if (program->process)
        processes.push_back(program->process.get());
    return processes;
  }

  // For a failure message: of each of `processes` (null ones skipped),
  // whether it still runs or the status it ended with, the last lines of
  // its output, and its log.
  inline std::string diagnosticsOf(const std::vector<ChildProcess*>& processes)
  {
    std::string text;
    for (ChildProcess* process : processes)
      if (process != nullptr)
        text += "\n" + process->report() + "\n--- its log:\n" + logOf(*process);
    return text;
  }

  inline std::string diagnosticsOf(std::initializer_list<ImageProgram*> programs)
  {
    return diagnosticsOf(processesOf(programs));
  }

  // eventuallyFrom for what the started ones of `programs` bring about:
  // over as soon as one of them has ended; the failure shows
  // diagnosticsOf(programs).
  template <class Pred>
  ::testing::AssertionResult
  eventuallyFrom(std::initializer_list<ImageProgram*> programs, Pred&& pred,
                 std::chrono::milliseconds timeout = patience,
                 std::chrono::milliseconds slowest = std::chrono::milliseconds(50))
  {
    if (eventuallyWhileRunning(processesOf(programs), std::forward<Pred>(pred), timeout, slowest))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the state did not come:" << diagnosticsOf(programs);
  }

  // Ends the started ones of `programs` as a user would (SIGTERM) and
  // waits for each to exit, in the order given.
  inline void stopPrograms(std::initializer_list<ImageProgram*> programs)
  {
    for (ChildProcess* process : processesOf(programs))
      if (process->signal(SIGTERM))
        process->waitExit(std::chrono::seconds(20));
  }

  // Starts the program (as startImageProgram) and waits until its component,
  // bound as bindingName, answers; the references stay nil when it does not
  // (process->report() then tells why).
  inline ImageProgram startImageComponent(const std::string& program, const NamingService& naming,
                                          const std::string& display, std::vector<std::string> args,
                                          const std::string& bindingName,
                                          const std::string& namingFormat = "%n.rtc")
  {
    ImageProgram started;
    started.process =
      startImageProgram(program, naming.address(), display, std::move(args), namingFormat);
    started.component = liveComponent(*started.process, naming, bindingName);
    if (CORBA::is_nil(started.component.in()))
      return started;
    started.port = portOf(started.component.in(), "image");
    started.context = ownedContext(started.component.in());
    return started;
  }
} // namespace test_support

#endif
