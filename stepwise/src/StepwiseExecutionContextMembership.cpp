// Membership of a stepwise context and the per-component operations.
#include "stepwise/StepwiseExecutionContext.h"
#include "detail/StepwiseProfileKeys.h"
#include "detail/StepwiseMember.h"
#include "detail/WorkerControl.h"

#include <rtm/NVUtil.h>
#include <rtm/RTObject.h>

#include <coil/Time.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <sstream>

namespace RTC
{
  namespace
  {
    // bindComponent accepts the handles 0 to 1000.
    const CORBA::ULong maxOwnerHandle = 1000;
    // deactivate_component waits for the transition this many times at most.
    const int deactivationPolls = 1000;
    // Each of its sleeps lasts ten periods.
    const double deactivationSleepPeriodsUs = 10000000.0;

    // A nil on either side is no match, so two nil references do not count as the same object. By
    // the CORBA standard a false from _is_equivalent does not prove that two references name
    // different objects.
    bool sameObject(CORBA::Object_ptr a, CORBA::Object_ptr b)
    {
      return !CORBA::is_nil(a) && !CORBA::is_nil(b) && a->_is_equivalent(b);
    }

    // Counts a caller that waits for the step in progress to end, for as
    // long as it exists.
    class StepEndRequest
    {
    public:
      // A count rather than a flag, because removals and deactivations may overlap: with two
      // callers waiting it stands at 2, and when one leaves, the 1 that remains still makes
      // waitForStepEnd end the repetitions.
      explicit StepEndRequest(std::atomic<int>& requests) : m_requests(requests) { ++m_requests; }
      ~StepEndRequest() { --m_requests; }
      StepEndRequest(const StepEndRequest&) = delete;
      StepEndRequest& operator=(const StepEndRequest&) = delete;

    private:
      std::atomic<int>& m_requests;
    };

    // How the membership log lines name a member.
    std::string memberLabel(const StepwiseExecutionContext::Comp& comp)
    {
      return comp.namingName().empty() ? std::string("(a member without naming name)")
                                       : comp.namingName();
    }

    // Splits into whole seconds and the rest, dropping any fraction: 2500000.7 becomes 2 s and
    // 500000 us.
    coil::TimeValue fromMicroseconds(double microseconds)
    {
      const long whole = static_cast<long>(microseconds);
      return coil::TimeValue(whole / 1000000, whole % 1000000);
    }
  } // namespace

  // ---- the member list ----------------------------------------------------

  StepwiseExecutionContext::CompList StepwiseExecutionContext::members() const
  {
    stepwise::CheckedGuard guard(m_compListMutex);
    // The caller gets a copy and walks it without the lock. Its shared pointers keep a record
    // alive that is erased meanwhile, so a walk may still meet a member that has just left.
    return m_compList;
  }

  // Does not look for duplicates; add_component does that under the control lock before it comes
  // here. Appending at the end matters, since becomeMaster takes the first entry for the owner.
  void StepwiseExecutionContext::appendMember(const CompPtr& comp)
  {
    stepwise::CheckedGuard guard(m_compListMutex);
    m_compList.push_back(comp);
    ++m_membershipVersion;
  }

  // Takes out the records that match and hands them to the caller, who thereby decides when the
  // last references go and under which locks. The predicate runs with the list lock held, so it
  // has to be brief and must not call members().
  StepwiseExecutionContext::CompList
  StepwiseExecutionContext::eraseMembers(const std::function<bool(const CompPtr&)>& pred)
  {
    CompList removed;
    stepwise::CheckedGuard guard(m_compListMutex);
    // The stable form keeps the order of those that stay, and so the owner in front: with B
    // matching, A B C D becomes A C D, then B, and the tail from B on is cut off.
    auto kept = std::stable_partition(m_compList.begin(), m_compList.end(),
                                      [&](const CompPtr& comp) { return !pred(comp); });
    removed.assign(kept, m_compList.end());
    m_compList.erase(kept, m_compList.end());
    // One call counts as one change however many records go, and a call that finds nothing leaves
    // the version as it was.
    if (!removed.empty())
      ++m_membershipVersion;
    return removed;
  }

  unsigned long StepwiseExecutionContext::membershipVersion() const
  {
    stepwise::CheckedGuard guard(m_compListMutex);
    return m_membershipVersion;
  }

