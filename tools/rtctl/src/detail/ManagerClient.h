#ifndef RTCTL_DETAIL_MANAGERCLIENT_H
#define RTCTL_DETAIL_MANAGERCLIENT_H

#include "Manager.hh"

#include <string>

#include "detail/NameServer.h"

namespace rtctl
{
  namespace detail
  {

    // Calls on one manager (RTM::Manager); failures name the manager's path.
    class ManagerClient
    {
    public:
      // Resolves a manager path ("…/manager.mgr"); throws ToolError when the
      // name is unbound or the object is not a manager.
      static ManagerClient resolve(NameServer& server, const ObjectPath& path);

      // Takes over the reference.
      ManagerClient(RTM::Manager_ptr manager, std::string target);

      const std::string& target() const { return m_target; }

      RTC::ComponentProfileList* componentProfiles() const;
      RTM::ModuleProfileList* factoryProfiles() const;
      RTM::ModuleProfileList* loadedModules() const;
      RTM::ModuleProfileList* loadableModules() const;
      // Nil when the manager could not create it.
      RTC::RTObject_ptr createComponent(const std::string& arguments) const;
      RTC::ReturnCode_t deleteComponent(const std::string& instanceName) const;
      RTC::ReturnCode_t loadModule(const std::string& path, const std::string& initFunction) const;
      RTC::ReturnCode_t unloadModule(const std::string& path) const;
      RTC::ReturnCode_t shutdown() const;

    private:
      RTM::Manager_var m_manager;
      std::string m_target;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_MANAGERCLIENT_H
