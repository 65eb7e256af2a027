#ifndef RTCTL_DETAIL_CONTEXTCLIENT_H
#define RTCTL_DETAIL_CONTEXTCLIENT_H

#include "RTC.hh"

#include <chrono>
#include <string>

namespace rtctl
{
  namespace detail
  {

    // The state changes a tool asks an execution context for.
    enum class ComponentAction
    {
      Activate,
      Deactivate,
      Reset
    };

    // The context operation that performs the action, e.g. "activate_component".
    const char* operationName(ComponentAction action);
    // The state the action leads to: ACTIVE_STATE for Activate, else INACTIVE_STATE.
    RTC::LifeCycleState targetState(ComponentAction action);

    // Calls on one execution context; failures name it as target, e.g.
    // "execution context 0 of /localhost:2809/h.host_cxt/c0.rtc".
    class ContextClient
    {
    public:
      // Does not take over the reference.
      ContextClient(RTC::ExecutionContext_ptr context, std::string target);

      const std::string& target() const { return m_target; }

      bool isRunning() const;
      // The profile of a context that is an ExecutionContextService; a plain
      // ExecutionContext gets one with just its kind and rate filled in.
      RTC::ExecutionContextProfile* profile() const;
      RTC::LifeCycleState state(RTC::LightweightRTObject_ptr component) const;
      RTC::ReturnCode_t apply(ComponentAction action, RTC::LightweightRTObject_ptr component) const;
      // Polls the component's state until it is `wanted`, or has left `from`
      // for another state, or `patience` has passed; the state last read. A
      // `wanted` state reached is watched a little longer (two of the
      // context's periods, at least 200 ms): a callback that fails moves the
      // component on to ERROR_STATE only then.
      RTC::LifeCycleState awaitState(RTC::LightweightRTObject_ptr component,
                                     RTC::LifeCycleState from, RTC::LifeCycleState wanted,
                                     std::chrono::milliseconds patience) const;

    private:
      RTC::LifeCycleState confirmState(RTC::LightweightRTObject_ptr component,
                                       RTC::LifeCycleState reached,
                                       std::chrono::milliseconds settle) const;
      std::chrono::milliseconds settleTime() const;

      RTC::ExecutionContext_var m_context;
      std::string m_target;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_CONTEXTCLIENT_H
