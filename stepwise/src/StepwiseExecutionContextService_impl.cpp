// The stepwise service servant: forwards every operation to its context.
#include "detail/StepwiseExecutionContextService_impl.h"
#include "stepwise/StepwiseExecutionContext.h"

#include <string>

namespace RTC
{
  // Passes remote calls on to a context that it points to but does not own. Every operation goes
  // through forward, which keeps a shared hold on the link for the whole call, so operations may
  // run side by side. detach takes the sole hold and clears the pointer; later calls then end in
  // OBJECT_NOT_EXIST. The context has to be detached before it is destroyed, or a call could reach
  // a dead object.
  StepwiseExecutionContextService_impl::StepwiseExecutionContextService_impl(
    StepwiseExecutionContext* context)
    : m_context(context)
  {
  }

  StepwiseExecutionContextService_impl::~StepwiseExecutionContextService_impl() = default;

  // Waits for forwarded calls in progress to return. It must therefore not be called from within
  // one, which would wait for itself.
  void StepwiseExecutionContextService_impl::detach()
  {
    stepwise::SoleHold link(m_linkMutex);
    m_context = nullptr;
  }

  // The null pointer in the return type is never followed: decltype only works out the type of the
  // call.
  template <class Op>
  auto StepwiseExecutionContextService_impl::forward(Op op)
    -> decltype(op(*static_cast<StepwiseExecutionContext*>(nullptr)))
  {
    stepwise::SharedHold link(m_linkMutex);
    // COMPLETED_NO tells the client that nothing was carried out.
    if (m_context == nullptr)
      throw CORBA::OBJECT_NOT_EXIST(0, CORBA::COMPLETED_NO);
    return op(*m_context);
  }

  StepwiseStatus StepwiseExecutionContextService_impl::get_stepwise_status()
  {
    return forward([](StepwiseExecutionContext& ec) { return ec.get_stepwise_status(); });
  }

  // By the CORBA C++ mapping the returned list passes to the caller, which frees it; the context
  // must hand out a fresh one each time.
  TargetCompList* StepwiseExecutionContextService_impl::get_target_components()
  {
    return forward([](StepwiseExecutionContext& ec) { return ec.get_target_components(); });
  }

  CORBA::Long StepwiseExecutionContextService_impl::get_common_step_counter()
  {
    return forward([](StepwiseExecutionContext& ec) { return ec.get_common_step_counter(); });
  }

  CORBA::Long
  StepwiseExecutionContextService_impl::get_individual_step_counter(const char* comp_name)
  {
    // A null name must not arrive here, since std::string cannot be built from one; the CORBA
    // mapping forbids null strings as arguments.
    const std::string name(comp_name);
    return forward(
      [&](StepwiseExecutionContext& ec) { return ec.get_individual_step_counter(name); });
  }

  void StepwiseExecutionContextService_impl::reset_common_step_counter()
  {
    forward([](StepwiseExecutionContext& ec) { ec.reset_common_step_counter(); });
  }

  void StepwiseExecutionContextService_impl::reset_individual_step_counter(const char* comp_name)
  {
    const std::string name(comp_name);
    forward([&](StepwiseExecutionContext& ec) { ec.reset_individual_step_counter(name); });
  }

  void StepwiseExecutionContextService_impl::pause_execution()
  {
    forward([](StepwiseExecutionContext& ec) { ec.pause_execution(); });
  }

  void StepwiseExecutionContextService_impl::resume_execution()
  {
    forward([](StepwiseExecutionContext& ec) { ec.resume_execution(); });
  }

  void StepwiseExecutionContextService_impl::set_step_counter_up_to_sus(CORBA::Long steps)
  {
    // Capturing by reference is enough, as forward runs the lambda before it returns.
    forward([&](StepwiseExecutionContext& ec) { ec.set_step_counter_up_to_sus(steps); });
  }

  void StepwiseExecutionContextService_impl::reset_step_counter_up_to_sus()
  {
    forward([](StepwiseExecutionContext& ec) { ec.reset_step_counter_up_to_sus(); });
  }

  // Ownership of the result passes to the caller, as in get_target_components.
  StepwiseSystemExecInfo* StepwiseExecutionContextService_impl::get_every_component_status()
  {
    return forward([](StepwiseExecutionContext& ec) { return ec.get_every_component_status(); });
  }

  void StepwiseExecutionContextService_impl::change_state(LifeCycleState state)
  {
    forward([&](StepwiseExecutionContext& ec) { ec.change_state(state); });
  }

  void StepwiseExecutionContextService_impl::notify_no_data(const char* comp_name)
  {
    const std::string name(comp_name);
    forward([&](StepwiseExecutionContext& ec) { ec.notify_no_data(name); });
  }

  void StepwiseExecutionContextService_impl::remove_from_target(const char* comp_name)
  {
    const std::string name(comp_name);
    forward([&](StepwiseExecutionContext& ec) { ec.remove_from_target(name); });
  }
} // namespace RTC