  // Searches a copy of the list and returns an empty pointer if nothing matches. The record found
  // may leave the list before the caller uses it, which is why removeMember checks again under the
  // control lock.
  StepwiseExecutionContext::CompPtr
  StepwiseExecutionContext::findMember(LightweightRTObject_ptr comp) const
  {
    for (const CompPtr& member : members())
      if (sameObject(member->rtobj(), comp))
        return member;
    return CompPtr();
  }

  // The first match wins. Members without a naming name carry an empty one, so an empty argument
  // finds the first of those.
  StepwiseExecutionContext::CompPtr
  StepwiseExecutionContext::findMember(const std::string& name) const
  {
    for (const CompPtr& member : members())
      if (member->namingName() == name)
        return member;
    return CompPtr();
  }

  std::string StepwiseExecutionContext::membershipSize() const
  {
    const std::size_t n = members().size();
    return std::to_string(n) + (n == 1 ? " member" : " members");
  }

  // The reference is duplicated under the profile lock and compared after it. While no owner is
  // bound the answer is false for every component.
  bool StepwiseExecutionContext::isOwner(LightweightRTObject_ptr comp)
  {
    RTObject_var owner;
    {
      stepwise::CheckedGuard guard(m_profileMutex);
      owner = RTObject::_duplicate(m_profile.owner.in());
    }
    return sameObject(owner.in(), comp);
  }

  // True means that the component is already a member and the refusal has been logged.
  // add_component asks twice: early, to spare the attachment, and again under the control lock,
  // where the answer holds until the record is appended.
  bool StepwiseExecutionContext::refuseMember(LightweightRTObject_ptr comp)
  {
    const CompPtr member = findMember(comp);
    if (!member)
      return false;
    RTC::Logger& rtclog = m_logger;
    RTC_ERROR_STR("add_component(): " << member->namingName()
                                      << " is already a member of this context; refused.");
    return true;
  }

  // ---- roles ----------------------------------------------------------------

  void StepwiseExecutionContext::becomeMaster()
  {
    RTC::Logger& rtclog = m_logger;
    // A lone owner is not a master, so nothing below happens with fewer than two members. The
    // caller holds the control lock, which keeps the loop from choosing a course halfway through
    // the change.
    const CompList list = members();
    if (list.size() < 2)
      return;
    // exchange returns the former value, so only the promotion itself is logged; a third member
    // passes through the rest again without that line.
    if (!m_control.isMaster.exchange(true))
      {
        RTC_INFO_STR("promoted to master: steps " << membershipSize() << ", owner "
                                                  << memberLabel(*list.front()) << " first");
      }
    // The new member has not been checked yet. Clearing this sends chooseCourse to the plain
    // course, and withdrawing every member's permission goes with it, until the status check finds
    // all of them ACTIVE.
    m_control.allActivated = false;
    for (const CompPtr& comp : list)
      comp->proxy().setExecPermitted(false);
    {
      // The profile lock is taken inside the control lock here and in demoteIfAlone. Code that
      // took them in the opposite order could deadlock. The search before appending keeps the
      // property single when more members join.
      stepwise::CheckedGuard guard(m_profileMutex);
      if (NVUtil::find_index(m_profile.properties, stepwise::StepwiseProfile::isMaster) < 0)
        NVUtil::appendStringValue(m_profile.properties, stepwise::StepwiseProfile::isMaster,
                                  stepwise::StepwiseProfile::masterValue);
    }
    // Roles are given anew to the whole list by position: with three members, index 0 is the owner
    // and 1 and 2 are participants.
    for (std::size_t i = 0; i < list.size(); ++i)
      {
        SWPBase& proxy = list[i]->proxy();
        proxy.setExecMode(SWPBase::EXEC_MODE_DELIVER);
        proxy.setRole(i == 0 ? SWPBase::ROLE_OWNER : SWPBase::ROLE_PARTICIPANT);
      }
  }

  // Acts on exactly one member; an empty list leaves role and profile as they are. Both callers
  // hold the control lock.
  void StepwiseExecutionContext::demoteIfAlone()
  {
    RTC::Logger& rtclog = m_logger;
    const CompList list = members();
    if (list.size() != 1)
      return;
    if (m_control.isMaster.exchange(false))
      {
        RTC_INFO_STR("demoted: " << memberLabel(*list.front())
                                 << " is the only member left; no longer a master");
      }
    stepwise::CheckedGuard guard(m_profileMutex);
    // Clears every property, the master entry included, and puts back only the reference of the
    // service. This happens even if the context was no master, and lets a later becomeMaster
    // append its entry again.
    m_profile.properties.length(0);
    NVUtil::appendStringValue(m_profile.properties, stepwise::StepwiseProfile::ior,
                              m_serviceIor.c_str());
  }

