// Wakes a stepping loop as soon as every member has finished its step.
#ifndef STEPWISE_DETAIL_STEPENDSIGNAL_H
#define STEPWISE_DETAIL_STEPENDSIGNAL_H

#include "stepwise/CheckedMutex.h"

#include <coil/Condition.h>

#include <cstddef>

namespace stepwise
{
  // The loop arms the signal with the number of members of a step; each
  // member's worker reports once when it has finished, and the last report
  // wakes the loop. The loop's waits are bounded, so that it still looks at
  // the step (for members that failed, or a context being destroyed) while
  // members take long; once it has been woken for the end, further waits of
  // the same step last their whole bound. The mutex is a leaf lock: workers
  // report with their record's lock held.
  class StepEndSignal
  {
  public:
    StepEndSignal();
    StepEndSignal(const StepEndSignal&) = delete;
    StepEndSignal& operator=(const StepEndSignal&) = delete;

    // Before a step is commanded: that many members are to finish.
    void arm(std::size_t members);
    // A member has finished its part of the step.
    void memberFinished();
    // Returns when every member of the armed step has finished (the first
    // time only), or after `microseconds`.
    void awaitEnd(long microseconds);

  private:
    CheckedMutex m_mutex;
    coil::Condition<coil::Mutex> m_cond; // waits on m_mutex
    std::size_t m_unfinished STEPWISE_GUARDED_BY(m_mutex);
    bool m_endSeen STEPWISE_GUARDED_BY(m_mutex);
  };
} // namespace stepwise

#endif // STEPWISE_DETAIL_STEPENDSIGNAL_H
