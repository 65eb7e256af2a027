// The stepwise execution context: an execution-context type that runs its
// members in lock-step steps.
//
// Every component normally owns a stepwise context of its own (it is bound
// first, as the owner). A context to which further components are added with
// add_component becomes a master: once every member is ACTIVE it executes
// all of them once per step, each in a worker thread of its own and all at
// once, and a step ends only when every member has finished. A member that
// reports that it had no input data (notify_no_data) is executed again within
// the same step. The master follows its participants' life-cycle states from
// their own contexts and leaves their life-cycle actions to those contexts.
//
// Each context serves a StepwiseExecutionContextService whose stringified
// reference is the "IOR" property of its profile; a master also carries
// "IsMaster" = "True".
//
// Threads: the ORB's request threads, the context's loop thread (svc, from
// the first start() to destruction) and one worker thread per member.
//
// Locks, outermost first:
//  - m_control.mutex, the control lock: control flags, counters and every
//    membership change. The loop holds it for the whole working part of an
//    iteration, including a step and the status check's remote calls.
//  - m_profileMutex: the profile (rate, owner, participants, properties) and
//    the period. May be taken while the control lock is held, never the
//    other way round.
//  - m_compListMutex: the structure of the member list only; held just to
//    copy or change the list of records, never while anything is called.
//  - a member record's m_mutex: its command, worker state, execution status,
//    step counter and time measurements; never held while the member is
//    called.
//  - a proxy's state-machine lock (innermost; never held while calling out).
// Operations that must be answered during a step (notify_no_data,
// change_state, the counter reads, reset_individual_step_counter,
// pause_execution, get_every_component_status) never take the control lock;
// they walk a copy of the member list, whose records are shared, so a record
// stays valid while anyone still uses it.
#ifndef STEPWISE_STEPWISEEXECUTIONCONTEXT_H
#define STEPWISE_STEPWISEEXECUTIONCONTEXT_H

#include <rtm/ExecutionContextBase.h>
#include <rtm/StateMachine.h>
#include <rtm/SystemLogger.h>

#include <coil/Condition.h>
#include <coil/Mutex.h>
#include <coil/Task.h>
#include <coil/TimeMeasure.h>
#include <coil/TimeValue.h>

