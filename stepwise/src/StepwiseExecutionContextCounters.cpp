// Step counters, pausing, step limits and the per-name queries.
#include "stepwise/StepwiseExecutionContext.h"
#include "detail/StepwiseMember.h"
#include "detail/WorkerControl.h"

#include <cstdint>
#include <limits>

namespace RTC
{
  namespace
  {
    // counter + steps, kept within the counter's range.
    CORBA::Long limitAfter(CORBA::Long counter, CORBA::Long steps)
    {
      // The sum is formed in 64 bits, where two 32-bit operands cannot overflow, and is clamped
      // only afterwards. A counter of 2147483640 with 100 steps gives 2147483740, which is
      // returned as 2147483647.
      const std::int64_t limit = static_cast<std::int64_t>(counter) + steps;
      if (limit > std::numeric_limits<CORBA::Long>::max())
        return std::numeric_limits<CORBA::Long>::max();
      if (limit < std::numeric_limits<CORBA::Long>::min())
        return std::numeric_limits<CORBA::Long>::min();
      return static_cast<CORBA::Long>(limit);
    }
  } // namespace

  CORBA::Long StepwiseExecutionContext::get_common_step_counter()
  {
    // Read without the control mutex, which the loop holds for a whole step, so a query does not
    // wait for the step to end.
    return m_control.commonStepCounter;
  }

  CORBA::Long StepwiseExecutionContext::get_individual_step_counter(const std::string& name)
  {
    RTC::Logger& rtclog = m_logger;
    const CompPtr comp = findMember(name);
    if (!comp)
      {
        RTC_ERROR_STR("no rtc :" << name);
        // Since counters are counted up from a start value, -1 is left to tell the caller that no
        // member has this name.
        return -1;
      }
    return comp->individualStepCounter();
  }

  // A step in progress then does not count: the count starts afresh.
  void StepwiseExecutionContext::reset_common_step_counter()
  {
    stepwise::CheckedGuard guard(m_control.mutex);
    m_control.resetDuringStep = m_control.stepInProgress;
    m_control.commonStepCounter = 1;
    m_control.stepCounterUpToSus = -1;
    for (const CompPtr& comp : members())
      comp->resetIndividualStepCounter();
  }

  void StepwiseExecutionContext::reset_individual_step_counter(const std::string& name)
  {
    RTC::Logger& rtclog = m_logger;
    const CompPtr comp = findMember(name);
    if (!comp)
      {
        RTC_ERROR_STR("no rtc :" << name);
        return;
      }
    comp->resetIndividualStepCounter();
  }

  // Noticed by the loop's next iteration; the step in progress ends first.
  // Under the control lock, so that it falls before or after the loop's
  // choice of a step, never into it (see get_stepwise_status).
  void StepwiseExecutionContext::pause_execution()
  {
    stepwise::CheckedGuard guard(m_control.mutex);
    m_control.pausing = true;
  }

  void StepwiseExecutionContext::resume_execution()
  {
    stepwise::CheckedGuard guard(m_control.mutex);
    m_control.pausing = false;
    m_control.cond.signal();
  }

  // A step in progress is not one of the `steps`: the limit counts from
  // the count it ends with.
  void StepwiseExecutionContext::set_step_counter_up_to_sus(CORBA::Long steps)
  {
    stepwise::CheckedGuard guard(m_control.mutex);
    const bool stepCounts = m_control.stepInProgress && !m_control.resetDuringStep;
    const CORBA::Long counter = m_control.commonStepCounter;
    m_control.stepCounterUpToSus = limitAfter(stepCounts ? limitAfter(counter, 1) : counter, steps);
  }

  void StepwiseExecutionContext::reset_step_counter_up_to_sus()
  {
    stepwise::CheckedGuard guard(m_control.mutex);
    m_control.stepCounterUpToSus = -1;
  }

  TargetCompList* StepwiseExecutionContext::get_target_components()
  {
    const CompList list = members();
    TargetCompList_var names = new TargetCompList;
    names->length(static_cast<CORBA::ULong>(list.size()));
    for (CORBA::ULong i = 0; i < names->length(); ++i)
      names[i] = CORBA::string_dup(list[i]->namingName().c_str());
    return names._retn();
  }

  // The same removal as remove_component: the member is detached too.
  void StepwiseExecutionContext::remove_from_target(const std::string& name)
  {
    const CompPtr comp = findMember(name);
    if (comp)
      removeMember(comp, " from the targets");
  }

  StepwiseSystemExecInfo* StepwiseExecutionContext::get_every_component_status()
  {
    // Asked for by every status query of a tool: routine, not news.
    RTC::Logger& rtclog = m_logger;
    RTC_DEBUG(("get_exec_states"));
    // Both the length and the entries come from this one copy, so a member that joins or leaves
    // meanwhile cannot make the index run past the list.
    const CompList list = members();
    StepwiseSystemExecInfo_var info = new StepwiseSystemExecInfo;
    info->execcount = static_cast<double>(m_control.commonStepCounter);
    info->compExecInfo.length(static_cast<CORBA::ULong>(list.size()));
    for (CORBA::ULong i = 0; i < info->compExecInfo.length(); ++i)
      info->compExecInfo[i] = list[i]->getExecInfo();
    return info._retn();
  }
} // namespace RTC
