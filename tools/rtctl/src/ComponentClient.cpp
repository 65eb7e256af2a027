/*
 * Wraps one remote RT component behind calls that hand the target's name and the operation's name
 * to remoteCall, or to sdoCall for the configuration interface. resolve looks a path up, narrows
 * the result and builds the instance; the other methods then work on the stored reference. Object
 * references and lists returned here belong to the caller, as in the CORBA C++ mapping.
 */
#include "detail/ComponentClient.h"

#include "detail/RemoteCall.h"
#include "detail/SdoCall.h"

namespace rtctl
{
  namespace detail
  {

    // A nil object narrows to nil too, so a nil lookup result and an object of another type end in
    // the same ToolError.
    ComponentClient ComponentClient::resolve(NameServer& server, const ObjectPath& path)
    {
      const std::string target = path.text();
      CORBA::Object_var object = server.resolve(path);
      // Narrowing may have to ask the remote object for its type, so it runs inside remoteCall
      // like an ordinary operation.
      RTC::RTObject_var component =
        remoteCall(target, "_is_a", [&] { return RTC::RTObject::_narrow(object); });
      if (CORBA::is_nil(component))
        throw ToolError::failure(target + " is not an RT component");
      return ComponentClient(component._retn(), target);
    }

    // Stores the reference without duplicating it; resolve gives up its own with _retn() to match.
    ComponentClient::ComponentClient(RTC::RTObject_ptr component, std::string target)
      : component_(component), target_(std::move(target))
    {
    }

    RTC::ComponentProfile* ComponentClient::profile() const
    {
      return remoteCall(target_, "get_component_profile",
                        [&] { return component_->get_component_profile(); });
    }

    RTC::ExecutionContextList* ComponentClient::ownedContexts() const
    {
      return remoteCall(target_, "get_owned_contexts",
                        [&] { return component_->get_owned_contexts(); });
    }

    RTC::ExecutionContextList* ComponentClient::participatingContexts() const
    {
      return remoteCall(target_, "get_participating_contexts",
                        [&] { return component_->get_participating_contexts(); });
    }

    RTC::ExecutionContextHandle_t
    ComponentClient::contextHandle(RTC::ExecutionContext_ptr context) const
    {
      return remoteCall(target_, "get_context_handle",
                        [&] { return component_->get_context_handle(context); });
    }

    bool ComponentClient::isAlive(RTC::ExecutionContext_ptr context) const
    {
      return remoteCall(target_, "is_alive", [&] { return component_->is_alive(context); });
    }

    RTC::PortServiceList* ComponentClient::ports() const
    {
      return remoteCall(target_, "get_ports", [&] { return component_->get_ports(); });
    }

    SDOPackage::Configuration_ptr ComponentClient::configuration() const
    {
      return sdoCall(target_, "get_configuration", [&] { return component_->get_configuration(); });
    }

    // Const covers only the wrapper: the call asks the remote component itself to exit.
    RTC::ReturnCode_t ComponentClient::exit() const
    {
      return remoteCall(target_, "exit", [&] { return component_->exit(); });
    }

  } // namespace detail
} // namespace rtctl
