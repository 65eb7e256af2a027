// Master and participant coordination: the master's status check, the
// coordination status, and the reports that reach a context from its
// members and from a master.
#include "stepwise/StepwiseExecutionContext.h"
#include "stepwise/StepwiseUtility.h"
#include "detail/MemberCallNote.h"
#include "detail/StepwiseMember.h"
#include "detail/WorkerControl.h"

#include <coil/Time.h>

namespace RTC
{
  namespace
  {
    // How long the status check waits for a member's own context to report
    // a transition that the master handed to it.
    const double transitionWaitSeconds = 1.0;
    const long transitionPollMicroseconds = 1000;
    // A state a worker read at the end of its step is taken by the status
    // check that follows the step when it is no older than this (a few of
    // the step's 1 ms completion polls); an older one, as after the rest of
    // a long period was slept, is read again.
    const double stateReportMaxAgeSeconds = 0.003;
    // The check waits for a commanded read in slices of this length, so
    // that a context being destroyed stops waiting.
    const long stateReportWaitMicroseconds = 10000;
  } // namespace

  bool StepwiseExecutionContext::ownsThisContext(ExecutionContext_ptr context)
  {
    return !CORBA::is_nil(context) && context->_is_equivalent(m_selfRef.in());
  }

  // The members' states are read by their workers, all at once: the state a
  // worker read when it finished the step that has just ended is taken (its
  // read awaited if it still goes on), and the members without such a
  // recent report are told to read it now and are waited for together.
  // Every read is collected by the check that follows it, used or not, so
  // that a report never stands for a later moment. The check runs without
  // the control lock; its finding that every member is active is adopted
  // only if the membership has not changed meanwhile (a member added since
  // has not been checked).
  void StepwiseExecutionContext::checkStatus()
  {
    RTC::Logger& rtclog = m_logger;
    if (!m_control.isMaster)
      return;
    bool allActive = true;
    const unsigned long version = membershipVersion();
    const CompList list = members();
    CompList reading;
    for (const CompPtr& comp : list)
      {
        Comp::StateReport report;
        const bool reported = awaitStateReport(*comp, report);
        const SWPBase::States states = comp->proxy().stateMachine().getStates();
        if (states.curr == ACTIVE_STATE && states.next != states.curr)
          {
            RTC_INFO(("Component state changed."));
            allActive = false;
            pushPendingTransition(*comp, states);
            continue;
          }
        if (checkedWithoutRead(*comp, allActive))
          continue;
        if (reported && recent(report))
          {
            adoptReportedState(*comp, report, allActive);
            continue;
          }
        comp->commandStateRead();
        reading.push_back(comp);
      }
    for (const CompPtr& comp : reading)
      {
        Comp::StateReport report;
        if (awaitStateReport(*comp, report))
          adoptReportedState(*comp, report, allActive);
        else
          allActive = false;
      }
    {
      stepwise::CheckedGuard guard(m_control.mutex);
      const bool current = !allActive || version == membershipVersion();
      if (current && allActive != m_control.allActivated)
        {
          m_control.allActivated = allActive;
          for (const CompPtr& comp : list)
            comp->proxy().setExecPermitted(allActive);
          if (allActive)
            {
              RTC_TRACE(("owner and participants all activate."));
              for (const CompPtr& comp : list)
                comp->activate();
            }
          else
            {
              m_control.pausing = false;
            }
        }
    }
    removeFlaggedMembers();
  }

