// Where the components of this program meet the stepwise execution context.
// The stepwise context type and its utility are not part of the build yet;
// until they are, these hooks do nothing. Each then forwards to its
// counterpart: registerStepwiseContextType to StepwiseExecutionContextInit,
// notifyNoData to the stepwise utility's notifyNoData.
#ifndef USM_STEPWISEHOOKS_H
#define USM_STEPWISEHOOKS_H

namespace RTC
{
  class Manager;
  class RTObject_impl;
} // namespace RTC

namespace StepwiseHooks
{
  // Registers the "StepwiseExecutionContext" type with the manager.
  inline void registerStepwiseContextType(RTC::Manager* /*manager*/) {}

  // Tells the master stepwise context that the component found no input.
  inline void notifyNoData(RTC::RTObject_impl& /*component*/) {}
} // namespace StepwiseHooks

#endif // USM_STEPWISEHOOKS_H
