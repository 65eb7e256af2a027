/*
 * Drives the stepwise service of a component's first owned execution context. of() finds that
 * service through a stringified reference in the context's profile and builds a client from three
 * references: the context, the service, and the service again with a short call timeout.
 * statusUnlessBusy() is the one user of the bounded reference; the other service calls go through
 * the plain one. Replies are converted to the tool's own types before their CORBA memory is
 * released.
 */
#include "detail/StepContextClient.h"

#include <omniORB4/omniORB.h>

#include "detail/ContextClient.h"
#include "detail/Inspect.h"
#include "detail/RemoteCall.h"
#include "detail/ToolError.h"
#include "detail/WireText.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      // The execution-context profile property holding the stringified
      // reference of the context's stepwise service.
      constexpr const char* serviceProperty = "IOR";
      // The profile property, and its value, that mark a master.
      constexpr const char* isMasterProperty = "IsMaster";
      constexpr const char* masterValue = "True";
      // The profile property naming the member that holds the context's loop.
      constexpr const char* loopHeldByProperty = "WaitingFor";
      // A status query that the context does not answer within this is
      // reported as busy instead of failing the whole query.
      constexpr CORBA::ULong busyStatusTimeoutMs = 2000;
      // What the service answers for a name that no member has.
      constexpr CORBA::Long noSuchMember = -1;

      CoordinationStatus fromWire(RTC::StepwiseStatus status)
      {
        switch (status)
          {
          case RTC::NOT_MASTER:
            return CoordinationStatus::NotMaster;
          case RTC::WAITING_ALL_ACTIVATED:
            return CoordinationStatus::WaitingAllActivated;
          case RTC::ALL_ACTIVATED:
            return CoordinationStatus::AllActivated;
          case RTC::PAUSING:
            return CoordinationStatus::Pausing;
          default:
            break; // the stubs refuse other values with MARSHAL
          }
        return CoordinationStatus::NotMaster;
      }

      MemberExecStatus fromWire(RTC::StepwiseCompExecStatus status)
      {
        switch (status)
          {
          case RTC::READY_TO_EXEC:
            return MemberExecStatus::ReadyToExec;
          case RTC::EXECUTING:
            return MemberExecStatus::Executing;
          case RTC::WAITING_DATA:
            return MemberExecStatus::WaitingData;
          case RTC::FINISHED_EXEC:
            return MemberExecStatus::FinishedExec;
          case RTC::FINALIZED:
            return MemberExecStatus::Finalized;
          default:
            break; // the stubs refuse other values with MARSHAL
          }
        return MemberExecStatus::ReadyToExec;
      }

      StepTime fromWire(const RTC::Time& time)
      {
        return {time.sec, time.nsec};
      }

      // The service a stringified reference names; throws ToolError when the
      // text is no reference or the object is no stepwise service.
      RTC::StepwiseExecutionContextService_ptr
      serviceFromIor(CORBA::ORB_ptr orb, const std::string& ior, const std::string& target)
      {
        CORBA::Object_var object;
        try
          {
            // Parsing the text can itself raise, for example on a malformed reference. It is
            // caught apart from the type check below so that the message blames the property and
            // not the service.
            object = orb->string_to_object(ior.c_str());
          }
        catch (const CORBA::SystemException& failure)
          {
            throw ToolError::failure("the " + std::string(serviceProperty) + " property of " +
                                     target + " is no object reference (" + failure._name() + ")");
          }
        // _narrow() may have to ask the remote object for its type, so it can fail like any remote
        // call; it yields nil when the object lacks the interface.
        RTC::StepwiseExecutionContextService_var service =
          remoteCall(target + "'s stepwise service", "_is_a",
                     [&] { return RTC::StepwiseExecutionContextService::_narrow(object); });
        if (CORBA::is_nil(service))
          throw ToolError::failure("the " + std::string(serviceProperty) + " property of " +
                                   target + " names no stepwise service");
        // _retn() gives up the reference without releasing it, so the caller owns it and has to
        // hold it in a _var.
        return service._retn();
      }

    } // namespace

    StepContextClient StepContextClient::of(CORBA::ORB_ptr orb, const ComponentClient& component)
    {
      RTC::ExecutionContextList_var owned = component.ownedContexts();
      // The list can be empty or start with a nil entry; both are refused before owned[0] is used.
      if (owned->length() == 0 || CORBA::is_nil(owned[0]))
        throw ToolError::failure(component.target() + " owns no execution context");
      const std::string target = contextTarget(component, 0);

      const ContextClient context(owned[0], target);
      RTC::ExecutionContextProfile_var profile = context.profile();
      const std::string ior = propertyValue(stringProperties(profile->properties), serviceProperty);
      if (ior.empty())
        throw ToolError::failure(target + " is no stepwise execution context (its profile has no " +
                                 serviceProperty + " property)");

      RTC::StepwiseExecutionContextService_var service = serviceFromIor(orb, ior, target);
      // The text is turned into an object a second time because the timeout belongs to an object
      // reference: set on a shared one, it would also bound the calls made through service.
      RTC::StepwiseExecutionContextService_var bounded = serviceFromIor(orb, ior, target);
      // Set after serviceFromIor() has checked the type, so that check does not run under this
      // limit.
      omniORB::setClientCallTimeout(bounded, busyStatusTimeoutMs);
      // owned releases its reference to the context on return, hence the duplicate; the two
      // service references are handed over with _retn().
      return StepContextClient(RTC::ExecutionContext::_duplicate(owned[0]), service._retn(),
                               bounded._retn(), target);
    }

    StepContextClient::StepContextClient(RTC::ExecutionContext_ptr context,
                                         RTC::StepwiseExecutionContextService_ptr service,
                                         RTC::StepwiseExecutionContextService_ptr boundedService,
                                         std::string target)
      : m_context(context), m_service(service), m_boundedService(boundedService),
        m_target(std::move(target))
    {
    }

    CoordinationStatus StepContextClient::status() const
    {
      return fromWire(remoteCall(m_target, "get_stepwise_status",
                                 [&] { return m_service->get_stepwise_status(); }));
    }

    // Returns the status, or none when the context is too slow to give it but still answers
    // otherwise. The stub is called directly rather than through remoteCall() so that a timeout
    // can be told from other failures. TIMEOUT derives from SystemException, so its handler has to
    // stand first.
    boost::optional<CoordinationStatus> StepContextClient::statusUnlessBusy() const
    {
      try
        {
          return fromWire(m_boundedService->get_stepwise_status());
        }
      catch (const CORBA::TIMEOUT&)
        {
          // Busy only if the context still answers what a step does not hold.
          commonCounter();
          // Reached only if commonCounter() returned. That call uses the reference without the
          // short timeout, and what it throws leaves this method in place of the busy answer.
          return boost::none;
        }
      catch (const CORBA::SystemException& failure)
        {
          throw ToolError::failure(describeFailure(m_target, "get_stepwise_status", failure));
        }
    }

    // Fetches the profile afresh on each call, so two properties read one after the other may come
    // from different states of the context.
    std::string StepContextClient::profileProperty(const char* name) const
    {
      RTC::ExecutionContextProfile_var profile = ContextClient(m_context.in(), m_target).profile();
      return propertyValue(stringProperties(profile->properties), name);
    }

    std::string StepContextClient::memberHoldingLoop() const
    {
      return profileProperty(loopHeldByProperty);
    }

    bool StepContextClient::publishesMaster() const
    {
      // The comparison is exact, so "true" or "1" does not mark a master.
      return profileProperty(isMasterProperty) == masterValue;
    }

    long StepContextClient::commonCounter() const
    {
      return remoteCall(m_target, "get_common_step_counter",
                        [&] { return m_service->get_common_step_counter(); });
    }

    boost::optional<long> StepContextClient::individualCounter(const std::string& name) const
    {
      const CORBA::Long counter = remoteCall(m_target, "get_individual_step_counter", [&] {
        return m_service->get_individual_step_counter(name.c_str());
      });
      // A counter of 7 is returned as 7, while the marker -1 becomes none, so callers need not
      // know it.
      if (counter == noSuchMember)
        return boost::none;
      return counter;
    }

    std::vector<std::string> StepContextClient::memberNames() const
    {
      RTC::TargetCompList_var names = remoteCall(
        m_target, "get_target_components", [&] { return m_service->get_target_components(); });
      // The C strings are copied into std::string objects before names frees the sequence at the
      // end of the function.
      return std::vector<std::string>(names->get_buffer(), names->get_buffer() + names->length());
    }

    std::vector<StepMemberReport> StepContextClient::members() const
    {
      RTC::StepwiseSystemExecInfo_var info =
        remoteCall(m_target, "get_every_component_status",
                   [&] { return m_service->get_every_component_status(); });
      std::vector<StepMemberReport> members;
      for (CORBA::ULong i = 0; i < info->compExecInfo.length(); ++i)
        {
          const RTC::StepwiseCompExecInfo& entry = info->compExecInfo[i];
          // The counter is left as none; individualCounter() asks for it by the member's name. The
          // life-cycle state is not filled in here either, and the report shows "-" for one that
          // is missing.
          members.push_back({entry.name.in(), boost::none, fromWire(entry.status),
                             fromWire(entry.grosTime), fromWire(entry.netTime)});
        }
      return members;
    }

    void StepContextClient::resetCommonCounter() const
    {
      remoteCall(m_target, "reset_common_step_counter",
                 [&] { m_service->reset_common_step_counter(); });
    }

    void StepContextClient::resetIndividualCounter(const std::string& name) const
    {
      remoteCall(m_target, "reset_individual_step_counter",
                 [&] { m_service->reset_individual_step_counter(name.c_str()); });
    }

    void StepContextClient::pause() const
    {
      remoteCall(m_target, "pause_execution", [&] { m_service->pause_execution(); });
    }

    void StepContextClient::resume() const
    {
      remoteCall(m_target, "resume_execution", [&] { m_service->resume_execution(); });
    }

    // steps has to fit the 32 bits of CORBA::Long, as the cast would silently change a larger
    // value. The bound of 2147483647 in readRun() is the same limit.
    void StepContextClient::limitSteps(long steps) const
    {
      remoteCall(m_target, "set_step_counter_up_to_sus",
                 [&] { m_service->set_step_counter_up_to_sus(static_cast<CORBA::Long>(steps)); });
    }

    void StepContextClient::removeStepLimit() const
    {
      remoteCall(m_target, "reset_step_counter_up_to_sus",
                 [&] { m_service->reset_step_counter_up_to_sus(); });
    }

    // Identifies the member to the service by its naming name, while removeComponent() passes an
    // object reference to the context itself.
    void StepContextClient::removeFromTargets(const std::string& name) const
    {
      remoteCall(m_target, "remove_from_target",
                 [&] { m_service->remove_from_target(name.c_str()); });
    }

    // Goes to the execution context, not to the stepwise service. A refusal can come back as a
    // return code, which is passed on unchecked, so the caller has to look at it.
    RTC::ReturnCode_t StepContextClient::addComponent(RTC::LightweightRTObject_ptr component) const
    {
      return remoteCall(m_target, "add_component",
                        [&] { return m_context->add_component(component); });
    }

    RTC::ReturnCode_t
    StepContextClient::removeComponent(RTC::LightweightRTObject_ptr component) const
    {
      return remoteCall(m_target, "remove_component",
                        [&] { return m_context->remove_component(component); });
    }

  } // namespace detail
} // namespace rtctl
