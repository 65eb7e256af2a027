/*
 * Runs the members of an execution context in a periodic loop on a thread of its own. svc() waits
 * until the context is enabled, runs one cycle over a snapshot of the members, then sleeps for
 * what is left of the period. The CORBA operations steer that loop from other threads: start() and
 * stop() switch m_enabled, set_rate() replaces m_period, and the component operations change the
 * member list or request state changes. Three mutexes divide the state: m_loopMutex for the loop
 * flags and period, m_membersMutex for the list, m_profileMutex for the profile. They are taken
 * one after another, not nested, and are released before members are called.
 */
#include <rtm/PeriodicExecutionContext.h>

#include <rtm/ECFactory.h>
#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include "detail/ExecutionMember.h"

#include <coil/Time.h>

#include <algorithm>
#include <chrono>

namespace RTC
{
  namespace
  {
    const char* const periodicTypeName = "PeriodicExecutionContext";
    const double defaultRate = 1000000.0;
    // The timing lines are written once per this many cycles.
    const unsigned long timingLogInterval = 1001;
    // deactivate_component polls every this many periods ...
    const double deactivationPollPeriods = 10.0;
    // ... and gives up after this many polls.
    const int deactivationPollLimit = 1000;

    double seconds(const coil::TimeValue& t)
    {
      return static_cast<double>(t);
    }

    // Two nil references do not count as the same object, so a nil argument matches no list entry.
    bool sameObject(CORBA::Object_ptr a, CORBA::Object_ptr b)
    {
      return !CORBA::is_nil(a) && !CORBA::is_nil(b) && a->_is_equivalent(b);
    }

    // Asks the loop to move member from state `from` to state `to` in its
    // next cycle.
    ReturnCode_t requestTransition(const std::shared_ptr<detail::ExecutionMember>& member,
                                   LifeCycleState from, LifeCycleState to)
    {
      // A null member means that findMember() found nothing, so callers can pass its result on
      // unchecked. RTC_OK says that the request was placed, not that the state has changed.
      if (!member)
        return BAD_PARAMETER;
      if (member->state() != from)
        return PRECONDITION_NOT_MET;
      member->request(to);
      return RTC_OK;
    }
  } // namespace

  PeriodicExecutionContext::PeriodicExecutionContext()
    : PeriodicExecutionContext("periodic_ec", defaultRate)
  {
  }

  PeriodicExecutionContext::PeriodicExecutionContext(OpenRTM::DataFlowComponent_ptr owner,
                                                     double rate)
    : PeriodicExecutionContext("periodic_ec", rate)
  {
    detail::CheckedLock guard(m_profileMutex);
    m_profile.owner = RTObject::_duplicate(owner);
  }

  // A rate that is zero, negative or NaN falls back to defaultRate, in the period and the profile
  // alike: 1000000 cycles per second, a period of one microsecond. _this() comes last, as it
  // activates the servant and makes the context reachable through m_ref.
  PeriodicExecutionContext::PeriodicExecutionContext(const char* loggerName, double rate)
    : rtclog(loggerName), m_enabled(false), m_svcContinue(true),
      m_period(rate > 0.0 ? 1.0 / rate : 1.0 / defaultRate), m_cycles(0), m_running(false)
  {
    RTC_TRACE(("PeriodicExecutionContext()"));
    m_profile.kind = PERIODIC;
    m_profile.rate = rate > 0.0 ? rate : defaultRate;
    m_profile.owner = RTObject::_nil();
    m_ref = _this();
  }

  // The loop is stopped first, so that no cycle runs while the participants are detached and the
  // profile is emptied.
  PeriodicExecutionContext::~PeriodicExecutionContext()
  {
    RTC_TRACE(("~PeriodicExecutionContext()"));
    stopLoop();
    detachFromParticipants();
    detail::CheckedLock guard(m_profileMutex);
    m_profile.owner = RTObject::_nil();
    m_profile.participants.length(0);
    m_profile.properties.length(0);
  }

  void PeriodicExecutionContext::stopLoop()
  {
    {
      // The flag changes under the mutex that the loop holds when it tests it. Otherwise the loop
      // could test the old value, miss the notification and then sleep on while wait() waits for
      // it.
      detail::CheckedLock guard(m_loopMutex);
      m_svcContinue = false;
    }
    m_loopCond.notify_all();
    wait();
  }

  // --- loop -------------------------------------------------------------

  int PeriodicExecutionContext::open(void*)
  {
    RTC_TRACE(("open()"));
    activate();
    return 0;
  }

  int PeriodicExecutionContext::close(unsigned long)
  {
    RTC_TRACE(("close()"));
    return 0;
  }

