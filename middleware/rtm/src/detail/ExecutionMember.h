// One member of a periodic execution context: the component's references,
// the handle it gave the context and its life-cycle state machine.
#ifndef RTM_DETAIL_EXECUTIONMEMBER_H
#define RTM_DETAIL_EXECUTIONMEMBER_H

#include <rtm/RTC.h>
#include <rtm/StateMachine.h>

#include <atomic>
#include <mutex>

namespace RTC
{
  namespace detail
  {
    // A member is created once and never copied or moved: its state
    // machine calls back into it. Calls into the component that find it
    // gone (RTC::classifyFailure: object not existing, no transport) mark the member unreachable
    // instead of changing its state; the context then drops it. Other CORBA
    // failures count as RTC_ERROR.
    class ExecutionMember
    {
    public:
      typedef RTC_Utils::StateHolder<LifeCycleState> States;

      // joined: the component was added with add_component (it is not the
      // context's owner).
      ExecutionMember(LightweightRTObject_ptr comp, OpenRTM::DataFlowComponent_ptr dfc,
                      ExecutionContextHandle_t handle, bool joined);

      ExecutionMember(const ExecutionMember&) = delete;
      ExecutionMember& operator=(const ExecutionMember&) = delete;

      bool refersTo(LightweightRTObject_ptr comp) const;
      // Borrowed.
      LightweightRTObject_ptr component() const;
      ExecutionContextHandle_t handle() const;
      bool joined() const;

      LifeCycleState state() const;
      // Requests a transition; the next cycle performs it.
      void request(LifeCycleState state);

      // One state-machine cycle, unless the member was retired.
      void runCycle();
      // Keeps later cycles from running; unless called from inside a cycle
      // of this member, also waits for a cycle in progress to end.
      void retire(bool waitForCycle);

      void notifyStartup();
      void notifyShutdown();
      void notifyRateChanged();

      bool unreachable() const;

    private:
      void onActivated(const States& states);
      void onExecute(const States& states);
      void onStateUpdate(const States& states);
      void onDeactivated(const States& states);
      void onAborting(const States& states);
      void onError(const States& states);
      void onReset(const States& states);

      // Runs one call into the component (see the class comment).
      template <class Call>
      ReturnCode_t invoke(Call call);
      void errorUnlessOk(ReturnCode_t result);

      LightweightRTObject_var m_comp;
      OpenRTM::DataFlowComponent_var m_dfc;
      const ExecutionContextHandle_t m_handle;
      const bool m_joined;
      RTC_Utils::StateMachine<LifeCycleState, ExecutionMember> m_sm;
      // Held while a cycle runs; taken by retire() to wait for it.
      std::mutex m_cycleMutex;
      std::atomic<bool> m_retired;
      std::atomic<bool> m_unreachable;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_EXECUTIONMEMBER_H
