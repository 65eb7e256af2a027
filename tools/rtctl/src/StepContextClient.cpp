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
      constexpr const char* kServiceProperty = "IOR";
      // The profile property, and its value, that mark a master.
      constexpr const char* kIsMasterProperty = "IsMaster";
      constexpr const char* kMasterValue = "True";
      // The profile property naming the member that holds the context's loop.
      constexpr const char* kLoopHeldByProperty = "WaitingFor";
      // A status query that the context does not answer within this is
      // reported as busy instead of failing the whole query.
      constexpr CORBA::ULong kBusyStatusTimeoutMs = 2000;
      // What the service answers for a name that no member has.
      constexpr CORBA::Long kNoSuchMember = -1;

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
            object = orb->string_to_object(ior.c_str());
          }
        catch (const CORBA::SystemException& failure)
          {
            throw ToolError::failure("the " + std::string(kServiceProperty) + " property of " +
                                     target + " is no object reference (" + failure._name() + ")");
          }
        RTC::StepwiseExecutionContextService_var service =
          remoteCall(target + "'s stepwise service", "_is_a",
                     [&] { return RTC::StepwiseExecutionContextService::_narrow(object); });
        if (CORBA::is_nil(service))
          throw ToolError::failure("the " + std::string(kServiceProperty) + " property of " +
                                   target + " names no stepwise service");
        return service._retn();
      }

    } // namespace

    StepContextClient StepContextClient::of(CORBA::ORB_ptr orb, const ComponentClient& component)
    {
      RTC::ExecutionContextList_var owned = component.ownedContexts();
      if (owned->length() == 0 || CORBA::is_nil(owned[0]))
        throw ToolError::failure(component.target() + " owns no execution context");
      const std::string target = contextTarget(component, 0);

      const ContextClient context(owned[0], target);
      RTC::ExecutionContextProfile_var profile = context.profile();
      const std::string ior =
        propertyValue(stringProperties(profile->properties), kServiceProperty);
      if (ior.empty())
        throw ToolError::failure(target + " is no stepwise execution context (its profile has no " +
                                 kServiceProperty + " property)");

      RTC::StepwiseExecutionContextService_var service = serviceFromIor(orb, ior, target);
      RTC::StepwiseExecutionContextService_var bounded = serviceFromIor(orb, ior, target);
      omniORB::setClientCallTimeout(bounded, kBusyStatusTimeoutMs);
      return StepContextClient(RTC::ExecutionContext::_duplicate(owned[0]), service._retn(),
                               bounded._retn(), target);
    }

    StepContextClient::StepContextClient(RTC::ExecutionContext_ptr context,
                                         RTC::StepwiseExecutionContextService_ptr service,
                                         RTC::StepwiseExecutionContextService_ptr boundedService,
                                         std::string target)
      : context_(context), service_(service), boundedService_(boundedService),
        target_(std::move(target))
    {
    }

    CoordinationStatus StepContextClient::status() const
    {
      return fromWire(remoteCall(target_, "get_stepwise_status",
                                 [&] { return service_->get_stepwise_status(); }));
    }

    boost::optional<CoordinationStatus> StepContextClient::statusUnlessBusy() const
    {
      try
        {
          return fromWire(boundedService_->get_stepwise_status());
        }
      catch (const CORBA::TIMEOUT&)
        {
          // Busy only if the context still answers what a step does not hold.
          commonCounter();
          return boost::none;
        }
      catch (const CORBA::SystemException& failure)
        {
          throw ToolError::failure(describeFailure(target_, "get_stepwise_status", failure));
        }
    }

    std::string StepContextClient::profileProperty(const char* name) const
    {
      RTC::ExecutionContextProfile_var profile = ContextClient(context_.in(), target_).profile();
      return propertyValue(stringProperties(profile->properties), name);
    }

    std::string StepContextClient::memberHoldingLoop() const
    {
      return profileProperty(kLoopHeldByProperty);
    }

    bool StepContextClient::publishesMaster() const
    {
      return profileProperty(kIsMasterProperty) == kMasterValue;
    }

    long StepContextClient::commonCounter() const
    {
      return remoteCall(target_, "get_common_step_counter",
                        [&] { return service_->get_common_step_counter(); });
    }

    boost::optional<long> StepContextClient::individualCounter(const std::string& name) const
    {
      const CORBA::Long counter = remoteCall(target_, "get_individual_step_counter", [&] {
        return service_->get_individual_step_counter(name.c_str());
      });
      if (counter == kNoSuchMember)
        return boost::none;
      return counter;
    }

    std::vector<std::string> StepContextClient::memberNames() const
    {
      RTC::TargetCompList_var names = remoteCall(target_, "get_target_components",
                                                 [&] { return service_->get_target_components(); });
      return std::vector<std::string>(names->get_buffer(), names->get_buffer() + names->length());
    }

    std::vector<StepMemberReport> StepContextClient::members() const
    {
      RTC::StepwiseSystemExecInfo_var info = remoteCall(target_, "get_every_component_status", [&] {
        return service_->get_every_component_status();
      });
      std::vector<StepMemberReport> members;
      for (CORBA::ULong i = 0; i < info->compExecInfo.length(); ++i)
        {
          const RTC::StepwiseCompExecInfo& entry = info->compExecInfo[i];
          members.push_back({entry.name.in(), boost::none, fromWire(entry.status),
                             fromWire(entry.grosTime), fromWire(entry.netTime)});
        }
      return members;
    }

    void StepContextClient::resetCommonCounter() const
    {
      remoteCall(target_, "reset_common_step_counter",
                 [&] { service_->reset_common_step_counter(); });
    }

    void StepContextClient::resetIndividualCounter(const std::string& name) const
    {
      remoteCall(target_, "reset_individual_step_counter",
                 [&] { service_->reset_individual_step_counter(name.c_str()); });
    }

    void StepContextClient::pause() const
    {
      remoteCall(target_, "pause_execution", [&] { service_->pause_execution(); });
    }

    void StepContextClient::resume() const
    {
      remoteCall(target_, "resume_execution", [&] { service_->resume_execution(); });
    }

    void StepContextClient::limitSteps(long steps) const
    {
      remoteCall(target_, "set_step_counter_up_to_sus",
                 [&] { service_->set_step_counter_up_to_sus(static_cast<CORBA::Long>(steps)); });
    }

    void StepContextClient::removeStepLimit() const
    {
      remoteCall(target_, "reset_step_counter_up_to_sus",
                 [&] { service_->reset_step_counter_up_to_sus(); });
    }

    void StepContextClient::removeFromTargets(const std::string& name) const
    {
      remoteCall(target_, "remove_from_target",
                 [&] { service_->remove_from_target(name.c_str()); });
    }

    RTC::ReturnCode_t StepContextClient::addComponent(RTC::LightweightRTObject_ptr component) const
    {
      return remoteCall(target_, "add_component",
                        [&] { return context_->add_component(component); });
    }

  } // namespace detail
} // namespace rtctl
