/*
 * Wraps the remote operations of one component reference, each labelled with the component's path
 * and the operation name so that a failure can be traced to both. Instances come from resolve,
 * which looks the path up and checks the object's type before the constructor stores the
 * reference. The const methods then make one remote call each and keep no result, so a repeated
 * call asks the component again.
 */
#include "detail/ComponentClient.h"

#include "detail/RemoteCall.h"
#include "detail/SdoCall.h"

namespace rtctl
{
  namespace detail
  {

    ComponentClient ComponentClient::resolve(NameServer& server, const ObjectPath& path)
    {
      const std::string target = path.text();
      CORBA::Object_var object = server.resolve(path);
      // Narrowing may itself ask the remote object for its type, so it runs inside remoteCall like
      // the other operations. A nil result means that the object is of another type.
      RTC::RTObject_var component =
        remoteCall(target, "_is_a", [&] { return RTC::RTObject::_narrow(object); });
      if (CORBA::is_nil(component))
        throw ToolError::failure(target + " is not an RT component");
      // _retn gives up the reference held by the _var, which would otherwise release it on return.
      return ComponentClient(component._retn(), target);
    }

    ComponentClient::ComponentClient(RTC::RTObject_ptr component, std::string target)
      : m_component(component), m_target(std::move(target))
    {
    }

    // By the CORBA mapping the caller owns the returned profile and must free it, usually by
    // putting it in a _var; the list getters below work alike.
    RTC::ComponentProfile* ComponentClient::profile() const
    {
      return remoteCall(m_target, "get_component_profile",
                        [&] { return m_component->get_component_profile(); });
    }

    RTC::ExecutionContextList* ComponentClient::ownedContexts() const
    {
      return remoteCall(m_target, "get_owned_contexts",
                        [&] { return m_component->get_owned_contexts(); });
    }

    RTC::ExecutionContextList* ComponentClient::participatingContexts() const
    {
      return remoteCall(m_target, "get_participating_contexts",
                        [&] { return m_component->get_participating_contexts(); });
    }

    RTC::ExecutionContextHandle_t
    ComponentClient::contextHandle(RTC::ExecutionContext_ptr context) const
    {
      return remoteCall(m_target, "get_context_handle",
                        [&] { return m_component->get_context_handle(context); });
    }

    bool ComponentClient::isAlive(RTC::ExecutionContext_ptr context) const
    {
      return remoteCall(m_target, "is_alive", [&] { return m_component->is_alive(context); });
    }

    RTC::PortServiceList* ComponentClient::ports() const
    {
      return remoteCall(m_target, "get_ports", [&] { return m_component->get_ports(); });
    }

    SDOPackage::Configuration_ptr ComponentClient::configuration() const
    {
      return sdoCall(m_target, "get_configuration",
                     [&] { return m_component->get_configuration(); });
    }

    RTC::ReturnCode_t ComponentClient::exit() const
    {
      return remoteCall(m_target, "exit", [&] { return m_component->exit(); });
    }

  } // namespace detail
} // namespace rtctl
