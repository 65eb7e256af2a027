// Member records and their worker threads.
#include "stepwise/StepwiseExecutionContext.h"
#include "stepwise/StepwiseUtility.h"
#include "detail/StepwiseMember.h"

#include <corba_support/CaughtException.h>

#include <rtm/NVUtil.h>

#include <coil/Time.h>
#include <coil/stringutil.h>

#include <cstdlib>
#include <exception>
#include <sstream>

namespace RTC
{
  namespace
  {
    const char* const namingNamesKey = "naming.names";
    const int timeMeasureSamples = 100;

    // Microseconds become nanoseconds: a span of 2 s and 500 usec gives sec 2 and nsec 500000.
    Time toRtcTime(coil::TimeValue& span)
    {
      Time time;
      time.sec = static_cast<CORBA::ULong>(span.sec());
      time.nsec = static_cast<CORBA::ULong>(span.usec() * 1000);
      return time;
    }

  } // namespace

  StepwiseExecutionContext::Comp::Comp(LightweightRTObject_ptr rtobj,
                                       OpenRTM::DataFlowComponent_ptr dfc,
                                       ExecutionContextHandle_t id)
    : m_rtobj(LightweightRTObject::_duplicate(rtobj)),
      m_proxy(OpenRTM::DataFlowComponent_var(OpenRTM::DataFlowComponent::_duplicate(dfc)), id),
      m_individualStepCounter(1), m_toBeRemoved(false), m_ownContextKnown(false),
      m_readsStateAfterSteps(false), m_stateReadPending(false), m_stateReported(false),
      m_workerState(WORKER_NOT_STARTED), m_command(COMMAND_NONE), m_endRepetitions(false),
      m_execStatus(READY_TO_EXEC), m_grosTimeMeasure(timeMeasureSamples),
      m_netTimeMeasure(timeMeasureSamples), m_cond(m_mutex.native()),
      m_reportCond(m_mutex.native()), m_logger("Comp")
  {
    readNamingName();
    activate();
  }

  // The initial state means something only while the failure text is empty; a reader has to look
  // at the failure first.
  StepwiseExecutionContext::MemberStateReport::MemberStateReport()
    : state(CREATED_STATE), readAt(0, 0)
  {
  }

  StepwiseExecutionContext::Comp::~Comp()
  {
    // The worker uses the members of this record, so it must have ended before they are destroyed.
    // This blocks until a member call in progress returns.
    wait();
  }

  void StepwiseExecutionContext::Comp::readNamingName()
  {
    RTC::Logger& rtclog = m_logger;
    coil::vstring names;
    RTObject_var rtc = RTObject::_narrow(m_rtobj.in());
    if (!CORBA::is_nil(rtc.in()))
      {
        ComponentProfile_var profile = rtc->get_component_profile();
        names = coil::split(NVUtil::toString(profile->properties, namingNamesKey), ",");
      }
    if (names.size() == 1)
      {
        m_namingName = names.front();
        return;
      }
    // Reached with no name or with several. Two names a.rtc and b.rtc give
    // "NamingNames[2]a.rtc,b.rtc,", and an object that is no RTObject gives "NamingNames[0]". The
    // record stays usable with an empty naming name.
    std::ostringstream text;
    text << "NamingNames[" << names.size() << "]";
    for (const std::string& name : names)
      text << name << ",";
    RTC_ERROR_STR(text.str());
  }

  int StepwiseExecutionContext::Comp::svc()
  {
    RTC::Logger& rtclog = m_logger;
    stepwise::CheckedGuard guard(m_mutex);
    m_workerState = WORKER_WAITING;
    for (;;)
      {
        switch (m_command)
          {
          case COMMAND_NONE:
            if (!m_cond.wait())
              {
                RTC_FATAL(("m_cond.wait() failed."));
                std::_Exit(1);
              }
            break;
          case COMMAND_EXECUTE:
            executeStep();
            break;
          case COMMAND_READ_STATE:
            m_command = COMMAND_NONE;
            readOwnState();
            break;
          default: // COMMAND_STOP
            m_command = COMMAND_NONE;
            m_workerState = WORKER_ENDED;
            m_execStatus = FINALIZED;
            // A read commanded meanwhile will not be made: whoever waits for
            // its report learns that none is coming.
            m_stateReadPending = false;
            m_reportCond.broadcast();
            return 0;
          }
      }
  }

