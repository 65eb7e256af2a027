// Execution-context profile properties through which other processes find a
// stepwise context and its service.
#ifndef STEPWISE_DETAIL_STEPWISEPROFILEKEYS_H
#define STEPWISE_DETAIL_STEPWISEPROFILEKEYS_H

namespace RTC
{
  namespace detail
  {
    // The stringified reference of the context's StepwiseExecutionContextService.
    constexpr const char* iorKey = "IOR";
    // Present, with isMasterValue, on a master context.
    constexpr const char* isMasterKey = "IsMaster";
    constexpr const char* isMasterValue = "True";
  } // namespace detail
} // namespace RTC

#endif // STEPWISE_DETAIL_STEPWISEPROFILEKEYS_H
