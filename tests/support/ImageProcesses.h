// The image programs (frame_viewComp, imgsend) as processes of a test:
// started against a naming service on 127.0.0.1, logging to rtc.log in
// their working folder; and what /proc tells about them. Header-only.
#ifndef TEST_SUPPORT_IMAGEPROCESSES_H
#define TEST_SUPPORT_IMAGEPROCESSES_H

#include "support/ChildProcess.h"
#include "support/NamingService.h"
#include "support/Paths.h"

#include <rtm/idl/RTCStub.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support
{
  // Polls `done` until it holds or `patience` ran out (a guard against a
  // hang only; sanitizer builds under load are slow).
  inline bool eventually(const std::function<bool()>& done,
                         std::chrono::milliseconds patience = std::chrono::seconds(90),
                         std::chrono::milliseconds poll = std::chrono::milliseconds(50))
  {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done())
      {
        if (std::chrono::steady_clock::now() > deadline)
          return false;
        std::this_thread::sleep_for(poll);
      }
    return true;
  }

  // program: "frame_viewComp" or "imgsend". The component registers as
  // "<instance>.rtc" at the root of the naming service.
  inline std::unique_ptr<ChildProcess> startImageProgram(const std::string& program,
                                                         const std::string& namingAddress,
                                                         const std::string& display,
                                                         std::vector<std::string> args)
  {
    ChildOptions options;
    options.args = std::move(args);
    for (const std::string& option :
         {"corba.nameservers:" + namingAddress, std::string("corba.endpoint:127.0.0.1:"),
          std::string("naming.formats:%n.rtc"), std::string("logger.file_name:rtc.log")})
      options.args.insert(options.args.end(), {"-o", option});
    if (!display.empty())
      options.env = {{"DISPLAY", display}};
    else
      options.unsetEnv = {"DISPLAY"};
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
    return text.str();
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
}

#endif
