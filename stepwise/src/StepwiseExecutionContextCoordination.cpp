// Master and participant coordination: the master's status check, the
// coordination status, and the reports that reach a context from its
// members and from a master.
#include "stepwise/StepwiseExecutionContext.h"
#include "stepwise/StepwiseUtility.h"
#include "detail/MemberCallNote.h"
#include "detail/StepwiseMember.h"
#include "detail/WorkerControl.h"

#include <coil/Guard.h>
#include <coil/Time.h>

namespace RTC
{
  namespace
  {
    // How long the status check waits for a member's own context to report
    // a transition that the master handed to it.
    const double transitionWaitSeconds = 1.0;
    const long transitionPollMicroseconds = 1000;
  } // namespace

  bool StepwiseExecutionContext::ownsThisContext(ExecutionContext_ptr context)
  {
    return !CORBA::is_nil(context) && context->_is_equivalent(m_selfRef.in());
  }

  void StepwiseExecutionContext::checkStatus()
  {
    RTC::Logger& rtclog = m_logger;
    if (!m_control.isMaster)
      return;
    bool allActive = true;
    const CompList list = members();
    for (const CompPtr& comp : list)
    {
      const SWPBase::States states = comp->proxy().stateMachine().getStates();
      if (states.curr == ACTIVE_STATE && states.next != states.curr)
      {
        RTC_INFO(("Component state changed."));
        allActive = false;
        pushPendingTransition(*comp, states);
      }
      else
      {
        adoptOwnContextState(*comp, allActive);
      }
    }
    if (allActive != m_control.allActivated)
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
      ExecutionContext_ptr own = comp.ownContext();
      if (ownsThisContext(own))
        return;
      if (CORBA::is_nil(own))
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
      comp.flagForRemoval(std::string("its state cannot be handed to its own context: ") + e._name());
    }
  }

  // A participant's state is the one its own context reports; this context
  // adopts it without running any action. The owner's own context is this
  // one: its state here is authoritative and a request not yet carried out
  // (an activation, say) stays pending instead of being read back over.
  void StepwiseExecutionContext::adoptOwnContextState(Comp& comp, bool& allActive)
  {
    MemberCallNote waiting(*this, comp.namingName());
    try
    {
      ExecutionContext_ptr own = comp.ownContext();
      if (CORBA::is_nil(own))
      {
        comp.flagForRemoval("it owns no execution context");
        return;
      }
      SWPBase::StateMachine& machine = comp.proxy().stateMachine();
      if (ownsThisContext(own))
      {
        const SWPBase::States states = machine.getStates();
        if (states.curr != ACTIVE_STATE || states.next != states.curr)
          allActive = false;
        return;
      }
      const LifeCycleState state = own->get_component_state(comp.rtobj());
      machine.setState(state);
      if (state != ACTIVE_STATE)
        allActive = false;
    }
    catch (const CORBA::Exception& e)
    {
      comp.flagForRemoval(std::string("its state cannot be read: ") + e._name());
    }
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

  StepwiseStatus StepwiseExecutionContext::get_stepwise_status()
  {
    coil::Guard<coil::Mutex> guard(m_control.mutex);
    if (!m_control.isMaster)
      return NOT_MASTER;
    if (!m_control.allActivated)
      return WAITING_ALL_ACTIVATED;
    if (m_control.pausing)
      return PAUSING;
    return ALL_ACTIVATED;
  }
} // namespace RTC