  void StepwiseExecutionContext::Comp::executeStep()
  {
    m_workerState = WORKER_EXECUTING;
    m_command = COMMAND_NONE;
    m_grosTimeMeasure.tick();
    m_execStatus = WAITING_DATA;
    // A pending stop ends the repetitions after the execution in progress,
    // so that a member that never gets its data cannot keep the record
    // (and with it its context) from being destroyed.
    while (m_execStatus == WAITING_DATA && m_command != COMMAND_STOP && !m_endRepetitions)
      {
        m_execStatus = EXECUTING;
        m_netTimeMeasure.tick();
        std::string failure;
        if (!runMemberOnce(failure))
          {
            flagForRemoval("its execution failed: " + failure);
            m_execStatus = EXECUTING;
          }
        m_netTimeMeasure.tack();
      }
    m_grosTimeMeasure.tack();
    m_execStatus = FINISHED_EXEC;
    if (m_endSignal)
      {
        m_endSignal->memberFinished();
        m_endSignal.reset();
      }
    // The master's next status check needs this state. Read once the member
    // is seen to have finished, it takes nothing from the step: the master
    // still waits for its next poll and for the other members meanwhile.
    if (m_readsStateAfterSteps && m_command != COMMAND_STOP && !m_toBeRemoved)
      {
        m_stateReadPending = true;
        readOwnState();
      }
    m_workerState = WORKER_WAITING;
  }

  void StepwiseExecutionContext::Comp::readOwnState()
  {
    m_stateReported = false;
    StateReport report;
    {
      stepwise::CheckedUnlock unlocked(m_mutex);
      report = stateFromOwnContext();
    }
    m_stateReport = report;
    m_stateReported = true;
    m_stateReadPending = false;
    m_reportCond.signal();
  }

  // Called without m_mutex, since it makes remote calls. A CORBA failure becomes text in the
  // report and does not end the worker, and the time is noted in either case.
  StepwiseExecutionContext::Comp::StateReport StepwiseExecutionContext::Comp::stateFromOwnContext()
  {
    StateReport report;
    try
      {
        ExecutionContext_var own = ownContext();
        if (CORBA::is_nil(own.in()))
          report.failure = "it owns no execution context";
        else
          report.state = own->get_component_state(m_rtobj.in());
      }
    catch (const CORBA::Exception& e)
      {
        report.failure = std::string("its state cannot be read: ") + e._name();
      }
    report.readAt = coil::gettimeofday();
    return report;
  }

  void StepwiseExecutionContext::Comp::commandStateRead()
  {
    {
      stepwise::CheckedGuard guard(m_mutex);
      if (stopping())
        return;
      m_stateReported = false;
      m_stateReadPending = true;
      m_command = COMMAND_READ_STATE;
    }
    m_cond.signal();
  }

  StepwiseExecutionContext::Comp::ReportWait
  StepwiseExecutionContext::Comp::takeStateReport(StateReport& report, long microseconds)
  {
    stepwise::CheckedGuard guard(m_mutex);
    if (!m_stateReported && m_stateReadPending)
      m_reportCond.wait(microseconds / 1000000, (microseconds % 1000000) * 1000);
    if (m_stateReported)
      {
        report = m_stateReport;
        m_stateReported = false;
        return REPORT_TAKEN;
      }
    return m_stateReadPending ? STILL_READING : NO_READ_PENDING;
  }

  bool StepwiseExecutionContext::Comp::runMemberOnce(std::string& failure)
  {
    stepwise::CheckedUnlock unlocked(m_mutex);
    try
      {
        m_proxy.runCycle();
        return true;
      }
    catch (...)
      {
        failure = corba_support::caughtExceptionText();
      }
    return false;
  }

  // The remote request is made without the lock; of two threads that both
  // find the reference unknown, the first to come back keeps its answer.
  ExecutionContext_var StepwiseExecutionContext::Comp::ownContext()
  {
    {
      stepwise::CheckedGuard guard(m_ownContextMutex);
      if (m_ownContextKnown)
        return RTC::ExecutionContext::_duplicate(m_ownContext.in());
    }
    ExecutionContext_var found = stepwise::getFirstOwnedContext(m_rtobj.in());
    stepwise::CheckedGuard guard(m_ownContextMutex);
    if (!m_ownContextKnown)
      {
        m_ownContext = RTC::ExecutionContext::_duplicate(found.in());
        m_ownContextKnown = true;
      }
    return RTC::ExecutionContext::_duplicate(m_ownContext.in());
  }

