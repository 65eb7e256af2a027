/*
 * Drives one execution context: it reads the context's state and profile, and activates,
 * deactivates or resets components in it. operationName and targetState map an action to its
 * remote operation name and to the state it should lead to. apply only issues the request and
 * returns its code; awaitState then polls through state() to see the transition happen.
 */
#include "detail/ContextClient.h"

#include <thread>

#include "detail/RemoteCall.h"

namespace rtctl
{
  namespace detail
  {

    const char* operationName(ComponentAction action)
    {
      switch (action)
        {
        case ComponentAction::Activate:
          return "activate_component";
        case ComponentAction::Deactivate:
          return "deactivate_component";
        case ComponentAction::Reset:
          return "reset_component";
        }
      return "";
    }

    // Deactivate and Reset share INACTIVE_STATE as their goal, so only Activate needs its own
    // case.
    RTC::LifeCycleState targetState(ComponentAction action)
    {
      return action == ComponentAction::Activate ? RTC::ACTIVE_STATE : RTC::INACTIVE_STATE;
    }

    // Duplicates the reference, so the caller keeps and still releases its own.
    ContextClient::ContextClient(RTC::ExecutionContext_ptr context, std::string target)
      : context_(RTC::ExecutionContext::_duplicate(context)), target_(std::move(target))
    {
    }

    bool ContextClient::isRunning() const
    {
      return remoteCall(target_, "is_running", [&] { return context_->is_running(); });
    }

    // A context that is also an ExecutionContextService supplies its whole profile. Otherwise one
    // is assembled with just kind and rate set, and the remaining fields keep their initial
    // values. The caller owns the result either way.
    RTC::ExecutionContextProfile* ContextClient::profile() const
    {
      RTC::ExecutionContextService_var service = remoteCall(
        target_, "_is_a", [&] { return RTC::ExecutionContextService::_narrow(context_); });
      if (!CORBA::is_nil(service))
        return remoteCall(target_, "get_profile", [&] { return service->get_profile(); });

      // The _var frees the profile if one of the two calls below throws.
      RTC::ExecutionContextProfile_var profile = new RTC::ExecutionContextProfile;
      profile->kind = remoteCall(target_, "get_kind", [&] { return context_->get_kind(); });
      profile->rate = remoteCall(target_, "get_rate", [&] { return context_->get_rate(); });
      return profile._retn();
    }

    RTC::LifeCycleState ContextClient::state(RTC::LightweightRTObject_ptr component) const
    {
      return remoteCall(target_, "get_component_state",
                        [&] { return context_->get_component_state(component); });
    }

    RTC::ReturnCode_t ContextClient::apply(ComponentAction action,
                                           RTC::LightweightRTObject_ptr component) const
    {
      return remoteCall(target_, operationName(action), [&] {
        switch (action)
          {
          case ComponentAction::Activate:
            return context_->activate_component(component);
          case ComponentAction::Deactivate:
            return context_->deactivate_component(component);
          case ComponentAction::Reset:
            return context_->reset_component(component);
          }
        // Reached only for a value outside the enumeration, in which case no remote operation is
        // invoked.
        return RTC::BAD_PARAMETER;
      });
    }

    // Returns the last state seen, so the caller must compare it with wanted: after a timeout it
    // can still be from. Leaving from for another state also ends the wait. Going from
    // INACTIVE_STATE towards ACTIVE_STATE, a component that lands in ERROR_STATE is reported at
    // once. Zero patience still polls once.
    RTC::LifeCycleState ContextClient::awaitState(RTC::LightweightRTObject_ptr component,
                                                  RTC::LifeCycleState from,
                                                  RTC::LifeCycleState wanted,
                                                  std::chrono::milliseconds patience) const
    {
      // A steady clock keeps changes to the system time from stretching or cutting the wait.
      const auto deadline = std::chrono::steady_clock::now() + patience;
      for (;;)
        {
          const RTC::LifeCycleState current = state(component);
          if (current == wanted || current != from || std::chrono::steady_clock::now() >= deadline)
            return current;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  } // namespace detail
} // namespace rtctl
