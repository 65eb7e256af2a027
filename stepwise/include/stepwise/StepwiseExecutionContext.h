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
//    membership change. Held only for short bookkeeping, by the loop (to
//    wait for start, choose the course of an iteration, count a step, adopt
//    the result of a status check, drop failed members) and by the request
//    threads; never across a remote call, a member's execution or a sleep.
//    The status check, the cycles and the step run without it, on a copy of
//    the member list, so every membership and control request lands within
//    one iteration of the loop plus the calls it makes itself.
//  - m_profileMutex: the profile (rate, owner, participants, properties) and
//    the period. May be taken while the control lock is held, never the
//    other way round.
//  - m_compListMutex: the structure of the member list only; held just to
//    copy or change the list of records, never while anything is called.
//  - a member record's m_mutex: its command, worker state, execution status,
//    step counter, time measurements and state report; never held while the
//    member or its own context is called. Its m_ownContextMutex (the kept
//    reference of the member's own context) is a leaf lock, and so is the
//    lock of the step end signal that a finishing worker tells.
//  - a proxy's state-machine lock (innermost; never held while calling out).
// What each lock guards is declared with it (STEPWISE_GUARDED_BY), so that
// Clang's -Wthread-safety checks every access; the control lock's data is
// declared in its control block.
// The queries (get_stepwise_status, get_target_components, the counters,
// get_every_component_status) and notify_no_data, change_state and
// reset_individual_step_counter never take the control lock; they read the current flags and walk a
// copy of the member list, whose records are shared, so a record stays valid while anyone still
// uses it. A member is detached and its worker stopped without any lock held.
#ifndef STEPWISE_STEPWISEEXECUTIONCONTEXT_H
#define STEPWISE_STEPWISEEXECUTIONCONTEXT_H

#include <rtm/ExecutionContextBase.h>
#include <rtm/StateMachine.h>
#include <rtm/SystemLogger.h>

#include <coil/Task.h>
#include <coil/TimeValue.h>

#include "StepwiseExecutionContext.hh"
#include "stepwise/CheckedMutex.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The exception specification of an override of a middleware servant
// operation: before C++17 it repeats the middleware's, as it must on the
// layer and on OpenRTM-aist 1.1 alike; C++17 (code built on the layer only)
// has none.
#if __cplusplus < 201703L
#define STEPWISE_SERVANT_THROWS throw(CORBA::SystemException)
#else
#define STEPWISE_SERVANT_THROWS
#endif

namespace stepwise
{
  class StepEndSignal;
}

namespace RTC
{
  class Manager;
  class RTObject_impl;
  class StepwiseExecutionContextService_impl;

  class StepwiseExecutionContext : public coil::Task, public virtual ExecutionContextBase
  {
  public:
    // The nested parts are declared here and defined in the library's
    // internal headers (detail/StepwiseProxy.h, detail/StepwiseMember.h,
    // detail/WorkerControl.h): a user of the context needs none of them.

    // One member's component as this context sees it (its life-cycle state
    // machine and the gates of its callbacks), and the proxy over a
    // component reference type T.
    class SWPBase;
    template <class T>
    class SWP;
    // A member's bookkeeping and its worker thread.
    class Comp;
    // A member's life-cycle state as its own context reported it.
    struct MemberStateReport;
    // The control flags and counters shared by the request threads, the
    // loop and the service, with the control lock.
    struct WorkerControl;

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
    void tick() STEPWISE_SERVANT_THROWS override {}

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
    // Takes the records for which pred is true out of the list and returns
    // them; a record lives on while someone still holds it, and its worker
    // is joined when it goes, so callers drop them without the control lock.
    CompList eraseMembers(const std::function<bool(const CompPtr&)>& pred);
    // Grows with every change of the list.
    unsigned long membershipVersion() const;
    // "1 member", "3 members": the list's size for the membership log.
    std::string membershipSize() const;
    CompPtr findMember(LightweightRTObject_ptr comp) const;
    CompPtr findMember(const std::string& name) const;
    bool isOwner(LightweightRTObject_ptr comp);
    // True, with an ERROR naming the member, when comp is a member already.
    bool refuseMember(LightweightRTObject_ptr comp);
    // Why comp must not become a member: its own context is not a stepwise
    // one and runs, so it executes comp itself; empty when comp may join.
    std::string executedElsewhere(LightweightRTObject_ptr comp);
    // Takes the member out of the list (demoting a master left alone),
    // stops its worker once its execution in progress has returned, detaches
    // it from this context and drops it from the profile's participants.
    // `how` completes the log line "removed NAME".
    void removeMember(const CompPtr& member, const char* how);