  // Body of the loop thread. It records its thread id first, because remove_component() uses
  // onLoopThread() to tell a call made from within a cycle from one made on another thread.
  int PeriodicExecutionContext::svc()
  {
    RTC_TRACE(("svc()"));
    {
      detail::CheckedLock guard(m_loopMutex);
      m_loopThread = std::this_thread::get_id();
    }
    while (waitForCycle())
      {
        const coil::TimeValue cycleStart = coil::gettimeofday();
        runCycle();
        if (pacedByPeriod())
          sleepRestOfPeriod(cycleStart);
      }
    return 0;
  }

  // cycleDue() calls this with m_loopMutex held, and only while the context is enabled and not
  // ending. Here each check grants a cycle, so pacing is left to sleepRestOfPeriod().
  bool PeriodicExecutionContext::takeCycleTrigger()
  {
    return true;
  }

  bool PeriodicExecutionContext::pacedByPeriod() const
  {
    return true;
  }

  // Blocks while the context is disabled. It wakes for two reasons, a due cycle or the end of the
  // loop, and the return value tells them apart: false means that svc() must return.
  bool PeriodicExecutionContext::waitForCycle()
  {
    detail::CheckedLock lock(m_loopMutex);
    while (!cycleDue())
      m_loopCond.wait(lock.waitable());
    return m_svcContinue;
  }

  bool PeriodicExecutionContext::cycleDue()
  {
    // The order counts: the end of the loop wins over m_enabled, so a stopped context can still be
    // shut down, and no trigger is taken while disabled.
    return !m_svcContinue || (m_enabled && takeCycleTrigger());
  }

