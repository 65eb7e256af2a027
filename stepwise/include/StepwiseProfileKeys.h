// The execution-context profile properties through which a stepwise context
// makes itself and its role findable by other processes.
#ifndef USM_STEPWISEPROFILEKEYS_H
#define USM_STEPWISEPROFILEKEYS_H

namespace USM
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
  } // namespace StepwiseProfile
} // namespace USM

#endif // USM_STEPWISEPROFILEKEYS_H