    // Control lock held: roles and gates when the list holds several
    // members, and the demotion when it holds one.
    void becomeMaster();
    void demoteIfAlone();
    // Removes the members flagged for removal, then applies the demotion
    // rule; takes the control lock itself.
    void removeFlaggedMembers();
    // Wakes a loop that waits in the pause course, so that its next
    // iteration sees a change of membership or a transition requested in
    // this context (the status check runs before the pause is taken again).
    void wakeLoop();

    // The loop.
    void nameLoggerAfterOwner();
    bool runIteration(int& iteration);
    enum class Course
    {
      Plain,
      Step,
      Pause
    };
    Course chooseCourse(CompList& stepping);
    void countStep();
    void runPlainCourse();
    void stepSystem(const CompList& stepping);
    void waitForStepEnd(const CompList& stepping);
    // Why the member's component is gone (the liveness check); empty while
    // it still exists.
    std::string memberGone(Comp& comp);
    void checkStatus();
    void pushPendingTransition(Comp& comp, const RTC_Utils::StateHolder<LifeCycleState>& states);
    // The checks that need no state read: false when the member's state
    // must come from its own context, another one than this.
    bool checkedWithoutRead(Comp& comp, bool& allActive);
    bool recent(const MemberStateReport& report);
    // Waits for the member's state read going on, if any, and takes its
    // report; false when there is none.
    bool awaitStateReport(Comp& comp, MemberStateReport& report);
    void adoptReportedState(Comp& comp, const MemberStateReport& report, bool& allActive);
    bool ownsThisContext(ExecutionContext_ptr context);
    coil::TimeValue period();
    void reportTiming(const coil::TimeValue& execution);
    void sleepRestOfPeriod(const coil::TimeValue& execution, bool report);

    // Activates the context and its service in their POAs and publishes
    // the service's "IOR"; deactivateServants undoes what was done, also
    // after a failed activation.
    void activateServants();
    void deactivateServants();

    // Notes, for its lifetime, that the loop waits for a member to answer
    // (detail/MemberCallNote.h).
    class MemberCallNote;
    // The member the loop has waited for longer than loopHeldSeconds, or
    // empty.
    std::string memberHoldingLoop() const;

    CompList m_compList STEPWISE_GUARDED_BY(m_compListMutex);
    unsigned long m_membershipVersion STEPWISE_GUARDED_BY(m_compListMutex);
    mutable stepwise::CheckedMutex m_compListMutex;
    Logger m_logger;
    std::atomic<bool> m_isRunning;
    std::atomic<bool> m_svcContinue; // cleared once, by the destructor
    // Callers waiting for the step in progress to end (a member leaving,
    // the owner being deactivated). While there are any, a step ends after
    // the executions running now: the data a member waits for may never
    // come, since its sender is leaving or is stepped no more.
    std::atomic<int> m_stepEndRequests;
    // Empty between calls.
    std::string m_loopWaitsFor STEPWISE_GUARDED_BY(m_loopWaitMutex);
    coil::TimeValue m_loopWaitSince STEPWISE_GUARDED_BY(m_loopWaitMutex);
    mutable stepwise::CheckedMutex m_loopWaitMutex; // a leaf lock
    // The control block lives on the heap so that its type stays internal;
    // m_control names it for the context's whole life.
    const std::unique_ptr<WorkerControl> m_controlBlock;
    WorkerControl& m_control;
    ExecutionContextProfile m_profile STEPWISE_GUARDED_BY(m_profileMutex);
    stepwise::CheckedMutex m_profileMutex;
    coil::TimeValue m_period STEPWISE_GUARDED_BY(m_profileMutex);
    ExecutionContextService_var m_selfRef;
    std::atomic<bool> m_noSleep;
    // Gives up the context's reference to its service servant (the POA
    // holds its own while the servant is active).
    struct ServantRelease
    {
      void operator()(StepwiseExecutionContextService_impl* servant) const;
    };
    std::unique_ptr<StepwiseExecutionContextService_impl, ServantRelease> m_stepwiseService;
    std::string m_serviceIor; // the "IOR" text, fixed after construction
    PortableServer::ObjectId_var m_selfId;
    PortableServer::ObjectId_var m_serviceId;
    // Set when the manager's configuration asks for the loop to be woken
    // as soon as every member has finished a step (read once, when the
    // context is built); null: the step's end is polled for every 1 ms.
    const std::shared_ptr<stepwise::StepEndSignal> m_stepEnd;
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
