/*
 * Reads the state and profile of one execution context over CORBA, activates, deactivates or
 * resets a component on it, and watches how the component's state develops. The remote operations
 * go through remoteCall with m_target and an operation name, except the rate read in settleTime.
 * awaitState polls state and hands over to confirmState once the wanted state shows. It returns
 * the last state it read, so the caller must compare that with the wanted one.
 */
#include "detail/ContextClient.h"

#include <algorithm>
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

    RTC::LifeCycleState targetState(ComponentAction action)
    {
      return action == ComponentAction::Activate ? RTC::ACTIVE_STATE : RTC::INACTIVE_STATE;
    }

    // _duplicate takes a reference of its own, so the caller keeps and releases the one it passed
    // in.
    ContextClient::ContextClient(RTC::ExecutionContext_ptr context, std::string target)
      : m_context(RTC::ExecutionContext::_duplicate(context)), m_target(std::move(target))
    {
    }

    bool ContextClient::isRunning() const
    {
      return remoteCall(m_target, "is_running", [&] { return m_context->is_running(); });
    }

    RTC::ExecutionContextProfile* ContextClient::profile() const
    {
      // Narrowing may have to ask the remote object for its type, so it can fail like other calls
      // and is wrapped under the name _is_a.
      RTC::ExecutionContextService_var service = remoteCall(
        m_target, "_is_a", [&] { return RTC::ExecutionContextService::_narrow(m_context); });
      if (!CORBA::is_nil(service))
        return remoteCall(m_target, "get_profile", [&] { return service->get_profile(); });

      // A context without the service interface gives only kind and rate; the other fields keep
      // their defaults. The _var frees the struct if a call below throws, and _retn passes
      // ownership to the caller.
      RTC::ExecutionContextProfile_var profile = new RTC::ExecutionContextProfile;
      profile->kind = remoteCall(m_target, "get_kind", [&] { return m_context->get_kind(); });
      profile->rate = remoteCall(m_target, "get_rate", [&] { return m_context->get_rate(); });
      return profile._retn();
    }

    RTC::LifeCycleState ContextClient::state(RTC::LightweightRTObject_ptr component) const
    {
      return remoteCall(m_target, "get_component_state",
                        [&] { return m_context->get_component_state(component); });
    }

    RTC::ReturnCode_t ContextClient::apply(ComponentAction action,
                                           RTC::LightweightRTObject_ptr component) const
    {
      return remoteCall(m_target, operationName(action), [&] {
        switch (action)
          {
          case ComponentAction::Activate:
            return m_context->activate_component(component);
          case ComponentAction::Deactivate:
            return m_context->deactivate_component(component);
          case ComponentAction::Reset:
            return m_context->reset_component(component);
          }
        // An action outside the enumeration makes no remote call and yields BAD_PARAMETER.
        return RTC::BAD_PARAMETER;
      });
    }

    RTC::LifeCycleState ContextClient::awaitState(RTC::LightweightRTObject_ptr component,
                                                  RTC::LifeCycleState from,
                                                  RTC::LifeCycleState wanted,
                                                  std::chrono::milliseconds patience) const
    {
      const auto start = std::chrono::steady_clock::now();
      const auto deadline = start + patience;
      for (;;)
        {
          // The state is read before the deadline is tested, so a patience of zero still gets one
          // read.
          const RTC::LifeCycleState current = state(component);
          // Confirming starts after the wait and has its own limit: with a patience of 100 ms and
          // a settle time of 200 ms it lasts about 100 ms more.
          if (current == wanted)
            return confirmState(component, wanted, std::min(settleTime(), patience));
          // A third state ends the wait at once: on the way from inactive to active, an
          // ERROR_STATE is returned without using up the patience.
          if (current != from || std::chrono::steady_clock::now() >= deadline)
            return current;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The state shows the transition as soon as the context makes it, but
    // the component's callback for it (on_activated, on_deactivated) runs
    // then and a failure shows only at the context's next cycle.
    RTC::LifeCycleState ContextClient::confirmState(RTC::LightweightRTObject_ptr component,
                                                    RTC::LifeCycleState reached,
                                                    std::chrono::milliseconds settle) const
    {
      const auto end = std::chrono::steady_clock::now() + settle;
      while (std::chrono::steady_clock::now() < end)
        {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          const RTC::LifeCycleState current = state(component);
          if (current != reached)
            return current;
        }
      return reached;
    }

    // Two of the context's periods, and at least 200 ms for a context that
    // runs late on a loaded machine.
    std::chrono::milliseconds ContextClient::settleTime() const
    {
      const std::chrono::milliseconds least(200);
      double rate = 0;
      try
        {
          rate = m_context->get_rate();
        }
      catch (const CORBA::SystemException&)
        {
          return least; // the state reads that follow name the failure
        }
      // Written as a negation so that NaN is caught along with zero and negative rates, before the
      // division.
      if (!(rate > 0))
        return least;
      // 2000 / rate is two periods in milliseconds: 5 Hz gives 400, while 1000 Hz gives 2 and is
      // raised to 200. The cap of 3.6e6 keeps a tiny rate from overflowing the cast to long long.
      const auto periods =
        std::chrono::milliseconds(static_cast<long long>(std::min(2000.0 / rate, 3.6e6)));
      return std::max(least, periods);
    }

  } // namespace detail
} // namespace rtctl