  void StepwiseExecutionContext::removeFlaggedMembers()
  {
    RTC::Logger& rtclog = m_logger;
    CompList dropped; // the records go (their workers are joined) after the lock
    // Declared after dropped and therefore destroyed before it. In the other order the workers
    // would be joined with the control lock held, blocking control requests meanwhile.
    stepwise::CheckedGuard guard(m_control.mutex);
    dropped = eraseMembers([](const CompPtr& comp) { return comp->toBeRemoved(); });
    if (!dropped.empty())
      {
        // Taken once after all have been erased: if two of four members go, both log lines say 2
        // members left.
        const std::string left = membershipSize();
        for (const CompPtr& comp : dropped)
          {
            RTC_INFO_STR("dropped " << memberLabel(*comp) << ": " << comp->removalReason() << " ("
                                    << left << " left)");
          }
      }
    demoteIfAlone();
  }

  // Ends either wait of the loop. One waiting for start tests its condition again and goes back to
  // waiting if nothing has changed; a paused one returns from its iteration, checks the members'
  // status and chooses its course afresh.
  void StepwiseExecutionContext::wakeLoop()
  {
    // Also signalled without the control lock (deactivate_component); such
    // a wake-up may be missed by a loop about to wait, which is why
    // deactivate_component repeats it with every poll.
    m_control.cond.signal();
  }

  // ---- membership -------------------------------------------------------------

