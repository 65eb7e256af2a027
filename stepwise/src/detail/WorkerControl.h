// The stepwise context's control block: the control lock, the flags and
// the counters of stepping.
#ifndef STEPWISE_DETAIL_WORKERCONTROL_H
#define STEPWISE_DETAIL_WORKERCONTROL_H

#include "stepwise/StepwiseExecutionContext.h"

#include <coil/Condition.h>
#include <coil/Mutex.h>

#include <atomic>

namespace RTC
{
  // Shared by the request threads, the loop and the service. running and
  // stepCounterUpToSus are read and written under mutex; the other flags
  // and the common counter are also read (and pausing, isMaster and
  // allActivated written) where a step must not wait for the lock.
  struct StepwiseExecutionContext::WorkerControl
  {
    WorkerControl();

    coil::Mutex mutex;
    coil::Condition<coil::Mutex> cond;
    bool running;
    std::atomic<bool> isMaster;
    std::atomic<bool> allActivated;
    std::atomic<bool> pausing;
    std::atomic<CORBA::Long> commonStepCounter;
    CORBA::Long stepCounterUpToSus;
  };
} // namespace RTC

#endif // STEPWISE_DETAIL_WORKERCONTROL_H
