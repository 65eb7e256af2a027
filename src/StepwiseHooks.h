// Where the components of this program meet the stepwise execution context.
// registerStepwiseContextType forwards to StepwiseExecutionContextInit;
// mayBeSteppedByMaster and notifyNoData to the stepwise utility's functions
// of those names.
#ifndef USM_STEPWISEHOOKS_H
#define USM_STEPWISEHOOKS_H

#include "StepwiseExecutionContext.h"
#include "StepwiseUtility.h"

namespace RTC
{
  class Manager;
  class RTObject_impl;
} // namespace RTC

namespace StepwiseHooks
{
  // Registers the "StepwiseExecutionContext" type with the manager; a type
  // registered before (by another component of the process) stays.
  inline void registerStepwiseContextType(RTC::Manager* manager)
  {
    StepwiseExecutionContextInit(manager);
  }

  // Whether a stepwise master may execute the component.
  inline bool mayBeSteppedByMaster(RTC::RTObject_impl& component)
  {
    return USM::mayBeSteppedByMaster(component);
  }

  // Tells the master stepwise context that the component found no input.
  inline void notifyNoData(RTC::RTObject_impl& component)
  {
    USM::notifyNoData(component);
  }
} // namespace StepwiseHooks

#endif // USM_STEPWISEHOOKS_H