  ReturnCode_t StepwiseExecutionContext::bindComponent(RTObject_impl* rtc)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("bindComponent()"));
    if (rtc == nullptr)
      return BAD_PARAMETER;
    LightweightRTObject_var comp = LightweightRTObject::_duplicate(rtc->getObjRef());
    OpenRTM::DataFlowComponent_var dfc = OpenRTM::DataFlowComponent::_narrow(comp.in());
    const UniqueId id = rtc->bindContext(m_selfRef.in());
    // The cast turns a negative id into a very large number, so this one comparison refuses both
    // ends of the range: -1 becomes 4294967295. Nothing has been appended by then.
    if (static_cast<CORBA::ULong>(id) > maxOwnerHandle)
      {
        RTC_ERROR(("bindContext returns invalid id: %d", id));
        return RTC_ERROR;
      }
    RTC_DEBUG(("bindContext returns id = %d", id));
    // becomeMaster is not called here: with its owner alone the context stays on the plain course.
    // The owner has to be bound before any member is added, as the roles go by position.
    appendMember(std::make_shared<Comp>(comp.in(), dfc.in(), id));
    stepwise::CheckedGuard guard(m_profileMutex);
    m_profile.owner = RTObject::_duplicate(dfc.in());
    return RTC_OK;
  }

  ReturnCode_t StepwiseExecutionContext::add_component(LightweightRTObject_ptr comp)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("add_component()"));
    if (CORBA::is_nil(comp))
      return BAD_PARAMETER;
    try
      {
        OpenRTM::DataFlowComponent_var dfc = OpenRTM::DataFlowComponent::_narrow(comp);
        RTObject_var rtc = RTObject::_narrow(comp);
        if (CORBA::is_nil(dfc) || CORBA::is_nil(rtc))
          return BAD_PARAMETER;
        // A second record of a member would run it in two workers at once
        // (the owner among them: its own master would wait for it for ever).
        if (refuseMember(comp))
          return BAD_PARAMETER;
        // Asked before attaching, so that a refusal leaves nothing to undo.
        const std::string elsewhere = executedElsewhere(comp);
        if (!elsewhere.empty())
          {
            ComponentProfile_var profile = rtc->get_component_profile();
            RTC_ERROR_STR("add_component(): refused " << profile->instance_name.in() << ": "
                                                      << elsewhere);
            return PRECONDITION_NOT_MET;
          }
        // The handle from this remote call goes into the record. Both are made before the control
        // lock is taken, so a slow component does not hold up the loop.
        const UniqueId id = dfc->attach_context(m_selfRef.in());
        // The record reads the member's profile: built before the lock.
        CompPtr added = std::make_shared<Comp>(comp, dfc.in(), id);
        bool duplicate = false;
        {
          // Second check, append and promotion form one unit under this lock. If two calls add the
          // same component at once, both may pass the first check, but the later one finds the
          // other's record here.
          stepwise::CheckedGuard guard(m_control.mutex);
          duplicate = refuseMember(comp); // added by a concurrent call meanwhile
          if (!duplicate)
            {
              appendMember(added);
              RTC_INFO_STR("added " << memberLabel(*added) << " (" << membershipSize() << ")");
              becomeMaster();
              wakeLoop();
            }
        }
        if (duplicate)
          {
            // Lets go of the unused record, and with it its worker, before the component is
            // detached.
            added.reset();
            dfc->detach_context(id); // undo this attachment only
            return BAD_PARAMETER;
          }
        stepwise::CheckedGuard guard(m_profileMutex);
        const CORBA::ULong n = m_profile.participants.length();
        m_profile.participants.length(n + 1);
        // _retn hands the reference over to the sequence, which releases it from then on; rtc is
        // nil afterwards.
        m_profile.participants[n] = rtc._retn();
      }
    catch (const CORBA::Exception& e)
      {
        std::cout << e._name() << std::endl;
        return BAD_PARAMETER;
      }
    return RTC_OK;
  }

  // A context of kind OTHER is a stepwise one (or another that leaves the
  // execution to its master); a running context of any other kind executes
  // its owner on its own thread, and the member would run in two loops at
  // once.
  std::string StepwiseExecutionContext::executedElsewhere(LightweightRTObject_ptr comp)
  {
    // An empty answer means no objection. Only the first owned context is looked at, and a CORBA
    // exception from these calls ends in add_component's handler.
    ExecutionContextList_var owned = comp->get_owned_contexts();
    if (owned->length() == 0 || CORBA::is_nil(owned[0].in()) || ownsThisContext(owned[0].in()))
      return std::string();
    ExecutionContext_ptr own = owned[0].in();
    const ExecutionKind kind = own->get_kind();
    if (kind == OTHER || !own->is_running())
      return std::string();
    std::ostringstream reason;
    // OTHER has already returned above, so what is not PERIODIC here is EVENT_DRIVEN.
    reason << "its own running " << (kind == PERIODIC ? "PERIODIC" : "EVENT_DRIVEN")
           << " context at " << own->get_rate()
           << " Hz executes it; a member must not run in two loops at once";
    return reason.str();
  }

  ReturnCode_t StepwiseExecutionContext::remove_component(LightweightRTObject_ptr comp)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("remove_component()"));
    const CompPtr member = findMember(comp);
    if (!member)
      {
        RTC_TRACE(("remove_component(): no RTC found in this context."));
        return BAD_PARAMETER;
      }
    removeMember(member, "");
    RTC_TRACE(("remove_component(): an RTC removed from this context."));
    // The member has left by now, so an error from here on concerns the reference passed in, not
    // the removal.
    RTObject_var rtcomp = RTObject::_narrow(comp);
    if (CORBA::is_nil(rtcomp))
      {
        RTC_ERROR(("Invalid object reference."));
        return RTC_ERROR;
      }
    return RTC_OK;
  }

  // No lock is held while the member is waited for or called. Others
  // waiting for data the member may have sent stop repeating meanwhile.
  // A member that cannot be reached any more is removed all the same.
  void StepwiseExecutionContext::removeMember(const CompPtr& member, const char* how)
  {
    RTC::Logger& rtclog = m_logger;
    // Counted before the record is erased and until this method returns, so that a step in
    // progress stops repeating while its end is awaited below.
    StepEndRequest stepEnd(m_stepEndRequests);
    CompList removed;
    {
      stepwise::CheckedGuard guard(m_control.mutex);
      // Compares records, not object references: a component that was removed and added again
      // meanwhile has a new record, which stays.
      removed = eraseMembers([&](const CompPtr& c) { return c == member; });
      if (removed.empty())
        return; // removed by a concurrent call
      RTC_INFO_STR("removed " << memberLabel(*member) << how << " (" << membershipSize()
                              << " left)");
      demoteIfAlone();
      wakeLoop();
    }
    // The record is off the list but may still be in the copy that the current step works on, so
    // its execution has to end before the component is detached.
    member->wait();
    try
      {
        member->rtobj()->detach_context(member->proxy().handle());
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("removed " << memberLabel(*member) << how
                                 << ", but it cannot be detached: " << e._name());
      }
    stepwise::CheckedGuard guard(m_profileMutex);
    RTCList& participants = m_profile.participants;
    for (CORBA::ULong i = 0; i < participants.length(); ++i)
      {
        if (!sameObject(participants[i].in(), member->rtobj()))
          continue;
        // Closes the gap by moving later entries down: without A, the list A B C becomes B C C and
        // is then cut to two. The owner is not entered here by bindComponent, so removing it
        // normally changes nothing.
        for (CORBA::ULong j = i + 1; j < participants.length(); ++j)
          participants[j - 1] = participants[j];
        participants.length(participants.length() - 1);
        break;
      }
  }

  // ---- per-component operations ---------------------------------------------

  ReturnCode_t StepwiseExecutionContext::activate_component(LightweightRTObject_ptr comp)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("activate_component()"));
    const CompPtr member = findMember(comp);
    if (!member)
      return BAD_PARAMETER;
    if (!isOwner(comp))
      return RTC_OK; // a participant's own context handles its life cycle
    if (member->proxy().currentState() != INACTIVE_STATE)
      return PRECONDITION_NOT_MET;
    // Only requests the transition. The loop carries it out in a later cycle, so RTC_OK does not
    // mean that the component is ACTIVE yet.
    member->proxy().stateMachine().goTo(ACTIVE_STATE);
    return RTC_OK;
  }

  ReturnCode_t StepwiseExecutionContext::deactivate_component(LightweightRTObject_ptr comp)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("deactivate_component()"));
    // Asked before membership, unlike in activate_component: a component that is not the owner
    // gets RTC_OK here even if it is no member.
    if (!isOwner(comp))
      return RTC_OK;
    const CompPtr member = findMember(comp);
    if (!member)
      {
        RTC_TRACE(("RTC not found."));
        return BAD_PARAMETER;
      }
    SWPBase& proxy = member->proxy();
    if (proxy.currentState() != ACTIVE_STATE)
      {
        RTC_TRACE(("RTC is not in Active state."));
        return PRECONDITION_NOT_MET;
      }
    proxy.stateMachine().goTo(INACTIVE_STATE);

    // No lock is held while waiting: the loop carries the transition out,
    // once a step in progress has ended.
    StepEndRequest stepEnd(m_stepEndRequests);
    // Ten periods in microseconds: 10000 at 1000 Hz, 100000 at 100 Hz. The longest wait thus grows
    // with the period, from about 10 s to about 100 s in these two cases.
    const double sleeptime = deactivationSleepPeriodsUs / get_rate();
    RTC_PARANOID(("Sleep time is %f [us]", sleeptime));
    for (int count = 0; proxy.currentState() == ACTIVE_STATE; ++count)
      {
        wakeLoop(); // a paused master checks its members again and cycles the owner
        RTC_TRACE(("Waiting to be the INACTIVE state %d %f", count,
                   static_cast<double>(coil::gettimeofday())));
        coil::sleep(fromMicroseconds(sleeptime));
        if (count > deactivationPolls)
          {
            RTC_ERROR(("The component is not responding."));
            break;
          }
      }
    // The state is read again because the wait also ends on a time-out or on a change to ERROR;
    // only INACTIVE counts as success.
    if (proxy.currentState() == INACTIVE_STATE)
      {
        RTC_TRACE(("The component has been properly deactivated."));
        stepwise::CheckedGuard guard(m_control.mutex);
        // With the owner inactive no further step may be chosen, so the loop falls back to the
        // plain course and every member loses its permission.
        m_control.allActivated = false;
        for (const CompPtr& c : members())
          c->proxy().setExecPermitted(false);
        return RTC_OK;
      }
    RTC_ERROR(("The component could not be deactivated."));
    return RTC_ERROR;
  }

  ReturnCode_t StepwiseExecutionContext::reset_component(LightweightRTObject_ptr comp)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("reset_component()"));
    const CompPtr member = findMember(comp);
    if (!member)
      return BAD_PARAMETER;
    if (!isOwner(comp))
      return RTC_OK;
    // Leaves only the ERROR state; as with activation, the transition is requested here and made
    // by the loop.
    if (member->proxy().currentState() != ERROR_STATE)
      return PRECONDITION_NOT_MET;
    member->proxy().stateMachine().goTo(INACTIVE_STATE);
    return RTC_OK;
  }

  LifeCycleState StepwiseExecutionContext::get_component_state(LightweightRTObject_ptr comp)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("get_component_state()"));
    const CompPtr member = findMember(comp);
    // CREATED_STATE is also the answer for a component that is no member, as this operation has no
    // error code to return.
    if (!member)
      return CREATED_STATE;
    return member->proxy().currentState();
  }
} // namespace RTC
