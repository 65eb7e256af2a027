// The servant of a stepwise context's StepwiseExecutionContextService: each
// operation forwards to the context operation of the same name.
#ifndef STEPWISE_STEPWISEEXECUTIONCONTEXTSERVICE_IMPL_H
#define STEPWISE_STEPWISEEXECUTIONCONTEXTSERVICE_IMPL_H

#include "StepwiseExecutionContext.hh"
#include "detail/CheckedSharedMutex.h"

namespace RTC
{
  class StepwiseExecutionContext;

  // Requests arrive on the ORB's threads, several at once; the servant adds
  // no lock around the context's own ones. Its link to the context is cut by
  // detach() before the context goes away: detach() waits for the forwarded
  // calls in progress, and a request that arrives later raises
  // CORBA::OBJECT_NOT_EXIST, as it would once the servant has left its POA.
  class StepwiseExecutionContextService_impl
    : public virtual POA_RTC::StepwiseExecutionContextService
  {
  public:
    explicit StepwiseExecutionContextService_impl(StepwiseExecutionContext* context);
    ~StepwiseExecutionContextService_impl() override;

    StepwiseStatus get_stepwise_status() override;
    TargetCompList* get_target_components() override;
    CORBA::Long get_common_step_counter() override;
    CORBA::Long get_individual_step_counter(const char* comp_name) override;
    void reset_common_step_counter() override;
    void reset_individual_step_counter(const char* comp_name) override;
    void pause_execution() override;
    void resume_execution() override;
    void set_step_counter_up_to_sus(CORBA::Long steps) override;
    void reset_step_counter_up_to_sus() override;
    StepwiseSystemExecInfo* get_every_component_status() override;
    void change_state(LifeCycleState state) override;
    void notify_no_data(const char* comp_name) override;
    void remove_from_target(const char* comp_name) override;

    // Cuts the link to the context; returns once no forwarded call runs.
    void detach();

  private:
    // Calls op with the context, the link held shared for the call.
    template <class Op>
    auto forward(Op op) -> decltype(op(*static_cast<StepwiseExecutionContext*>(nullptr)));

    stepwise::CheckedSharedMutex m_linkMutex;
    // Null once detached.
    StepwiseExecutionContext* m_context STEPWISE_GUARDED_BY(m_linkMutex);
  };
} // namespace RTC

#endif // STEPWISE_STEPWISEEXECUTIONCONTEXTSERVICE_IMPL_H
