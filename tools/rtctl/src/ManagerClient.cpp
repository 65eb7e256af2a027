/*
 * Wraps one remote RTC manager. A static lookup turns a name-server path into a typed manager
 * reference, and the other methods each forward one CORBA operation to that reference. The calls
 * on the manager run as lambdas inside remoteCall, which also gets the target text and the
 * operation's name. Results and return codes go back to the caller without being judged here.
 */
#include "detail/ManagerClient.h"

#include "detail/RemoteCall.h"

namespace rtctl
{
  namespace detail
  {

    ManagerClient ManagerClient::resolve(NameServer& server, const ObjectPath& path)
    {
      const std::string target = path.text();
      CORBA::Object_var object = server.resolve(path);
      // Narrowing may itself ask the remote object for its type, so it goes through remoteCall
      // like an ordinary operation. An object of another type gives nil instead of an exception,
      // hence the test below.
      RTM::Manager_var manager =
        remoteCall(target, "_is_a", [&] { return RTM::Manager::_narrow(object); });
      if (CORBA::is_nil(manager))
        throw ToolError::failure(target + " is not a manager");
      // _retn() makes the _var give up the reference, so leaving this scope does not release what
      // the constructor receives.
      return ManagerClient(manager._retn(), target);
    }

    ManagerClient::ManagerClient(RTM::Manager_ptr manager, std::string target)
      : m_manager(manager), m_target(std::move(target))
    {
    }

    // By the CORBA C++ mapping the returned sequence belongs to the caller, who has to free it,
    // for instance by holding it in a _var. The three module lists below follow the same rule.
    RTC::ComponentProfileList* ManagerClient::componentProfiles() const
    {
      return remoteCall(m_target, "get_component_profiles",
                        [&] { return m_manager->get_component_profiles(); });
    }

    RTM::ModuleProfileList* ManagerClient::factoryProfiles() const
    {
      return remoteCall(m_target, "get_factory_profiles",
                        [&] { return m_manager->get_factory_profiles(); });
    }

    RTM::ModuleProfileList* ManagerClient::loadedModules() const
    {
      return remoteCall(m_target, "get_loaded_modules",
                        [&] { return m_manager->get_loaded_modules(); });
    }

    RTM::ModuleProfileList* ManagerClient::loadableModules() const
    {
      return remoteCall(m_target, "get_loadable_modules",
                        [&] { return m_manager->get_loadable_modules(); });
    }

    // The caller owns the returned reference. It is not tested for nil here, so callers must do
    // that before using it.
    RTC::RTObject_ptr ManagerClient::createComponent(const std::string& arguments) const
    {
      return remoteCall(m_target, "create_component",
                        [&] { return m_manager->create_component(arguments.c_str()); });
    }

    RTC::ReturnCode_t ManagerClient::deleteComponent(const std::string& instanceName) const
    {
      return remoteCall(m_target, "delete_component",
                        [&] { return m_manager->delete_component(instanceName.c_str()); });
    }

    RTC::ReturnCode_t ManagerClient::loadModule(const std::string& path,
                                                const std::string& initFunction) const
    {
      return remoteCall(m_target, "load_module",
                        [&] { return m_manager->load_module(path.c_str(), initFunction.c_str()); });
    }

    RTC::ReturnCode_t ManagerClient::unloadModule(const std::string& path) const
    {
      return remoteCall(m_target, "unload_module", [&] {
        // Caught inside the lambda, before remoteCall can see it, so that this one case gets its
        // own message. Other exceptions leave the lambda unchanged.
        try
          {
            return m_manager->unload_module(path.c_str());
          }
        catch (const CORBA::UNKNOWN&)
          {
            // An OpenRTM-aist 1.1 manager answers so for a path it has not loaded.
            throw ToolError::failure(
              "unload_module of '" + path + "' on " + m_target +
              " failed: UNKNOWN (no module of that path loaded? 'rtctl mgr modules " + m_target +
              "' lists them)");
          }
      });
    }

    RTC::ReturnCode_t ManagerClient::shutdown() const
    {
      return remoteCall(m_target, "shutdown", [&] { return m_manager->shutdown(); });
    }

  } // namespace detail
} // namespace rtctl
