#ifndef RTCTL_DETAIL_COMPONENTCLIENT_H
#define RTCTL_DETAIL_COMPONENTCLIENT_H

#include "RTC.hh"

#include <string>

#include "detail/NameServer.h"

namespace rtctl
{
  namespace detail
  {

    // Calls on one component; failures name the component's path.
    class ComponentClient
    {
    public:
      // Resolves a component path; throws ToolError when the name is unbound
      // or the object is not an RT component.
      static ComponentClient resolve(NameServer& server, const ObjectPath& path);

      // Takes over the reference.
      ComponentClient(RTC::RTObject_ptr component, std::string target);

      RTC::RTObject_ptr ref() const { return m_component.in(); } // borrowed
      const std::string& target() const { return m_target; }

      RTC::ComponentProfile* profile() const;
      RTC::ExecutionContextList* ownedContexts() const;
      RTC::ExecutionContextList* participatingContexts() const;
      RTC::ExecutionContextHandle_t contextHandle(RTC::ExecutionContext_ptr context) const;
      bool isAlive(RTC::ExecutionContext_ptr context) const;
      RTC::PortServiceList* ports() const;
      SDOPackage::Configuration_ptr configuration() const;
      RTC::ReturnCode_t exit() const;

    private:
      RTC::RTObject_var m_component;
      std::string m_target;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_COMPONENTCLIENT_H
