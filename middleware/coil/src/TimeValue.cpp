/*
 * Holds a time as seconds and microseconds. Construction and assignment from a double end in
 * normalize, which keeps the microseconds below one second in size and of the same sign as
 * non-zero seconds; sums and differences get this through the constructor.
 */
#include <coil/TimeValue.h>

#include <climits>
#include <cmath>

namespace coil
{
  namespace
  {
    constexpr long usecPerSec = 1000000L;

    // Whole seconds of a finite or infinite double, saturating at the
    // range of long (a plain conversion would be undefined there).
    long saturatedSeconds(double seconds)
    {
      if (std::isnan(seconds))
        return 0;
      // With a 64-bit long, LONG_MAX rounds up to 2^63 as a double, so >= is needed to catch that
      // value.
      if (seconds >= static_cast<double>(LONG_MAX))
        return LONG_MAX;
      if (seconds <= static_cast<double>(LONG_MIN))
        return LONG_MIN;
      return static_cast<long>(seconds); // truncates toward zero
    }
  } // namespace

  TimeValue::TimeValue(long sec, long usec) : m_sec(sec), m_usec(usec)
  {
    normalize();
  }

  TimeValue::TimeValue(double seconds) : m_sec(0), m_usec(0)
  {
    *this = seconds;
  }

  TimeValue& TimeValue::operator=(double seconds)
  {
    m_sec = saturatedSeconds(seconds);
    m_usec = 0;
    // Saturated or non-finite input gets no fraction. Rounding may give a full 1000000, as for
    // 1.9999999, which normalize carries into 2 s.
    if (std::isfinite(seconds) && m_sec != LONG_MAX && m_sec != LONG_MIN)
      m_usec = std::lround((seconds - static_cast<double>(m_sec)) * usecPerSec);
    normalize();
    return *this;
  }

  TimeValue TimeValue::operator-(TimeValue& tm)
  {
    return TimeValue(m_sec - tm.m_sec, m_usec - tm.m_usec);
  }

  TimeValue TimeValue::operator+(TimeValue& tm)
  {
    return TimeValue(m_sec + tm.m_sec, m_usec + tm.m_usec);
  }

  TimeValue::operator double() const
  {
    return static_cast<double>(m_sec) + static_cast<double>(m_usec) / usecPerSec;
  }

  int TimeValue::sign() const
  {
    // The fields do not disagree in sign, so microseconds matter only at zero seconds.
    if (m_sec != 0)
      return m_sec > 0 ? 1 : -1;
    if (m_usec != 0)
      return m_usec > 0 ? 1 : -1;
    return 0;
  }

  void TimeValue::normalize()
  {
    m_sec += m_usec / usecPerSec;
    m_usec %= usecPerSec;
    // 2 s and -300000 us become 1 s and 700000 us; the other branch mirrors this.
    if (m_sec > 0 && m_usec < 0)
      {
        --m_sec;
        m_usec += usecPerSec;
      }
    else if (m_sec < 0 && m_usec > 0)
      {
        ++m_sec;
        m_usec -= usecPerSec;
      }
  }
} // namespace coil