  // With a period of 10 ms and a cycle that took 3 ms, the rest is 7 ms. A cycle of 12 ms gives -2
  // ms, so the next one starts at once and the lost time is not made up later.
  void PeriodicExecutionContext::sleepRestOfPeriod(const coil::TimeValue& cycleStart)
  {
    const coil::TimeValue cyclePeriod = period();
    const coil::TimeValue executed = coil::gettimeofday() - cycleStart;
    if (logTimingNow())
      logCycleTiming(cyclePeriod, executed);
    const double rest = seconds(cyclePeriod) - seconds(executed);
    if (seconds(cyclePeriod) == 0.0 || rest <= 0.0)
      return;
    // The wake-up time is fixed once, so an early wake-up resumes the same sleep instead of
    // starting a full one again. The steady clock keeps changes of the system time from stretching
    // it. stop() and stopLoop() notify the condition and cut the sleep short.
    const auto wakeAt = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(rest));
    detail::CheckedLock lock(m_loopMutex);
    while (m_svcContinue && m_enabled)
      if (m_loopCond.wait_until(lock.waitable(), wakeAt) == std::cv_status::timeout)
        break;
  }

  bool PeriodicExecutionContext::logTimingNow()
  {
    // The counter advances only while the paranoid level is on, since && stops before it
    // otherwise. The first such cycle is logged, then the 1001st after it.
    return rtclog.isValid(Logger::RTL_PARANOID) && m_cycles++ % timingLogInterval == 0;
  }

  void PeriodicExecutionContext::logCycleTiming(const coil::TimeValue& cyclePeriod,
                                                const coil::TimeValue& executed)
  {
    RTC_PARANOID(("Period:    %f [s]", seconds(cyclePeriod)));
    RTC_PARANOID(("Execution: %f [s]", seconds(executed)));
    RTC_PARANOID(("Sleep:     %f [s]", seconds(cyclePeriod) - seconds(executed)));
  }

  // Works on a copy of the list, so m_membersMutex is free while the members run and a member may
  // call back into remove_component() or add_component(). A component added during the cycle first
  // runs in the next one.
  void PeriodicExecutionContext::runCycle()
  {
    const std::vector<MemberPtr> members = membersSnapshot();
    for (const MemberPtr& member : members)
      member->runCycle();
    dropUnreachable(members);
  }

  coil::TimeValue PeriodicExecutionContext::period()
  {
    detail::CheckedLock guard(m_loopMutex);
    return m_period;
  }

  bool PeriodicExecutionContext::onLoopThread()
  {
    detail::CheckedLock guard(m_loopMutex);
    return m_loopThread == std::this_thread::get_id();
  }

  // --- members ----------------------------------------------------------

  std::vector<PeriodicExecutionContext::MemberPtr> PeriodicExecutionContext::membersSnapshot()
  {
    detail::CheckedLock guard(m_membersMutex);
    return m_members;
  }

  // Compares on a snapshot, outside the lock. The shared pointer keeps the member alive even if
  // another thread unlinks it meanwhile. Returns an empty pointer when comp is no member.
  PeriodicExecutionContext::MemberPtr
  PeriodicExecutionContext::findMember(LightweightRTObject_ptr comp)
  {
    for (const MemberPtr& member : membersSnapshot())
      if (member->refersTo(comp))
        return member;
    return MemberPtr();
  }

  void PeriodicExecutionContext::appendMember(const MemberPtr& member)
  {
    detail::CheckedLock guard(m_membersMutex);
    m_members.push_back(member);
  }

  // Returns true to just one caller per member, which lets dropUnreachable() see whether someone
  // else has removed it already.
  bool PeriodicExecutionContext::unlinkMember(const MemberPtr& member)
  {
    detail::CheckedLock guard(m_membersMutex);
    auto found = std::find(m_members.begin(), m_members.end(), member);
    if (found == m_members.end())
      return false;
    m_members.erase(found);
    return true;
  }

  void PeriodicExecutionContext::dropUnreachable(const std::vector<MemberPtr>& ran)
  {
    for (const MemberPtr& member : ran)
      {
        // A member that remove_component() unlinked in the meantime is skipped, so it is not taken
        // out of the profile and retired a second time here.
        if (!member->unreachable() || !unlinkMember(member))
          continue;
        RTC_WARN(("a member (handle %d) cannot be reached any more; "
                  "it is removed from this context",
                  member->handle()));
        // Out of the profile before its state changes, so that whoever sees
        // the member retired finds it gone from the profile too.
        removeParticipant(member->component());
        // This runs on the loop thread, inside the cycle, so it passes false: waiting for the
        // cycle to end would never finish.
        member->retire(false);
      }
  }

  void PeriodicExecutionContext::addParticipant(RTObject_ptr rtobj)
  {
    detail::CheckedLock guard(m_profileMutex);
    CORBA::ULong n = m_profile.participants.length();
    m_profile.participants.length(n + 1);
    m_profile.participants[n] = RTObject::_duplicate(rtobj);
  }

  // Removes the first match by moving the later entries down one place: [A, B, C] without A
  // becomes [B, C, C] and is then cut to two. Nothing happens when comp is not listed.
  void PeriodicExecutionContext::removeParticipant(LightweightRTObject_ptr comp)
  {
    detail::CheckedLock guard(m_profileMutex);
    RTCList& list = m_profile.participants;
    for (CORBA::ULong i = 0; i < list.length(); ++i)
      {
        if (!sameObject(list[i].in(), comp))
          continue;
        for (CORBA::ULong j = i + 1; j < list.length(); ++j)
          list[j - 1] = list[j];
        list.length(list.length() - 1);
        return;
      }
  }

  // The list is swapped out under the lock and the remote calls are made without it. A participant
  // that raises is logged and the others are still detached; unreachable ones are not called at
  // all.
  void PeriodicExecutionContext::detachFromParticipants()
  {
    std::vector<MemberPtr> members;
    {
      detail::CheckedLock guard(m_membersMutex);
      members.swap(m_members);
    }
    for (const MemberPtr& member : members)
      {
        if (!member->joined() || member->unreachable())
          continue;
        try
          {
            member->component()->detach_context(member->handle());
          }
        catch (const CORBA::SystemException& e)
          {
            RTC_DEBUG_STR("detach_context on a participant failed: " << e._name());
          }
      }
  }

  // --- RTC::ExecutionContext --------------------------------------------

  CORBA::Boolean PeriodicExecutionContext::is_running()
  {
    RTC_TRACE(("is_running()"));
    return m_running;
  }

  ReturnCode_t PeriodicExecutionContext::start()
  {
    RTC_TRACE(("start()"));
    bool stopped = false;
    // The exchange lets one of several simultaneous callers through; the others get
    // PRECONDITION_NOT_MET, as does a start while running.
    if (!m_running.compare_exchange_strong(stopped, true))
      return PRECONDITION_NOT_MET;
    // Members hear of the startup before m_enabled is set, so a waiting loop cannot run their
    // first cycle ahead of it.
    for (const MemberPtr& member : membersSnapshot())
      member->notifyStartup();
    {
      detail::CheckedLock guard(m_loopMutex);
      m_enabled = true;
    }
    m_loopCond.notify_all();
    open(nullptr);
    return RTC_OK;
  }

  // Only parks the loop: svc() stays in waitForCycle() until start() enables it again or
  // stopLoop() ends it. m_enabled is cleared before the members are told of the shutdown, so no
  // new cycle begins after that.
  ReturnCode_t PeriodicExecutionContext::stop()
  {
    RTC_TRACE(("stop()"));
    bool running = true;
    if (!m_running.compare_exchange_strong(running, false))
      return PRECONDITION_NOT_MET;
    {
      detail::CheckedLock guard(m_loopMutex);
      m_enabled = false;
    }
    m_loopCond.notify_all();
    for (const MemberPtr& member : membersSnapshot())
      member->notifyShutdown();
    return RTC_OK;
  }

  CORBA::Double PeriodicExecutionContext::get_rate()
  {
    RTC_TRACE(("get_rate()"));
    detail::CheckedLock guard(m_profileMutex);
    return m_profile.rate;
  }

  ReturnCode_t PeriodicExecutionContext::set_rate(CORBA::Double rate)
  {
    RTC_TRACE(("set_rate(%f)", rate));
    // Written as a negation so that NaN, for which each comparison is false, is refused along with
    // zero and negative rates.
    if (!(rate > 0.0))
      return BAD_PARAMETER;
    {
      detail::CheckedLock guard(m_profileMutex);
      m_profile.rate = rate;
    }
    // A rate of 500 gives a period of 0.002 s. A sleep already in progress keeps its old wake-up
    // time; the new period counts from the next call of period().
    const coil::TimeValue newPeriod(1.0 / rate);
    {
      detail::CheckedLock guard(m_loopMutex);
      m_period = newPeriod;
    }
    for (const MemberPtr& member : membersSnapshot())
      member->notifyRateChanged();
    RTC_DEBUG(("Actual rate: %d [sec], %d [usec]", static_cast<int>(newPeriod.sec()),
               static_cast<int>(newPeriod.usec())));
    return RTC_OK;
  }

  // The component must be both a DataFlowComponent and an RTObject. It is attached first, because
  // the member needs the handle that attach_context returns; a negative handle means refusal, and
  // then nothing is stored.
  ReturnCode_t PeriodicExecutionContext::add_component(LightweightRTObject_ptr comp)
  {
    RTC_TRACE(("add_component()"));
    if (CORBA::is_nil(comp))
      return BAD_PARAMETER;
    try
      {
        OpenRTM::DataFlowComponent_var dfc = OpenRTM::DataFlowComponent::_narrow(comp);
        RTObject_var rtobj = RTObject::_narrow(comp);
        if (CORBA::is_nil(dfc) || CORBA::is_nil(rtobj))
          return BAD_PARAMETER;
        // Tested before attach_context, so that a repeated call does not make the component hand
        // out a second handle for the same context.
        if (findMember(comp))
          {
            RTC_WARN(("add_component(): the RTC is a member already."));
            return PRECONDITION_NOT_MET;
          }
        const UniqueId id = dfc->attach_context(m_ref.in());
        if (id < 0)
          {
            RTC_ERROR(("add_component(): attach_context returns invalid id: %d", id));
            return BAD_PARAMETER;
          }
        appendMember(std::make_shared<detail::ExecutionMember>(comp, dfc.in(), id, true));
        addParticipant(rtobj.in());
        return RTC_OK;
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("add_component(): " << e._name());
        return BAD_PARAMETER;
      }
  }

  ReturnCode_t PeriodicExecutionContext::remove_component(LightweightRTObject_ptr comp)
  {
    RTC_TRACE(("remove_component()"));
    MemberPtr member = findMember(comp);
    if (!member)
      {
        RTC_TRACE(("remove_component(): no RTC found in this context."));
        return BAD_PARAMETER;
      }
    // A failing detach_context is only logged. The member is removed all the same, or a component
    // that has died could not be taken out.
    try
      {
        member->component()->detach_context(member->handle());
      }
    catch (const CORBA::SystemException& e)
      {
        RTC_WARN_STR("remove_component(): detach_context failed: " << e._name());
      }
    unlinkMember(member);
    // Inside this member's own cycle (a call back from its execution) the
    // cycle in progress is the caller's; waiting for it would never end.
    member->retire(!onLoopThread());
    RTC_TRACE(("remove_component(): an RTC removed from this context."));
    RTObject_var rtobj;
    try
      {
        rtobj = RTObject::_narrow(comp);
      }
    catch (const CORBA::SystemException&)
      {
      }
    if (CORBA::is_nil(rtobj))
      {
        RTC_ERROR(("Invalid object reference."));
        return RTC_ERROR;
      }
    removeParticipant(comp);
    return RTC_OK;
  }

  // Returns as soon as the request is placed; the loop makes the change in a later cycle. Callers
  // that need the active state have to poll get_component_state().
  ReturnCode_t PeriodicExecutionContext::activate_component(LightweightRTObject_ptr comp)
  {
    RTC_TRACE(("activate_component()"));
    return requestTransition(findMember(comp), INACTIVE_STATE, ACTIVE_STATE);
  }

  ReturnCode_t PeriodicExecutionContext::deactivate_component(LightweightRTObject_ptr comp)
  {
    RTC_TRACE(("deactivate_component()"));
    MemberPtr member = findMember(comp);
    const ReturnCode_t requested = requestTransition(member, ACTIVE_STATE, INACTIVE_STATE);
    if (requested != RTC_OK)
      return requested;

    // Ten periods per poll: at a rate of 1000 that is 10 ms, and giving up on the 1001st poll
    // makes about 10 s. The rate is read once, so a later set_rate() does not alter this wait.
    const auto pollInterval = std::chrono::duration<double>(deactivationPollPeriods / get_rate());
    const coil::TimeValue waitStart = coil::gettimeofday();
    int count = 0;
    while (member->state() == ACTIVE_STATE && !member->unreachable())
      {
        RTC_TRACE(("Waiting to be the INACTIVE state %d %f", count,
                   seconds(coil::gettimeofday() - waitStart)));
        std::this_thread::sleep_for(pollInterval);
        if (++count > deactivationPollLimit)
          {
            RTC_ERROR(("The component is not responding."));
            break;
          }
      }
    // The wait also ends when the member goes to another state, such as the error state, or
    // becomes unreachable. Only the inactive state counts as success.
    if (member->state() == INACTIVE_STATE)
      {
        RTC_TRACE(("The component has been properly deactivated."));
        return RTC_OK;
      }
    RTC_ERROR(("The component could not be deactivated."));
    return RTC_ERROR;
  }

  ReturnCode_t PeriodicExecutionContext::reset_component(LightweightRTObject_ptr comp)
  {
    RTC_TRACE(("reset_component()"));
    return requestTransition(findMember(comp), ERROR_STATE, INACTIVE_STATE);
  }

  LifeCycleState PeriodicExecutionContext::get_component_state(LightweightRTObject_ptr comp)
  {
    RTC_TRACE(("get_component_state()"));
    MemberPtr member = findMember(comp);
    // A component that is not a member is reported as CREATED_STATE, not as an error.
    return member ? member->state() : CREATED_STATE;
  }

  ExecutionKind PeriodicExecutionContext::get_kind()
  {
    RTC_TRACE(("get_kind()"));
    return PERIODIC;
  }

  ExecutionContextProfile* PeriodicExecutionContext::get_profile()
  {
    RTC_TRACE(("get_profile()"));
    detail::CheckedLock guard(m_profileMutex);
    // The caller owns the returned copy, which later changes to m_profile do not touch.
    return new ExecutionContextProfile(m_profile);
  }

  // --- ExecutionContextBase ---------------------------------------------

  ReturnCode_t PeriodicExecutionContext::bindComponent(RTObject_impl* rtc)
  {
    RTC_TRACE(("bindComponent()"));
    if (rtc == nullptr)
      return BAD_PARAMETER;
    RTObject_var objref = RTObject::_duplicate(rtc->getObjRef());
    OpenRTM::DataFlowComponent_var dfc = OpenRTM::DataFlowComponent::_narrow(objref.in());
    if (CORBA::is_nil(dfc))
      return BAD_PARAMETER;
    // Valid ids run from 0 to ECOTHER_OFFSET inclusive. The component bound here becomes the owner
    // in the profile and a member of the loop, but is not added to the participants.
    const UniqueId id = rtc->bindContext(m_ref.in());
    if (id < 0 || id > ECOTHER_OFFSET)
      {
        RTC_ERROR(("bindContext returns invalid id: %d", id));
        return RTC_ERROR;
      }
    RTC_DEBUG(("bindContext returns id = %d", id));
    appendMember(std::make_shared<detail::ExecutionMember>(objref.in(), dfc.in(), id, false));
    detail::CheckedLock guard(m_profileMutex);
    m_profile.owner = RTObject::_duplicate(objref.in());
    return RTC_OK;
  }

  // The reference is not duplicated and stays owned by the context; a caller that keeps it must
  // duplicate it.
  ExecutionContextService_ptr PeriodicExecutionContext::getObjRef()
  {
    return m_ref.in();
  }
} // namespace RTC

// C linkage keeps the name unmangled, so that it can be looked up by name. The manager gets the
// create and delete functions as a pair under one type name.
extern "C" void PeriodicExecutionContextInit(RTC::Manager* manager)
{
  manager->registerECFactory(RTC::periodicTypeName, RTC::ECCreate<RTC::PeriodicExecutionContext>,
                             RTC::ECDelete<RTC::PeriodicExecutionContext>);
}