  // A transition out of ACTIVE requested in this context is handed to the
  // member's own context, and the check waits (bounded) until that context
  // reports it. When the member's own context is this one (the owner), this
  // loop carries the transition out itself in the plain course that follows,
  // so there is nothing to hand over or wait for. A member whose context
  // cannot be reached, or that owns none, is removed.
  void StepwiseExecutionContext::pushPendingTransition(Comp& comp, const SWPBase::States& states)
  {
    RTC::Logger& rtclog = m_logger;
    MemberCallNote waiting(*this, comp.namingName());
    try
      {
        ExecutionContext_var own = comp.ownContext();
        if (ownsThisContext(own.in()))
          return;
        if (CORBA::is_nil(own.in()))
          {
            comp.flagForRemoval("it owns no execution context");
            return;
          }
        StepwiseExecutionContextService_var service =
          stepwise::getComponentStepwiseService(comp.rtobj());
        if (!CORBA::is_nil(service.in()))
          service->change_state(states.next);
        coil::TimeValue started = coil::gettimeofday();
        while (own->get_component_state(comp.rtobj()) != states.next)
          {
            coil::TimeValue now = coil::gettimeofday();
            if (static_cast<double>(now - started) > transitionWaitSeconds)
              {
                RTC_ERROR_STR("the context of " << comp.namingName()
                                                << " did not report the requested state in time");
                return;
              }
            coil::sleep(coil::TimeValue(0, transitionPollMicroseconds));
          }
      }
    catch (const CORBA::Exception& e)
      {
        comp.flagForRemoval(std::string("its state cannot be handed to its own context: ") +
                            e._name());
      }
  }

  // A participant's state is the one its own context reports; this context
  // adopts it without running any action. The owner's own context is this
  // one: its state here is authoritative and a request not yet carried out
  // (an activation, say) stays pending instead of being read back over.
  // Finding the member's own context is asked of the member once; a member
  // that owns none, or cannot say, is removed.
  bool StepwiseExecutionContext::checkedWithoutRead(Comp& comp, bool& allActive)
  {
    MemberCallNote waiting(*this, comp.namingName());
    try
      {
        ExecutionContext_var own = comp.ownContext();
        if (CORBA::is_nil(own.in()))
          {
            comp.flagForRemoval("it owns no execution context");
            return true;
          }
        const bool here = ownsThisContext(own.in());
        comp.readStateAfterSteps(!here);
        if (!here)
          return false;
        const SWPBase::States states = comp.proxy().stateMachine().getStates();
        if (states.curr != ACTIVE_STATE || states.next != states.curr)
          allActive = false;
      }
    catch (const CORBA::Exception& e)
      {
        comp.flagForRemoval(std::string("its state cannot be read: ") + e._name());
      }
    return true;
  }

  bool StepwiseExecutionContext::recent(const Comp::StateReport& report)
  {
    const coil::TimeValue age = coil::gettimeofday() - report.readAt;
    return static_cast<double>(age) <= stateReportMaxAgeSeconds;
  }

  // Only a context being destroyed stops waiting.
  bool StepwiseExecutionContext::awaitStateReport(Comp& comp, Comp::StateReport& report)
  {
    MemberCallNote waiting(*this, comp.namingName());
    for (;;)
      {
        switch (comp.takeStateReport(report, stateReportWaitMicroseconds))
          {
          case Comp::REPORT_TAKEN:
            return true;
          case Comp::NO_READ_PENDING:
            return false;
          default: // STILL_READING
            if (!m_svcContinue)
              return false;
          }
      }
  }

  void StepwiseExecutionContext::adoptReportedState(Comp& comp, const Comp::StateReport& report,
                                                    bool& allActive)
  {
    if (!report.failure.empty())
      {
        comp.flagForRemoval(report.failure);
        return;
      }
    comp.proxy().stateMachine().setState(report.state);
    if (report.state != ACTIVE_STATE)
      allActive = false;
  }

  void StepwiseExecutionContext::change_state(LifeCycleState state)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_INFO(("called change state."));
    const CompList list = members();
    if (list.empty())
      return;
    list.front()->proxy().stateMachine().goTo(state);
  }

  void StepwiseExecutionContext::notify_no_data(const std::string& name)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_PARANOID(("called notify_no_data."));
    for (const CompPtr& comp : members())
      if (comp->namingName() == name)
        comp->reportNoData();
  }

  // Read from the current flags, without the control lock: the status
  // answers at any moment, also while a step or a status check runs.
  // PAUSING means that no step runs any more: a pause asked for during a
  // step shows once that step has ended. pausing is read before
  // stepInProgress: a step chosen before the pause was asked for is seen.
  StepwiseStatus StepwiseExecutionContext::get_stepwise_status()
  {
    if (!m_control.isMaster)
      return NOT_MASTER;
    if (!m_control.allActivated)
      return WAITING_ALL_ACTIVATED;
    if (m_control.pausing && !m_control.stepInProgress)
      return PAUSING;
    return ALL_ACTIVATED;
  }
} // namespace RTC
