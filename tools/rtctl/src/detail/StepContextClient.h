#ifndef RTCTL_DETAIL_STEPCONTEXTCLIENT_H
#define RTCTL_DETAIL_STEPCONTEXTCLIENT_H

#include "RTC.hh"
#include "StepwiseExecutionContext.hh"

#include <boost/optional.hpp>
#include <string>
#include <vector>

#include "detail/ComponentClient.h"
#include "rtctl/StepFormat.h"

namespace rtctl
{
  namespace detail
  {

    // The stepwise context of a component: its first owned execution context
    // and the stepwise service that context names in its profile property
    // "IOR". Every call on either goes through here, so failures name the
    // context alike: "execution context 0 of <component path>".
    class StepContextClient
    {
    public:
      // Throws ToolError when the component owns no context, or its first
      // context publishes no stepwise service.
      static StepContextClient of(CORBA::ORB_ptr orb, const ComponentClient& component);

      const std::string& target() const { return m_target; }

      CoordinationStatus status() const;
      // The status, or empty when the context does not answer within a short
      // bound while the lock-free queries still answer: a step in progress
      // holds the status query.
      boost::optional<CoordinationStatus> statusUnlessBusy() const;
      long commonCounter() const;
      // Empty when the context has no member of that name.
      boost::optional<long> individualCounter(const std::string& name) const;
      std::vector<std::string> memberNames() const;
      // Every member's name, execution status and times; counters left empty.
      std::vector<StepMemberReport> members() const;
      // The member that has kept the context's loop waiting for an answer for
      // more than a second, as the context's profile names it; empty: none.
      std::string memberHoldingLoop() const;
      // Whether the context's profile marks it as a master ("IsMaster" =
      // "True"), as the participants' own search for their master reads it.
      bool publishesMaster() const;

      void resetCommonCounter() const;
      void resetIndividualCounter(const std::string& name) const;
      void pause() const;
      void resume() const;
      void limitSteps(long steps) const;
      void removeStepLimit() const;
      void removeFromTargets(const std::string& name) const;
      RTC::ReturnCode_t addComponent(RTC::LightweightRTObject_ptr component) const;
      RTC::ReturnCode_t removeComponent(RTC::LightweightRTObject_ptr component) const;

    private:
      StepContextClient(RTC::ExecutionContext_ptr context,
                        RTC::StepwiseExecutionContextService_ptr service,
                        RTC::StepwiseExecutionContextService_ptr boundedService,
                        std::string target);
      std::string profileProperty(const char* name) const;

      RTC::ExecutionContext_var m_context;
      RTC::StepwiseExecutionContextService_var m_service;
      // A reference of its own to the same service, whose calls give up early.
      RTC::StepwiseExecutionContextService_var m_boundedService;
      std::string m_target;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_STEPCONTEXTCLIENT_H
