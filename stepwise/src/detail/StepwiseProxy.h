// The member proxies of the stepwise context: a member's life-cycle state
// machine and the gates that decide which of its callbacks reach it.
#ifndef STEPWISE_DETAIL_STEPWISEPROXY_H
#define STEPWISE_DETAIL_STEPWISEPROXY_H

#include "stepwise/StepwiseExecutionContext.h"

#include <rtm/StateMachine.h>
#include <rtm/SystemLogger.h>

#include <atomic>

namespace RTC
{
  // One member's component as this context sees it: the handle under which
  // the component knows this context, its life-cycle state machine and the
  // three gates that decide which callbacks reach the component.
  //
  // State machine: entry ACTIVE on_activated, do ACTIVE on_execute, post-do
  // ACTIVE on_state_update, exit ACTIVE on_deactivated; entry ERROR
  // on_aborting, do ERROR on_error, exit ERROR on_reset. Transitions happen
  // only in runCycle(); requests (goTo) may come from any thread.
  //
  // Gates: the life-cycle callbacks (on_startup, on_shutdown, on_activated,
  // on_deactivated, on_aborting, on_error, on_reset, on_rate_changed) reach
  // the component only in the owner role; on_execute and on_state_update
  // only with the execution mode "deliver" and execution permitted.
  class StepwiseExecutionContext::SWPBase
  {
  public:
    typedef RTC_Utils::StateHolder<LifeCycleState> States;
    // The middleware's state machine plus setState: the status check adopts
    // a member's state from its own context with one write under the
    // machine's lock, which the middleware offers only to derived classes.
    class StateMachine : public RTC_Utils::StateMachine<LifeCycleState, SWPBase>
    {
    public:
      explicit StateMachine(int num_of_state);
      // Makes state both the current and the next state (nothing pending)
      // without running any action; prev is kept. A request that races
      // with it is either overwritten or arrives after it, never half-seen.
      void setState(LifeCycleState state);
    };

    enum ExecMode : CORBA::Long
    {
      EXEC_MODE_DELIVER = 1,
      EXEC_MODE_WITHHOLD = 2
    };
    enum Role : CORBA::Long
    {
      ROLE_OWNER = 1,
      ROLE_PARTICIPANT = 2
    };

    // INACTIVE with no transition pending; execution withheld, owner role,
    // execution not permitted.
    explicit SWPBase(ExecutionContextHandle_t id);
    virtual ~SWPBase();

    SWPBase(const SWPBase&) = delete;
    SWPBase& operator=(const SWPBase&) = delete;

    virtual void on_startup() = 0;
    virtual void on_shutdown() = 0;
    virtual void on_activated(const States& states) = 0;
    virtual void on_deactivated(const States& states) = 0;
    virtual void on_aborting(const States& states) = 0;
    virtual void on_error(const States& states) = 0;
    virtual void on_reset(const States& states) = 0;
    virtual void on_execute(const States& states) = 0;
    virtual void on_state_update(const States& states) = 0;
    virtual void on_rate_changed() = 0;

    // One cycle of the state machine, on the calling thread. A CORBA
    // exception of a component call passes to the caller.
    virtual void runCycle();
    // The current state, read under the machine's lock.
    virtual LifeCycleState currentState();

    // Requests, overwrites and reads of the states (all locked).
    StateMachine& stateMachine() { return m_stateMachine; }

    ExecutionContextHandle_t handle() const { return m_ecId; }

    void setExecMode(ExecMode mode) { m_execMode = mode; }
    void setRole(Role role) { m_role = role; }
    void setExecPermitted(bool permitted) { m_execPermitted = permitted; }
    CORBA::Long execMode() const { return m_execMode; }
    CORBA::Long role() const { return m_role; }
    bool execPermitted() const { return m_execPermitted; }

  protected:
    bool deliversLifeCycle() const { return m_role == ROLE_OWNER; }
    bool deliversExecution() const { return m_execMode == EXEC_MODE_DELIVER && m_execPermitted; }
    // A failed callback moves the member to ERROR on a later cycle.
    void requestError() { m_stateMachine.goTo(ERROR_STATE); }

    Logger m_logger;
    const ExecutionContextHandle_t m_ecId;
    StateMachine m_stateMachine;
    // The gates are written under the context's control lock (or by
    // deactivate_component) and read by whichever thread cycles the member.
    std::atomic<CORBA::Long> m_execMode;
    std::atomic<CORBA::Long> m_role;
    std::atomic<bool> m_execPermitted;
  };

  // The proxy over a component reference type T (a _var type); it owns a
  // duplicate of the reference it is given.
  template <class T>
  class StepwiseExecutionContext::SWP : public StepwiseExecutionContext::SWPBase
  {
  public:
    // Keeps a duplicate of comp.
    SWP(const T& comp, ExecutionContextHandle_t id) : SWPBase(id), m_compRef(comp) {}

    void on_startup() override;
    void on_shutdown() override;
    void on_activated(const States& states) override;
    void on_deactivated(const States& states) override;
    void on_aborting(const States& states) override;
    void on_error(const States& states) override;
    void on_reset(const States& states) override;
    void on_execute(const States& states) override;
    void on_state_update(const States& states) override;
    void on_rate_changed() override;

  private:
    T m_compRef;
  };
} // namespace RTC

#endif // STEPWISE_DETAIL_STEPWISEPROXY_H
