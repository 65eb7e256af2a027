// The stepping loop: the task body of a stepwise context.
//
// Every iteration takes one of three courses:
//  - plain: not a master, or a master whose members are not all ACTIVE; the
//    loop thread cycles every member's state machine once, as a periodic
//    context does (the proxies' gates decide what reaches the components);
//  - step: a master with every member ACTIVE, not paused and not at its step
//    limit; every member executes once in its own worker, all at once, and
//    the common step counter grows by one;
//  - pause: a master with every member ACTIVE that is paused or has just
//    reached its step limit; the loop waits until it is woken.
// After a plain or step iteration the loop sleeps for the rest of the period.
#include "stepwise/StepwiseExecutionContext.h"
#include "detail/MemberCallNote.h"
#include "detail/StepEndSignal.h"
#include "detail/StepwiseMember.h"
#include "detail/WorkerControl.h"

#include <corba_support/CaughtException.h>
#include <corba_support/PeerFailure.h>

#include <coil/Time.h>

#include <string>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace RTC
{
  namespace
  {
    const char* const loggerNamePrefix = "stepwise_ec_";
    // Timing is reported once per this many plain or step iterations + 1.
    const int iterationsPerTimingReport = 1000;
    // A step's end is polled for at this interval; woken at the end, the
    // loop waits no longer than this either.
    const long stepPollMicroseconds = 1000;
    // While a step goes on, the members that have finished it are checked
    // every this many polls: one that has gone ends the others' wait for
    // data it would have sent.
    const int pollsPerLivenessCheck = 100;

    // Every step sleeps 1 ms before it looks for the members' ends, and the
    // kernel may stretch each such sleep by the thread's timer slack (50 us
    // by default, 5 % of the sleep). The loop thread asks for the finest
    // slack, so that the sleep lasts about what it asks for; a period set
    // with set_rate is then kept more closely too.
    void tightenTimerSlack()
    {
#ifdef __linux__
      const unsigned long finestSlackNanoseconds = 1;
      prctl(PR_SET_TIMERSLACK, finestSlackNanoseconds, 0UL, 0UL, 0UL);
#endif
    }

  } // namespace

  int StepwiseExecutionContext::svc()
  {
    RTC::Logger& rtclog = m_logger;
    tightenTimerSlack();
    nameLoggerAfterOwner();
    RTC_TRACE(("svc()"));
    int iteration = 0;
    while (runIteration(iteration))
      {
      }
    for (const CompPtr& comp : members())
      comp->forgetOwnContext();
    return 0;
  }

  // The logger takes the owner's instance name. Without an owner (or when
  // the owner cannot be asked) it keeps its name and the loop runs anyway.
  // The owner is read from the profile directly, never through this
  // context's own object: an invocation in progress on this thread would
  // let the last reference go here, and the context would be destroyed on
  // its own loop thread, which cannot join itself.
  void StepwiseExecutionContext::nameLoggerAfterOwner()
  {
    RTC::Logger& rtclog = m_logger;
    RTObject_var owner;
    {
      stepwise::CheckedGuard guard(m_profileMutex);
      owner = RTObject::_duplicate(m_profile.owner.in());
    }
    if (CORBA::is_nil(owner.in()))
      {
        RTC_DEBUG(("svc(): no owner bound; the logger keeps its name"));
        return;
      }
    try
      {
        ComponentProfile_var ownerProfile = owner->get_component_profile();
        const std::string name = loggerNamePrefix + std::string(ownerProfile->instance_name.in());
        m_logger.setName(name.c_str());
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("svc(): cannot read the owner's instance name: " << e._name());
      }
  }

  // The control lock is held only to wait for start, to choose the course
  // and to count the step: the status check, the cycles and the step run
  // without it, so that membership and control requests land while members
  // are called or answer slowly.
  bool StepwiseExecutionContext::runIteration(int& iteration)
  {
    {
      stepwise::CheckedGuard guard(m_control.mutex);
      while (!m_control.running && m_svcContinue)
        m_control.cond.wait();
      if (!m_svcContinue)
        return false;
    }
    coil::TimeValue t0 = coil::gettimeofday();
    if (m_control.isMaster)
      checkStatus();
    CompList stepping;
    switch (chooseCourse(stepping))
      {
      case Course::Pause:
        // No time stamps, no sleep, no iteration counted.
        return m_svcContinue;
      case Course::Step:
        stepSystem(stepping);
        countStep();
        break;
      case Course::Plain:
        runPlainCourse();
        break;
      }
    coil::TimeValue t1 = coil::gettimeofday();
    coil::TimeValue execution = t1 - t0;
    const bool report = iteration > iterationsPerTimingReport;
    if (report)
      reportTiming(execution);
    sleepRestOfPeriod(execution, report);
    iteration = report ? 1 : iteration + 1;
    return m_svcContinue;
  }

  // The pause course waits here, under the control lock, until woken. A
  // step takes the members of the moment it is chosen: one added later has
  // not been checked yet.
  StepwiseExecutionContext::Course StepwiseExecutionContext::chooseCourse(CompList& stepping)
  {
    stepwise::CheckedGuard guard(m_control.mutex);
    if (!m_control.isMaster || !m_control.allActivated)
      return Course::Plain;
    if (!m_control.pausing && m_control.commonStepCounter == m_control.stepCounterUpToSus)
      m_control.pausing = true;
    if (m_control.pausing)
      {
        if (m_svcContinue)
          m_control.cond.wait();
        return Course::Pause;
      }
    m_control.stepInProgress = true;
    m_control.resetDuringStep = false;
    stepping = members();
    return Course::Step;
  }

  void StepwiseExecutionContext::countStep()
  {
    stepwise::CheckedGuard guard(m_control.mutex);
    if (!m_control.resetDuringStep)
      ++m_control.commonStepCounter;
    m_control.stepInProgress = false;
    m_control.resetDuringStep = false;
  }

  // A member whose cycle throws (its component cannot be reached) is removed
  // as a member whose step execution throws is; the loop goes on.
  void StepwiseExecutionContext::runPlainCourse()
  {
    bool failed = false;
    for (const CompPtr& comp : members())
      {
        try
          {
            comp->proxy().runCycle();
          }
        catch (...)
          {
            comp->flagForRemoval("its cycle failed: " + corba_support::caughtExceptionText());
            failed = true;
          }
      }
    if (failed)
      removeFlaggedMembers();
  }

  void StepwiseExecutionContext::stepSystem(const CompList& stepping)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("step system."));
    if (m_stepEnd)
      m_stepEnd->arm(stepping.size());
    for (const CompPtr& comp : stepping)
      comp->commandStep(m_stepEnd);
    waitForStepEnd(stepping);
    for (const CompPtr& comp : stepping)
      comp->resetExecStatus();
    RTC_TRACE(("all comps exec end. check status."));
    removeFlaggedMembers();
  }

  // Polls until every member has finished its part of the step. There is no
  // time-out, except that a context being destroyed stops waiting: its
  // records then finish their execution in progress and end. Once a member
  // has failed in this step (its process gone, say), or someone waits for
  // the step to end to remove a member or deactivate the owner, the others
  // stop repeating for data: what they wait for may have been that
  // member's, and the step could never end.
  void StepwiseExecutionContext::waitForStepEnd(const CompList& stepping)
  {
    RTC::Logger& rtclog = m_logger;
    bool repetitionsEnded = false;
    for (int poll = 1;; ++poll)
      {
        // With the step end signal the loop is woken at the step's end; the
        // poll's interval bounds each wait either way.
        if (m_stepEnd && !stepping.empty())
          m_stepEnd->awaitEnd(stepPollMicroseconds);
        else
          coil::sleep(coil::TimeValue(0, stepPollMicroseconds));
        if (stepping.empty())
          return;
        const bool checkLiveness = poll % pollsPerLivenessCheck == 0;
        bool finished = true;
        bool memberFailed = false;
        for (const CompPtr& comp : stepping)
          {
            const StepwiseCompExecStatus status = comp->execStatus();
            if (status == FINALIZED)
              continue; // removed during the step: its worker has stopped
            if (status != FINISHED_EXEC)
              finished = false;
            else if (checkLiveness && !comp->toBeRemoved())
              {
                const std::string gone = memberGone(*comp);
                if (!gone.empty())
                  comp->flagForRemoval(gone);
              }
            if (comp->toBeRemoved())
              memberFailed = true;
          }
        if (finished || !m_svcContinue)
          return;
        const bool endWanted = m_stepEndRequests > 0;
        if ((memberFailed || endWanted) && !repetitionsEnded)
          {
            if (memberFailed)
              {
                RTC_INFO(
                  ("a member failed in this step: the others are not executed again for data"));
              }
            else
              {
                RTC_INFO(("a member leaves or the owner is deactivated: this step ends without "
                          "more executions for data"));
              }
            for (const CompPtr& comp : stepping)
              comp->endRepetitions();
            repetitionsEnded = true;
          }
      }
  }

  std::string StepwiseExecutionContext::memberGone(Comp& comp)
  {
    MemberCallNote waiting(*this, comp.namingName());
    try
      {
        if (CORBA::is_nil(comp.rtobj()) || comp.rtobj()->_non_existent())
          return "its component no longer exists";
        return std::string();
      }
    catch (const CORBA::SystemException& e)
      {
        // Whatever the failure, a member that cannot be asked cannot finish
        // the step; the reason says which it was.
        switch (corba_support::classifyFailure(e))
          {
          case corba_support::PeerFailure::Gone:
            return std::string("its component is gone: ") + e._name();
          case corba_support::PeerFailure::Busy:
            return std::string("it does not answer: ") + e._name();
          case corba_support::PeerFailure::Other:
            break;
          }
        return std::string("its liveness check failed: ") + e._name();
      }
  }

  void StepwiseExecutionContext::reportTiming(const coil::TimeValue& execution)
  {
    RTC::Logger& rtclog = m_logger;
    coil::TimeValue cyclePeriod = period();
    coil::TimeValue executed = execution;
    RTC_PARANOID(("Period:    %f [s]", static_cast<double>(cyclePeriod)));
    RTC_PARANOID(("Execution: %f [s]", static_cast<double>(executed)));
    RTC_PARANOID(("Sleep:     %f [s]", static_cast<double>(cyclePeriod - executed)));
  }

  void StepwiseExecutionContext::sleepRestOfPeriod(const coil::TimeValue& execution, bool report)
  {
    RTC::Logger& rtclog = m_logger;
    coil::TimeValue cyclePeriod = period();
    coil::TimeValue executed = execution;
    coil::TimeValue t2 = coil::gettimeofday();
    if (!m_noSleep && static_cast<double>(cyclePeriod) > static_cast<double>(executed))
      {
        if (report)
          RTC_PARANOID(("sleeping..."));
        coil::sleep(coil::TimeValue(cyclePeriod - executed));
      }
    if (report)
      {
        coil::TimeValue t3 = coil::gettimeofday();
        RTC_PARANOID(("Slept:     %f [s]", static_cast<double>(t3 - t2)));
      }
  }
} // namespace RTC