#include "StepwiseExecutionContext.hh"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  class Manager;
  class RTObject_impl;
  class StepwiseExecutionContextService_impl;

  class StepwiseExecutionContext
    : public coil::Task,
      public virtual ExecutionContextBase
  {
  public:
    // ---- member proxies ---------------------------------------------------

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
    class SWPBase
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

      enum ExecMode : CORBA::Long { EXEC_MODE_DELIVER = 1, EXEC_MODE_WITHHOLD = 2 };
      enum Role : CORBA::Long { ROLE_OWNER = 1, ROLE_PARTICIPANT = 2 };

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
      bool deliversExecution() const
      {
        return m_execMode == EXEC_MODE_DELIVER && m_execPermitted;
      }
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
    class SWP : public SWPBase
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

    // ---- member records ---------------------------------------------------

    // A member's bookkeeping and its worker: the record's own thread executes
    // the member once per step command, again and again while the member
    // reports that it had no data, and measures the gross time of the step
    // and the net time of the last single execution. Building a record starts
    // its worker; destroying it stops and joins the worker (an execution in
    // progress is finished first, but a pending stop starts no repetition).
    class Comp final : public coil::Task
    {
    public:
      enum Command : CORBA::Long { COMMAND_NONE = 0, COMMAND_EXECUTE = 1, COMMAND_STOP = 2 };
      enum WorkerState : CORBA::Long
      {
        WORKER_NOT_STARTED = 0,
        WORKER_WAITING = 1,
        WORKER_EXECUTING = 2,
        WORKER_ENDED = 3
      };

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
      // worker is told to execute.
      void commandStep();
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

      LightweightRTObject_ptr rtobj() const { return m_rtobj.in(); }
      // The member's first owned context, borrowed; nil when it owns none.
      // Asked for once (get_owned_contexts) and kept for the record's life,
      // so that the master's status check reads the member's state with one
      // remote call per iteration. Used by the context's loop thread only;
      // a failing first request passes its exception on and is repeated
      // next time.
      ExecutionContext_ptr ownContext();
      // Gives the kept reference up; the loop does so when it ends, while
      // the contexts it names may still exist.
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
      // Runs the member while it reports no data; m_mutex held on entry and
      // exit, released while the member runs.
      void executeStep();
      // One cycle of the proxy with m_mutex released; false, with what it
      // threw in `failure`, when it threw.
      bool runMemberOnce(std::string& failure);

      const LightweightRTObject_var m_rtobj;
      SWP<OpenRTM::DataFlowComponent_var> m_proxy;
      CORBA::Long m_individualStepCounter;   // m_mutex
      std::atomic<bool> m_toBeRemoved;
      std::string m_removalReason;           // m_removalMutex
      mutable std::mutex m_removalMutex;     // a leaf lock
      std::string m_namingName;              // fixed after construction
      ExecutionContext_var m_ownContext;     // the loop thread only
      bool m_ownContextKnown;                // the loop thread only
      CORBA::Long m_workerState;             // m_mutex
      CORBA::Long m_command;                 // m_mutex
      bool m_endRepetitions;                 // m_mutex; cleared by commandStep
      StepwiseCompExecStatus m_execStatus;   // m_mutex
      coil::TimeMeasure m_grosTimeMeasure;   // m_mutex
      coil::TimeMeasure m_netTimeMeasure;    // m_mutex
      coil::Mutex m_mutex;
      coil::Condition<coil::Mutex> m_cond;
      Logger m_logger;
    };

    // ---- stepping control ---------------------------------------------------

    // Shared by the request threads, the loop and the service. running and
    // stepCounterUpToSus are read and written under mutex; the other flags
    // and the common counter are also read (and pausing, isMaster and
    // allActivated written) where a step must not wait for the lock.
    struct WorkerControl
    {
      WorkerControl();

      coil::Mutex mutex;
      coil::Condition<coil::Mutex> cond;
      bool running;
      std::atomic<bool> isMaster;
      std::atomic<bool> allActivated;
      std::atomic<bool> pausing;
      std::atomic<CORBA::Long> commonStepCounter;
      CORBA::Long stepCounterUpToSus;
    };

    // ---- the context --------------------------------------------------------

    // Rate 1000000.0 (period 1 us), kind OTHER, no owner, no members; the
    // context and its stepwise service are activated in the default POA and
    // the profile holds the one property "IOR".
    StepwiseExecutionContext();
    // Ends and joins the loop, takes the context and its service out of the
    // POA (a request that still arrives finds no object), then destroys the
    // member records, which joins their workers. Does not call stop().
    ~StepwiseExecutionContext() override;

    // coil::Task
    int open(void* args = nullptr) override;
    int close(unsigned long flags = 0) override;
    int svc() override;

    // RTC::ExecutionContext
    CORBA::Boolean is_running() override;
    ReturnCode_t start() override;
    ReturnCode_t stop() override;
    CORBA::Double get_rate() override;
    ReturnCode_t set_rate(CORBA::Double rate) override;
    ReturnCode_t add_component(LightweightRTObject_ptr comp) override;
    ReturnCode_t remove_component(LightweightRTObject_ptr comp) override;
    ReturnCode_t activate_component(LightweightRTObject_ptr comp) override;
    ReturnCode_t deactivate_component(LightweightRTObject_ptr comp) override;
    ReturnCode_t reset_component(LightweightRTObject_ptr comp) override;
    LifeCycleState get_component_state(LightweightRTObject_ptr comp) override;
    ExecutionKind get_kind() override;

    // RTC::ExecutionContextService
    ExecutionContextProfile* get_profile() override;

    // OpenRTM::ExtTrigExecutionContextService: does nothing. The exception
    // specification repeats the middleware's declaration, as any override of
    // an operation that a middleware servant class declares with one must.
    void tick() throw (CORBA::SystemException) override {}

    // ExecutionContextBase
    ReturnCode_t bindComponent(RTObject_impl* rtc) override;
    // Borrowed.
    ExecutionContextService_ptr getObjRef() override { return m_selfRef.in(); }

    // ---- the context side of the stepwise service -------------------------

    StepwiseStatus get_stepwise_status();
    TargetCompList* get_target_components();
    CORBA::Long get_common_step_counter();
    CORBA::Long get_individual_step_counter(const std::string& name);
    void reset_common_step_counter();
    void reset_individual_step_counter(const std::string& name);
    void pause_execution();
    void resume_execution();
    void set_step_counter_up_to_sus(CORBA::Long steps);
    void reset_step_counter_up_to_sus();
    StepwiseSystemExecInfo* get_every_component_status();
    void change_state(LifeCycleState state);
    void notify_no_data(const std::string& name);
    void remove_from_target(const std::string& name);

  private:
    typedef std::shared_ptr<Comp> CompPtr;
    typedef std::vector<CompPtr> CompList;

    // Member list: copies of the list of shared records, and lookups.
    CompList members() const;
    void appendMember(const CompPtr& comp);
    // Removes the records for which pred is true; a record lives on while
    // someone still holds it, and its worker is joined when it goes.
    void eraseMembers(const std::function<bool(const CompPtr&)>& pred);
    // "1 member", "3 members": the list's size for the membership log.
    std::string membershipSize() const;
    CompPtr findMember(LightweightRTObject_ptr comp) const;
    CompPtr findMember(const std::string& name) const;
    bool isOwner(LightweightRTObject_ptr comp);
    // True, with an ERROR naming the member, when comp is a member already.
    bool refuseMember(LightweightRTObject_ptr comp);

    // Control lock held: roles and gates when the list holds several
    // members, and the demotion when it holds one.
    void becomeMaster();
    void demoteIfAlone();
    // Control lock held: removes the members flagged for removal, then
    // applies the demotion rule.
    void removeFlaggedMembers();
    // Wakes a loop that waits in the pause course, so that its next
    // iteration sees a change of membership or a transition requested in
    // this context (the status check runs before the pause is taken again).
    void wakeLoop();

    // The loop.
    void nameLoggerAfterOwner();
    bool runIteration(int& iteration);
    void runPlainCourse();
    void stepSystem();
    void waitForStepEnd(const CompList& stepping);
    // Why the member's component is gone (the liveness check); empty while
    // it still exists.
    std::string memberGone(Comp& comp);
    void checkStatus();
    void pushPendingTransition(Comp& comp, const SWPBase::States& states);
    void adoptOwnContextState(Comp& comp, bool& allActive);
    bool ownsThisContext(ExecutionContext_ptr context);
    coil::TimeValue period();
    void reportTiming(const coil::TimeValue& execution);
    void sleepRestOfPeriod(const coil::TimeValue& execution, bool report);

    void deactivateServants();

    // Notes, for its lifetime, that the loop waits for the member `name` to
    // answer a call the loop makes itself; get_profile names a member that
    // holds the loop so for long.
    class MemberCallNote
    {
    public:
      MemberCallNote(StepwiseExecutionContext& context, const std::string& name);
      ~MemberCallNote();
      MemberCallNote(const MemberCallNote&) = delete;
      MemberCallNote& operator=(const MemberCallNote&) = delete;

    private:
      StepwiseExecutionContext& m_context;
    };
    // The member the loop has waited for longer than loopHeldSeconds, or
    // empty.
    std::string memberHoldingLoop() const;

    CompList m_compList;                  // m_compListMutex
    mutable std::mutex m_compListMutex;
    Logger m_logger;
    std::atomic<bool> m_isRunning;
    std::atomic<bool> m_svcContinue;      // cleared once, by the destructor
    // Callers waiting for the step in progress to end (a member leaving,
    // the owner being deactivated). While there are any, a step ends after
    // the executions running now: the data a member waits for may never
    // come, since its sender is leaving or is stepped no more.
    std::atomic<int> m_stepEndRequests;
    std::string m_loopWaitsFor;           // m_loopWaitMutex; empty between calls
    coil::TimeValue m_loopWaitSince;      // m_loopWaitMutex
    mutable std::mutex m_loopWaitMutex;   // a leaf lock
    WorkerControl m_control;
    ExecutionContextProfile m_profile;    // m_profileMutex
    coil::Mutex m_profileMutex;
    coil::TimeValue m_period;             // m_profileMutex
    ExecutionContextService_var m_selfRef;
    std::atomic<bool> m_noSleep;
    StepwiseExecutionContextService_impl* m_stepwiseService;
    std::string m_serviceIor;             // the "IOR" text, fixed after construction
    PortableServer::ObjectId_var m_selfId;
    PortableServer::ObjectId_var m_serviceId;
  };

  // The execution-context factory functions for the manager: create returns
  // a new context (null when none could be allocated); delete takes the
  // context out of its POA and gives up the creator's reference, so the
  // context is destroyed once no request runs on it (null: nothing).
  ExecutionContextBase* createStepwiseExecutionContext();
  void deleteStepwiseExecutionContext(ExecutionContextBase* ec);

} // namespace RTC

extern "C"
{
  // Registers "StepwiseExecutionContext" with the manager; the manager's
  // answer.
  bool StepwiseExecutionContextInit(RTC::Manager* manager);
}

#endif // STEPWISE_STEPWISEEXECUTIONCONTEXT_H
