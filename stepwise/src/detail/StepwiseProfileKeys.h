// The execution-context profile properties through which a stepwise context
// makes itself and its role findable by other processes.
#ifndef STEPWISE_STEPWISEPROFILEKEYS_H
#define STEPWISE_STEPWISEPROFILEKEYS_H

namespace stepwise
{
  namespace StepwiseProfile
  {
    // The stringified RTC::StepwiseExecutionContextService reference of the
    // context's control service.
    constexpr const char* ior = "IOR";
    // Present, with the value masterValue, on the context that coordinates
    // the others.
    constexpr const char* isMaster = "IsMaster";
    // Compared whole and case-sensitively: "true" or "True " is no master.
    constexpr const char* masterValue = "True";
    // The execution-context type name of the stepwise context, as a
    // component's "exec_cxt.periodic.type" names it.
    constexpr const char* contextType = "StepwiseExecutionContext";
    // Present while the context's loop has waited for longer than a second
    // for a member to answer a call of the loop's own (the status check, the
    // liveness check during a step): the member's naming name. A step held
    // by a member's execution shows in the member's status instead.
    constexpr const char* waitingFor = "WaitingFor";
  } // namespace StepwiseProfile
} // namespace stepwise

#endif // STEPWISE_STEPWISEPROFILEKEYS_H
