// Images per second over the last second of arrivals, for the viewer's
// status line.
#ifndef FRAMEVIEW_DETAIL_ARRIVALRATE_H
#define FRAMEVIEW_DETAIL_ARRIVALRATE_H

#include <chrono>
#include <deque>

namespace frameview
{
  namespace detail
  {
    class ArrivalRate
    {
    public:
      using Clock = std::chrono::steady_clock;

      // Counts one arrival at `now`.
      void arrived(Clock::time_point now = Clock::now());

      // Arrivals per second between the oldest and the newest arrival of
      // the last second; 0 with fewer than two.
      double perSecond() const;

      void clear() { m_arrivals.clear(); }

    private:
      std::deque<Clock::time_point> m_arrivals;
    };
  } // namespace detail
} // namespace frameview

#endif // FRAMEVIEW_DETAIL_ARRIVALRATE_H