  void StepwiseExecutionContext::Comp::forgetOwnContext()
  {
    stepwise::CheckedGuard guard(m_ownContextMutex);
    m_ownContext = RTC::ExecutionContext::_nil();
    m_ownContextKnown = true; // no later request asks for it again
  }

  void StepwiseExecutionContext::Comp::flagForRemoval(const std::string& reason)
  {
    {
      stepwise::CheckedGuard guard(m_removalMutex);
      if (m_removalReason.empty())
        m_removalReason = reason;
    }
    m_toBeRemoved = true;
  }

  std::string StepwiseExecutionContext::Comp::removalReason() const
  {
    stepwise::CheckedGuard guard(m_removalMutex);
    return m_removalReason;
  }

  int StepwiseExecutionContext::Comp::wait()
  {
    {
      stepwise::CheckedGuard guard(m_mutex);
      switch (m_workerState)
        {
        case WORKER_NOT_STARTED:
          m_command = COMMAND_STOP; // taken as soon as the worker starts
          break;
        case WORKER_WAITING:
        case WORKER_EXECUTING:
          m_command = COMMAND_STOP;
          m_cond.signal();
          break;
        default: // WORKER_ENDED
          break;
        }
    }
    return coil::Task::wait();
  }

  StepwiseCompExecInfo StepwiseExecutionContext::Comp::getExecInfo()
  {
    stepwise::CheckedGuard guard(m_mutex);
    StepwiseCompExecInfo info;
    info.name = CORBA::string_dup(m_namingName.c_str());
    info.status = m_execStatus;
    if (m_execStatus == EXECUTING || m_execStatus == WAITING_DATA)
      {
        m_grosTimeMeasure.tack();
        m_netTimeMeasure.tack();
      }
    info.grosTime = toRtcTime(m_grosTimeMeasure.interval());
    info.netTime = toRtcTime(m_netTimeMeasure.interval());
    return info;
  }

  // The worker is woken after the lock is released: woken inside it, the
  // worker would at once block on the lock the loop still holds and need a
  // second wake-up. The command is a level the worker reads under the lock,
  // so the order loses nothing.
  void StepwiseExecutionContext::Comp::commandStep(
    const std::shared_ptr<stepwise::StepEndSignal>& endSignal)
  {
    {
      stepwise::CheckedGuard guard(m_mutex);
      if (stopping())
        return; // removed while the loop still stepped it
      ++m_individualStepCounter;
      m_command = COMMAND_EXECUTE;
      m_endRepetitions = false;
      m_endSignal = endSignal;
    }
    m_cond.signal();
  }

  void StepwiseExecutionContext::Comp::endRepetitions()
  {
    stepwise::CheckedGuard guard(m_mutex);
    m_endRepetitions = true;
  }

  StepwiseCompExecStatus StepwiseExecutionContext::Comp::execStatus()
  {
    stepwise::CheckedGuard guard(m_mutex);
    return m_execStatus;
  }

  void StepwiseExecutionContext::Comp::resetExecStatus()
  {
    stepwise::CheckedGuard guard(m_mutex);
    if (m_execStatus != FINALIZED)
      m_execStatus = READY_TO_EXEC;
  }

  bool StepwiseExecutionContext::Comp::stopping() const
  {
    return m_command == COMMAND_STOP || m_workerState == WORKER_ENDED;
  }

  bool StepwiseExecutionContext::Comp::reportNoData()
  {
    stepwise::CheckedGuard guard(m_mutex);
    if (m_execStatus != EXECUTING)
      return false;
    m_execStatus = WAITING_DATA;
    return true;
  }

  CORBA::Long StepwiseExecutionContext::Comp::individualStepCounter()
  {
    stepwise::CheckedGuard guard(m_mutex);
    return m_individualStepCounter;
  }

  void StepwiseExecutionContext::Comp::resetIndividualStepCounter()
  {
    stepwise::CheckedGuard guard(m_mutex);
    m_individualStepCounter = 1;
  }
} // namespace RTC
