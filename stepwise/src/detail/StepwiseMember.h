// The member record of the stepwise context: a member's bookkeeping and its
// worker thread.
#ifndef STEPWISE_DETAIL_STEPWISEMEMBER_H
#define STEPWISE_DETAIL_STEPWISEMEMBER_H

#include "detail/StepEndSignal.h"
#include "detail/StepwiseProxy.h"

#include <rtm/SystemLogger.h>

#include "stepwise/CheckedMutex.h"

#include <coil/Condition.h>
#include <coil/Task.h>
#include <coil/TimeMeasure.h>

#include <atomic>
#include <memory>
#include <string>

namespace RTC
{
  // The member's state as its own context reported it to the worker, or
  // why it could not be read (failure not empty: the removal reason).
  struct StepwiseExecutionContext::MemberStateReport
  {
    MemberStateReport();
    LifeCycleState state;
    std::string failure;
    coil::TimeValue readAt;
  };

  // A member's bookkeeping and its worker: the record's own thread executes
  // the member once per step command, again and again while the member
  // reports that it had no data, and measures the gross time of the step
  // and the net time of the last single execution. The worker also reads
  // the member's life-cycle state from the member's own context for the
  // master's status check: on command, and (when told to) as soon as it
  // has finished its part of every step, so that the reads of all members
  // overlap each other and the rest of the step instead of following one
  // another on the loop thread. Building a record starts its worker;
  // destroying it stops and joins the worker (an execution in progress is
  // finished first, but a pending stop starts no repetition).
  class StepwiseExecutionContext::Comp final : public coil::Task
  {
  public:
    enum Command : CORBA::Long
    {
      COMMAND_NONE = 0,
      COMMAND_EXECUTE = 1,
      COMMAND_STOP = 2,
      COMMAND_READ_STATE = 3
    };
    enum WorkerState : CORBA::Long
    {
      WORKER_NOT_STARTED = 0,
      WORKER_WAITING = 1,
      WORKER_EXECUTING = 2,
      WORKER_ENDED = 3
    };

    using StateReport = MemberStateReport;

    // Reads the member's naming name from its component profile (the one
    // value of "naming.names"; empty, with an ERROR line, unless there is
    // exactly one) and starts the worker.
    Comp(LightweightRTObject_ptr rtobj, OpenRTM::DataFlowComponent_ptr dfc,
         ExecutionContextHandle_t id);
    ~Comp() override;

    // The worker loop.
    int svc() override;
    // The stop handshake: returns once the worker thread has ended.
    int wait() override;

    // Name, execution status and the times so far (an execution in
    // progress is measured up to the call).
    StepwiseCompExecInfo getExecInfo();

    // Commands one step: the individual step counter grows by one and the
    // worker is told to execute. A given end signal hears when the member
    // has finished the step.
    void commandStep(const std::shared_ptr<stepwise::StepEndSignal>& endSignal =
                       std::shared_ptr<stepwise::StepEndSignal>());
    StepwiseCompExecStatus execStatus();
    // Back to READY_TO_EXEC after a step.
    void resetExecStatus();
    // Accepted only while an execution runs: the member is then executed
    // again when that execution returns. True when accepted.
    bool reportNoData();
    // Ends this step's repetitions after the execution in progress: the
    // data the member waits for can no longer come.
    void endRepetitions();

    CORBA::Long individualStepCounter();
    void resetIndividualStepCounter();

    // Whether the worker reads the member's state from its own context
    // once it has finished each step (not when that context is the
    // master).
    void readStateAfterSteps(bool read) { m_readsStateAfterSteps = read; }
    // Tells the worker to read the member's state from its own context.
    void commandStateRead();
    enum ReportWait
    {
      REPORT_TAKEN,
      NO_READ_PENDING,
      STILL_READING
    };
    // Takes the report of the last read, waiting up to `microseconds`
    // for a read still going on; a report is taken once.
    ReportWait takeStateReport(StateReport& report, long microseconds);

