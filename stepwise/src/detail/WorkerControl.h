// The stepwise context's control block: the control lock, the flags and
// the counters of stepping.
#ifndef STEPWISE_DETAIL_WORKERCONTROL_H
#define STEPWISE_DETAIL_WORKERCONTROL_H

#include "stepwise/StepwiseExecutionContext.h"

#include "stepwise/CheckedMutex.h"

#include <coil/Condition.h>

#include <atomic>

namespace RTC
{
  // Shared by the request threads, the loop and the service. mutex is held
  // only for short bookkeeping, never across a remote call or a sleep.
  // running, stepCounterUpToSus and resetDuringStep are read and written
  // under it; the other flags and the common counter are written under it
  // and also read without it by the queries, which answer at any moment.
  struct StepwiseExecutionContext::WorkerControl
  {
    WorkerControl();

    stepwise::CheckedMutex mutex;
    coil::Condition<coil::Mutex> cond; // waits on mutex
    bool running STEPWISE_GUARDED_BY(mutex);
    std::atomic<bool> isMaster;
    std::atomic<bool> allActivated;
    std::atomic<bool> pausing;
    std::atomic<CORBA::Long> commonStepCounter;
    CORBA::Long stepCounterUpToSus STEPWISE_GUARDED_BY(mutex);
    // A step runs; and whether the common counter was reset while it ran
    // (the step then does not count: the count starts afresh at 1).
    std::atomic<bool> stepInProgress;
    bool resetDuringStep STEPWISE_GUARDED_BY(mutex);
  };
} // namespace RTC

#endif // STEPWISE_DETAIL_WORKERCONTROL_H
