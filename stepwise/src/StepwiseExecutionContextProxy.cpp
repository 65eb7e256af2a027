// Member proxies: the life-cycle state machine of one member and the gates
// that decide which of its callbacks this context delivers.
#include "stepwise/StepwiseExecutionContext.h"
#include "detail/StepwiseProxy.h"

namespace RTC
{
  namespace
  {
    // Sizes the state machine's per-state action tables, which LifeCycleState values index: the
    // states run from 0 to 3, so ERROR_STATE needs the fourth slot.
    const int lifeCycleStateCount = 4; // CREATED, INACTIVE, ACTIVE, ERROR
  }

  StepwiseExecutionContext::SWPBase::StateMachine::StateMachine(int num_of_state)
    : RTC_Utils::StateMachine<LifeCycleState, SWPBase>(num_of_state)
  {
  }

  // Forces the state without a transition. With curr and next equal, the following worker() call
  // finds nothing pending, so no entry or exit action runs: going from ACTIVE to INACTIVE this way
  // does not call on_deactivated. prev keeps its old value.
  void StepwiseExecutionContext::SWPBase::StateMachine::setState(LifeCycleState state)
  {
    // Both fields change under one lock; otherwise a cycle could read the new curr with the old
    // next and take the difference for a requested transition.
    coil::Guard<coil::Mutex> guard(m_mutex);
    m_states.curr = state;
    m_states.next = state;
  }

  StepwiseExecutionContext::SWPBase::SWPBase(ExecutionContextHandle_t id)
    : m_logger("SWPBase"), m_ecId(id), m_stateMachine(lifeCycleStateCount),
      m_execMode(EXEC_MODE_WITHHOLD), m_role(ROLE_OWNER), m_execPermitted(false)
  {
    // The actions are SWPBase member pointers invoked on this listener, so the calls land in the
    // SWP<T> overrides. CREATED and INACTIVE get no action, and on_startup, on_shutdown and
    // on_rate_changed are not tied to a state.
    m_stateMachine.setListener(this);
    m_stateMachine.setEntryAction(ACTIVE_STATE, &SWPBase::on_activated);
    m_stateMachine.setDoAction(ACTIVE_STATE, &SWPBase::on_execute);
    m_stateMachine.setPostDoAction(ACTIVE_STATE, &SWPBase::on_state_update);
    m_stateMachine.setExitAction(ACTIVE_STATE, &SWPBase::on_deactivated);
    m_stateMachine.setEntryAction(ERROR_STATE, &SWPBase::on_aborting);
    m_stateMachine.setDoAction(ERROR_STATE, &SWPBase::on_error);
    m_stateMachine.setExitAction(ERROR_STATE, &SWPBase::on_reset);

    States start;
    start.curr = INACTIVE_STATE;
    start.prev = INACTIVE_STATE;
    start.next = INACTIVE_STATE;
    m_stateMachine.setStartState(start);
    m_stateMachine.goTo(INACTIVE_STATE);
  }

  StepwiseExecutionContext::SWPBase::~SWPBase() = default;

  // One call makes one step: either the exit and entry actions of a pending transition, or the do
  // and post-do actions of the current state. After a requested activation, on_activated and the
  // first on_execute therefore fall in different cycles.
  void StepwiseExecutionContext::SWPBase::runCycle()
  {
    m_stateMachine.worker();
  }

  LifeCycleState StepwiseExecutionContext::SWPBase::currentState()
  {
    return m_stateMachine.getState();
  }

  // ---- SWP<T> -----------------------------------------------------------

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_startup()
  {
    RTC::Logger& rtclog = m_logger;
    if (!deliversLifeCycle())
      return;
    RTC_TRACE(("call on_startup"));
    m_compRef->on_startup(m_ecId);
  }

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_shutdown()
  {
    RTC::Logger& rtclog = m_logger;
    if (!deliversLifeCycle())
      return;
    RTC_TRACE(("call on_shutdown"));
    m_compRef->on_shutdown(m_ecId);
  }

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_activated(const States&)
  {
    RTC::Logger& rtclog = m_logger;
    // A withheld callback does not hold back the state change: the method returns without
    // requesting an error, just as if the component had answered RTC_OK.
    if (!deliversLifeCycle())
      return;
    RTC_TRACE(("call on_activated"));
    if (m_compRef->on_activated(m_ecId) != RTC_OK)
      requestError();
  }

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_deactivated(const States&)
  {
    RTC::Logger& rtclog = m_logger;
    if (!deliversLifeCycle())
      return;
    RTC_TRACE(("call on_deactivated"));
    // The result is dropped, so a component cannot veto or redirect its deactivation.
    m_compRef->on_deactivated(m_ecId);
  }

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_aborting(const States&)
  {
    RTC::Logger& rtclog = m_logger;
    if (!deliversLifeCycle())
      return;
    RTC_TRACE(("call on_aborting"));
    m_compRef->on_aborting(m_ecId);
  }

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_error(const States&)
  {
    RTC::Logger& rtclog = m_logger;
    if (!deliversLifeCycle())
      return;
    RTC_PARANOID(("call on_error"));
    m_compRef->on_error(m_ecId);
  }

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_reset(const States&)
  {
    RTC::Logger& rtclog = m_logger;
    if (!deliversLifeCycle())
      return;
    RTC_TRACE(("call on_reset"));
    // A failed reset requests the error state again instead of leaving the member inactive.
    if (m_compRef->on_reset(m_ecId) != RTC_OK)
      requestError();
  }

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_execute(const States&)
  {
    RTC::Logger& rtclog = m_logger;
    // Per-cycle callbacks pass the execution gate, not the life-cycle one, so a member can change
    // state here without being executed here.
    if (!deliversExecution())
      return;
    RTC_PARANOID(("call on_execute"));
    if (m_compRef->on_execute(m_ecId) != RTC_OK)
      requestError();
  }

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_state_update(const States&)
  {
    RTC::Logger& rtclog = m_logger;
    if (!deliversExecution())
      return;
    RTC_PARANOID(("call on_state_update"));
    if (m_compRef->on_state_update(m_ecId) != RTC_OK)
      requestError();
  }

  template <class T>
  void StepwiseExecutionContext::SWP<T>::on_rate_changed()
  {
    RTC::Logger& rtclog = m_logger;
    if (!deliversLifeCycle())
      return;
    RTC_TRACE(("call on_rate_changed"));
    m_compRef->on_rate_changed(m_ecId);
  }

  // The member templates are defined in this source file, so a proxy for another component type
  // needs its own instantiation here or it will not link.
  template class StepwiseExecutionContext::SWP<OpenRTM::DataFlowComponent_var>;
} // namespace RTC
