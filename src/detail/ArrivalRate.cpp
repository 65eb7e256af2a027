/*
 * Each arrival trims a queue of times, whose two ends give the rate.
 */
#include "detail/ArrivalRate.h"

namespace frameview
{
  namespace detail
  {
    namespace
    {
      const std::chrono::seconds span(1);
    }

    void ArrivalRate::arrived(Clock::time_point now)
    {
      // Trimming spares the newest two, so arrivals 4 s apart still give 0.25.
      m_arrivals.push_back(now);
      while (m_arrivals.size() > 2 && now - m_arrivals.front() > span)
        m_arrivals.pop_front();
    }

    double ArrivalRate::perSecond() const
    {
      if (m_arrivals.size() < 2)
        return 0.0;
      const double seconds =
        std::chrono::duration<double>(m_arrivals.back() - m_arrivals.front()).count();
      // Five arrivals over 0.5 s make four intervals, hence 8.0.
      return seconds > 0.0 ? (m_arrivals.size() - 1) / seconds : 0.0;
    }
  } // namespace detail
} // namespace frameview