    LightweightRTObject_ptr rtobj() const { return m_rtobj.in(); }
    // The member's first owned context (a new reference); nil when it owns
    // none or the reference was given up. Asked for once
    // (get_owned_contexts) and kept for the record's life, so that a state
    // read is one remote call; a failing first request passes its
    // exception on and is repeated next time.
    ExecutionContext_var ownContext();
    // Gives the kept reference up for good; the loop does so when it ends,
    // while the contexts it names may still exist.
    void forgetOwnContext();
    SWPBase& proxy() { return m_proxy; }
    const std::string& namingName() const { return m_namingName; }
    bool toBeRemoved() const { return m_toBeRemoved; }
    // Marks the member for removal at the end of the step or status
    // check; the first reason given is kept for the log.
    void flagForRemoval(const std::string& reason);
    std::string removalReason() const;

  private:
    void readNamingName();
    // A stop has been commanded or taken: no other command may replace it.
    bool stopping() const STEPWISE_REQUIRES(m_mutex);
    // Runs the member while it reports no data; m_mutex is released while
    // the member runs.
    void executeStep() STEPWISE_REQUIRES(m_mutex);
    // One cycle of the proxy, with m_mutex released while it runs; false,
    // with what it threw in `failure`, when it threw.
    bool runMemberOnce(std::string& failure) STEPWISE_REQUIRES(m_mutex);
    // Reads the member's state with m_mutex released and keeps the report.
    void readOwnState() STEPWISE_REQUIRES(m_mutex);
    StateReport stateFromOwnContext();

    const LightweightRTObject_var m_rtobj;
    SWP<OpenRTM::DataFlowComponent_var> m_proxy;
    CORBA::Long m_individualStepCounter STEPWISE_GUARDED_BY(m_mutex);
    std::atomic<bool> m_toBeRemoved;
    std::string m_removalReason STEPWISE_GUARDED_BY(m_removalMutex);
    mutable stepwise::CheckedMutex m_removalMutex; // a leaf lock
    std::string m_namingName;                      // fixed after construction
    ExecutionContext_var m_ownContext STEPWISE_GUARDED_BY(m_ownContextMutex);
    bool m_ownContextKnown STEPWISE_GUARDED_BY(m_ownContextMutex);
    stepwise::CheckedMutex m_ownContextMutex; // a leaf lock
    std::atomic<bool> m_readsStateAfterSteps;
    // Requested, not reported yet.
    bool m_stateReadPending STEPWISE_GUARDED_BY(m_mutex);
    // A report not taken yet.
    bool m_stateReported STEPWISE_GUARDED_BY(m_mutex);
    StateReport m_stateReport STEPWISE_GUARDED_BY(m_mutex);
    CORBA::Long m_workerState STEPWISE_GUARDED_BY(m_mutex);
    CORBA::Long m_command STEPWISE_GUARDED_BY(m_mutex);
    // Cleared by commandStep.
    bool m_endRepetitions STEPWISE_GUARDED_BY(m_mutex);
    StepwiseCompExecStatus m_execStatus STEPWISE_GUARDED_BY(m_mutex);
    coil::TimeMeasure m_grosTimeMeasure STEPWISE_GUARDED_BY(m_mutex);
    coil::TimeMeasure m_netTimeMeasure STEPWISE_GUARDED_BY(m_mutex);
    // Given by commandStep, told and dropped once the step is done.
    std::shared_ptr<stepwise::StepEndSignal> m_endSignal STEPWISE_GUARDED_BY(m_mutex);
    stepwise::CheckedMutex m_mutex;
    coil::Condition<coil::Mutex> m_cond;       // the worker waits for commands
    coil::Condition<coil::Mutex> m_reportCond; // the loop waits for a state report
    Logger m_logger;
  };
} // namespace RTC

#endif // STEPWISE_DETAIL_STEPWISEMEMBER_H
