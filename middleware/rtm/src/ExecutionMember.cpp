/*
 * Drives one component's life cycle inside one execution context. The constructor binds entry, do
 * and exit actions to a state machine; request() asks for a state, and runCycle() runs the
 * machine, which calls back into the component under its context handle. Those calls pass through
 * invoke(), which turns CORBA system exceptions into a return code or into the unreachable flag. A
 * retired or unreachable member no longer runs cycles.
 */
#include "detail/ExecutionMember.h"

#include <rtm/PeerFailure.h>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // The states serve as indexes from zero, so the table needs one slot more than the highest,
      // ERROR_STATE.
      const int lifeCycleStateCount = ERROR_STATE + 1;
    }

    ExecutionMember::ExecutionMember(LightweightRTObject_ptr comp,
                                     OpenRTM::DataFlowComponent_ptr dfc,
                                     ExecutionContextHandle_t handle, bool joined)
      : m_comp(LightweightRTObject::_duplicate(comp)),
        m_dfc(OpenRTM::DataFlowComponent::_duplicate(dfc)), m_handle(handle), m_joined(joined),
        m_sm(lifeCycleStateCount), m_retired(false), m_unreachable(false)
    {
      m_sm.setListener(this);
      m_sm.setEntryAction(ACTIVE_STATE, &ExecutionMember::onActivated);
      m_sm.setDoAction(ACTIVE_STATE, &ExecutionMember::onExecute);
      m_sm.setPostDoAction(ACTIVE_STATE, &ExecutionMember::onStateUpdate);
      m_sm.setExitAction(ACTIVE_STATE, &ExecutionMember::onDeactivated);
      m_sm.setEntryAction(ERROR_STATE, &ExecutionMember::onAborting);
      m_sm.setDoAction(ERROR_STATE, &ExecutionMember::onError);
      m_sm.setExitAction(ERROR_STATE, &ExecutionMember::onReset);
      // The member starts inactive, so on_activated is not called until a move to ACTIVE has been
      // requested.
      m_sm.setStartState(States{INACTIVE_STATE, INACTIVE_STATE, INACTIVE_STATE});
    }

    bool ExecutionMember::refersTo(LightweightRTObject_ptr comp) const
    {
      return !CORBA::is_nil(comp) && m_comp->_is_equivalent(comp);
    }

    // The returned reference is borrowed from m_comp: a caller that keeps it must duplicate it.
    LightweightRTObject_ptr ExecutionMember::component() const
    {
      return m_comp.in();
    }

    ExecutionContextHandle_t ExecutionMember::handle() const
    {
      return m_handle;
    }

    bool ExecutionMember::joined() const
    {
      return m_joined;
    }

    LifeCycleState ExecutionMember::state() const
    {
      return m_sm.getState();
    }

    void ExecutionMember::request(LifeCycleState state)
    {
      m_sm.goTo(state);
    }

    void ExecutionMember::runCycle()
    {
      // Held for the whole cycle, so that retire() can wait for the component's callbacks to end.
      std::lock_guard<std::mutex> guard(m_cycleMutex);
      if (m_retired || m_unreachable)
        return;
      m_sm.worker();
    }

    // The flag is raised before the wait, so a cycle that starts later returns at once. A caller
    // running inside this member's cycle must pass false: it would otherwise wait for a mutex its
    // own thread holds.
    void ExecutionMember::retire(bool waitForCycle)
    {
      m_retired = true;
      if (waitForCycle)
        {
          // Taking the lock once is enough: it is granted when the running cycle has ended.
          std::lock_guard<std::mutex> guard(m_cycleMutex);
        }
    }

    bool ExecutionMember::unreachable() const
    {
      return m_unreachable;
    }

    // A failure classified as Gone sets m_unreachable and still returns RTC_OK, so a vanished peer
    // is skipped in later cycles and does not go to ERROR. Other system exceptions count as
    // RTC_ERROR, just as if the component had returned it.
    template <class Call>
    ReturnCode_t ExecutionMember::invoke(Call call)
    {
      try
        {
          return call();
        }
      catch (const CORBA::SystemException& e)
        {
          if (classifyFailure(e) != PeerFailure::Gone)
            return RTC_ERROR;
          m_unreachable = true;
        }
      return RTC_OK;
    }

    void ExecutionMember::errorUnlessOk(ReturnCode_t result)
    {
      if (result != RTC_OK)
        m_sm.goTo(ERROR_STATE);
    }

    // The result is ignored here and in the two calls below, but a peer found gone is still marked
    // unreachable.
    void ExecutionMember::notifyStartup()
    {
      invoke([this] { return m_dfc->on_startup(m_handle); });
    }

    void ExecutionMember::notifyShutdown()
    {
      invoke([this] { return m_dfc->on_shutdown(m_handle); });
    }

    void ExecutionMember::notifyRateChanged()
    {
      invoke([this] { return m_dfc->on_rate_changed(m_handle); });
    }

    void ExecutionMember::onActivated(const States&)
    {
      errorUnlessOk(invoke([this] { return m_dfc->on_activated(m_handle); }));
    }

    void ExecutionMember::onExecute(const States&)
    {
      errorUnlessOk(invoke([this] { return m_dfc->on_execute(m_handle); }));
    }

    void ExecutionMember::onStateUpdate(const States&)
    {
      errorUnlessOk(invoke([this] { return m_dfc->on_state_update(m_handle); }));
    }

    // The result is dropped: a component that fails in on_deactivated still leaves ACTIVE.
    void ExecutionMember::onDeactivated(const States&)
    {
      invoke([this] { return m_dfc->on_deactivated(m_handle); });
    }

    void ExecutionMember::onAborting(const States&)
    {
      invoke([this] { return m_dfc->on_aborting(m_handle); });
    }

    void ExecutionMember::onError(const States&)
    {
      invoke([this] { return m_dfc->on_error(m_handle); });
    }

    void ExecutionMember::onReset(const States&)
    {
      // A failed reset keeps the member in ERROR.
      errorUnlessOk(invoke([this] { return m_dfc->on_reset(m_handle); }));
    }
  } // namespace detail
} // namespace RTC
