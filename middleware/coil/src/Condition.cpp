/*
 * Turns a relative wait into an absolute CLOCK_MONOTONIC time, so that setting the wall clock does
 * not move the deadline.
 */
#include <coil/Condition.h>

namespace coil
{
  namespace detail
  {
    timespec monotonicDeadline(long sec, long nsec)
    {
      constexpr long nsecPerSec = 1000000000L;
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long long total = static_cast<long long>(now.tv_nsec) + nsec % nsecPerSec;
      long long whole = static_cast<long long>(now.tv_sec) + sec + nsec / nsecPerSec;
      whole += total / nsecPerSec;
      total %= nsecPerSec;
      // A remainder keeps its sign: from tv_nsec 0, -1 ns becomes 999999999 with one second less.
      if (total < 0)
        {
          total += nsecPerSec;
          --whole;
        }
      timespec deadline;
      deadline.tv_sec = static_cast<time_t>(whole);
      deadline.tv_nsec = static_cast<long>(total);
      return deadline;
    }
  } // namespace detail
} // namespace coil
