// The common part of the TimedLong sender and receiver hosts: a standard
// manager main that registers one component type and creates one instance,
// and the line protocol the process tests read from standard output.
#ifndef TESTS_HOSTS_TIMEDLONG_HOST_H
#define TESTS_HOSTS_TIMEDLONG_HOST_H

// Before the headers that instantiate ports of TimedLong.
#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>
#include <rtm/PortBase.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace timedlong_host
{
  // One flushed line "<what>: <text>".
  inline void printLine(const std::string& what, const std::string& text)
  {
    std::cout << what << ": " << text << std::endl;
  }

  // Prints "component: <IOR>" and "port: <IOR>" so that the test can reach
  // both without a naming look-up.
  inline void announce(RTC::RTObject_impl& component, RTC::PortBase& port)
  {
    CORBA::ORB_ptr orb = RTC::Manager::instance().getORB();
    CORBA::String_var componentIor = orb->object_to_string(component.getObjRef());
    CORBA::String_var portIor = orb->object_to_string(port.getPortRef());
    printLine("component", componentIor.in());
    printLine("port", portIor.in());
  }

  template <class Component>
  int runHost(int argc, char** argv, const char* typeName)
  {
    static const char* typeNameStorage = typeName;
    RTC::Manager* manager = RTC::Manager::init(argc, argv);
    manager->setModuleInitProc([](RTC::Manager* m) {
      const char* profileEntries[] = {"implementation_id",
                                      typeNameStorage,
                                      "type_name",
                                      typeNameStorage,
                                      "description",
                                      "TimedLong test component",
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
                                      "1",
                                      "language",
                                      "C++",
                                      "lang_type",
                                      "compile",
                                      ""};
      coil::Properties profile(
        profileEntries, static_cast<long>(sizeof(profileEntries) / sizeof(profileEntries[0])) - 1);
      m->registerFactory(profile, RTC::Create<Component>, RTC::Delete<Component>);
      if (m->createComponent(typeNameStorage) == nullptr)
        {
          std::cerr << "Component create failed." << std::endl;
          std::abort();
        }
    });
    manager->activateManager();
    manager->runManager(false);
    return 0;
  }
} // namespace timedlong_host

#endif // TESTS_HOSTS_TIMEDLONG_HOST_H
