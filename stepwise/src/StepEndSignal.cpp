// The wake-up of a stepping loop at the end of a step.
#include "detail/StepEndSignal.h"

#include <chrono>

namespace stepwise
{
  StepEndSignal::StepEndSignal() : m_cond(m_mutex.native()), m_unfinished(0), m_endSeen(true) {}

  void StepEndSignal::arm(std::size_t members)
  {
    stepwise::CheckedGuard guard(m_mutex);
    m_unfinished = members;
    m_endSeen = false;
  }

  void StepEndSignal::memberFinished()
  {
    stepwise::CheckedGuard guard(m_mutex);
    // Calls beyond the armed count are ignored, so the count cannot drop below zero.
    if (m_unfinished == 0)
      return;
    if (--m_unfinished == 0)
      m_cond.signal();
  }

  void StepEndSignal::awaitEnd(long microseconds)
  {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(microseconds);
    stepwise::CheckedGuard guard(m_mutex);
    for (;;)
      {
        // An end cuts short one wait only: afterwards, and before the first arm, m_endSeen is true
        // and a wait runs to its deadline.
        if (!m_endSeen && m_unfinished == 0)
          {
            m_endSeen = true;
            return;
          }
        const long long left =
          std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (left <= 0)
          return;
        // Seconds and nanoseconds are split: 1500000000 ns left gives 1 and 500000000. The loop
        // then tests again, as a wait may return early.
        m_cond.wait(static_cast<long>(left / 1000000000), static_cast<long>(left % 1000000000));
      }
  }
} // namespace stepwise
