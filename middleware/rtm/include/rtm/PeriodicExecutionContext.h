// The periodic execution context: one thread runs every member's life-cycle
// state machine once per period.
#ifndef RTM_PERIODICEXECUTIONCONTEXT_H
#define RTM_PERIODICEXECUTIONCONTEXT_H

#include <rtm/CheckedMutex.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/SystemLogger.h>

#include <coil/Task.h>
#include <coil/TimeValue.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

namespace RTC
{
  class Manager;

  namespace detail
  {
    class ExecutionMember;
  }

  // Members are the owner (bindComponent) and the components added with
  // add_component, in that order. Each member has a state machine
  // (INACTIVE, ACTIVE, ERROR) driven by the loop thread: on entering
  // ACTIVE on_activated, in ACTIVE on_execute then on_state_update, on
  // leaving ACTIVE on_deactivated, on entering ERROR on_aborting, in ERROR
  // on_error, on leaving ERROR on_reset. A result other than RTC_OK from
  // on_activated, on_execute, on_state_update or on_reset moves the member
  // to ERROR. activate/deactivate/reset_component only request a transition;
  // the loop performs it in its next cycle.
  //
  // A member that can no longer be reached (its object is gone or its
  // process unreachable) is dropped from the context. Destroying the context
  // detaches it from the components that joined it with add_component.
  //
  // Threads and locks, in lock order (each only ever held alone, except
  // that a member's cycle lock may be held while the state-machine lock of
  // that member is taken):
  //  - a member's cycle lock: held by the loop while it runs that member's
  //    cycle; remove_component takes it to wait for a cycle in progress.
  //  - m_loopMutex: the loop control (enabled, continue, period, pending
  //    ticks); m_loopCond wakes the loop on start, stop, tick and
  //    destruction.
  //  - m_membersMutex: the member list; never held while a component is
  //    called.
  //  - m_profileMutex: m_profile.
  // What each guards is declared with it (RTM_GUARDED_BY), so that Clang's
  // -Wthread-safety checks every access.
  // The loop thread is started by the first start() and joined by the
  // destructor.
  class PeriodicExecutionContext : public virtual ExecutionContextBase, public coil::Task
  {
  public:
    // Rate 1000000.0 (period 1 us), kind PERIODIC, no owner, no members;
    // the servant is activated in the default POA.
    PeriodicExecutionContext();
    // As above with the given rate and owner recorded in the profile (the
    // owner is not made a member; bindComponent does that).
    explicit PeriodicExecutionContext(OpenRTM::DataFlowComponent_ptr owner, double rate = 1000.0);
    // Ends and joins the loop thread, detaches from every participant.
    // Does not call stop().
    ~PeriodicExecutionContext() override;

    // coil::Task
    int open(void* args = nullptr) override;
    int svc() override;
    int close(unsigned long flags = 0) override;

    // RTC::ExecutionContext
    CORBA::Boolean is_running() RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t start() RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t stop() RTM_THROWS(CORBA::SystemException) override;
    CORBA::Double get_rate() RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t set_rate(CORBA::Double rate) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t add_component(LightweightRTObject_ptr comp)
      RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t remove_component(LightweightRTObject_ptr comp)
      RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t activate_component(LightweightRTObject_ptr comp)
      RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t deactivate_component(LightweightRTObject_ptr comp)
      RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t reset_component(LightweightRTObject_ptr comp)
      RTM_THROWS(CORBA::SystemException) override;
    LifeCycleState get_component_state(LightweightRTObject_ptr comp)
      RTM_THROWS(CORBA::SystemException) override;
    ExecutionKind get_kind() RTM_THROWS(CORBA::SystemException) override;

    // RTC::ExecutionContextService
    ExecutionContextProfile* get_profile() RTM_THROWS(CORBA::SystemException) override;

    // ExecutionContextBase
    ReturnCode_t bindComponent(RTObject_impl* rtc) override;
    ExecutionContextService_ptr getObjRef() override;

  protected:
    // Constructs the context under another logger name (for derived types).
    PeriodicExecutionContext(const char* loggerName, double rate);

    // Called by the loop with m_loopMutex held, once the context is running:
    // true when a cycle is to be run now (and consumes the trigger).
    virtual bool takeCycleTrigger() RTM_REQUIRES(m_loopMutex);
    // Whether the loop sleeps the rest of the period after a cycle.
    virtual bool pacedByPeriod() const;
    // Ends the loop thread and joins it; idempotent. A derived context
    // calls it first in its destructor, so that the loop never runs on a
    // partly destroyed object.
    void stopLoop() RTM_EXCLUDES(m_loopMutex);

    detail::CheckedMutex m_loopMutex;
    std::condition_variable m_loopCond;

    mutable Logger rtclog;

  private:
    typedef std::shared_ptr<detail::ExecutionMember> MemberPtr;

    bool waitForCycle() RTM_EXCLUDES(m_loopMutex);
    // Whether the loop is to end, or to run its next cycle now.
    bool cycleDue() RTM_REQUIRES(m_loopMutex);
    void sleepRestOfPeriod(const coil::TimeValue& cycleStart) RTM_EXCLUDES(m_loopMutex);
    void runCycle();
    bool logTimingNow();
    void logCycleTiming(const coil::TimeValue& cyclePeriod, const coil::TimeValue& executed);
    MemberPtr findMember(LightweightRTObject_ptr comp) RTM_EXCLUDES(m_membersMutex);
    std::vector<MemberPtr> membersSnapshot() RTM_EXCLUDES(m_membersMutex);
    void appendMember(const MemberPtr& member) RTM_EXCLUDES(m_membersMutex);
    bool unlinkMember(const MemberPtr& member) RTM_EXCLUDES(m_membersMutex);
    void dropUnreachable(const std::vector<MemberPtr>& ran);
    void addParticipant(RTObject_ptr rtobj) RTM_EXCLUDES(m_profileMutex);
    void removeParticipant(LightweightRTObject_ptr comp) RTM_EXCLUDES(m_profileMutex);
    void detachFromParticipants() RTM_EXCLUDES(m_membersMutex);
    coil::TimeValue period() RTM_EXCLUDES(m_loopMutex);
    bool onLoopThread() RTM_EXCLUDES(m_loopMutex);

    ExecutionContextService_var m_ref;

    bool m_enabled RTM_GUARDED_BY(m_loopMutex);
    bool m_svcContinue RTM_GUARDED_BY(m_loopMutex);
    coil::TimeValue m_period RTM_GUARDED_BY(m_loopMutex);
    std::thread::id m_loopThread RTM_GUARDED_BY(m_loopMutex);

    unsigned long m_cycles; // used by the loop thread only

    std::atomic<bool> m_running;

    detail::CheckedMutex m_membersMutex;
    std::vector<MemberPtr> m_members RTM_GUARDED_BY(m_membersMutex);

    detail::CheckedMutex m_profileMutex;
    ExecutionContextProfile m_profile RTM_GUARDED_BY(m_profileMutex);
  };
} // namespace RTC

extern "C"
{
  // Registers "PeriodicExecutionContext" with the manager.
  void PeriodicExecutionContextInit(RTC::Manager* manager);
}

#endif // RTM_PERIODICEXECUTIONCONTEXT_H
