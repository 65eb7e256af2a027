/*
 * Measures the time from tick to tack and keeps the latest intervals in a ring buffer. tack writes
 * at m_next and wraps to the start when the buffer is full; getStatistics reads the first count()
 * slots, whose order does not matter to it.
 */
#include <coil/TimeMeasure.h>

#include <algorithm>
#include <cmath>

#include <coil/Time.h>

namespace coil
{
  // One slot more than buflen and at least one, so m_next is a valid index: 10 gives 11 slots, -3
  // gives 1.
  TimeMeasure::TimeMeasure(int buflen)
    : m_record(static_cast<std::size_t>(std::max(buflen, 0)) + 1), m_next(0), m_full(false),
      m_ticked(false)
  {
  }

  void TimeMeasure::tick()
  {
    m_begin = gettimeofday();
    m_ticked = true;
  }

  void TimeMeasure::tack()
  {
    // m_ticked stays set after a tack, so several tacks may follow one tick, each measured from
    // the same start.
    if (!m_ticked)
      return;
    TimeValue now = gettimeofday();
    m_interval = now - m_begin;
    m_record[m_next] = m_interval;
    if (++m_next == m_record.size())
      {
        m_next = 0;
        m_full = true;
      }
  }

  TimeValue& TimeMeasure::interval()
  {
    return m_interval;
  }

  // Old samples stay in m_record, but count() no longer covers them.
  void TimeMeasure::reset()
  {
    m_next = 0;
    m_full = false;
    m_ticked = false;
    m_begin = TimeValue();
    m_interval = TimeValue();
  }

  unsigned long int TimeMeasure::count() const
  {
    return m_full ? m_record.size() : m_next;
  }

  bool TimeMeasure::getStatistics(double& max_interval, double& min_interval, double& mean_interval,
                                  double& stddev)
  {
    const std::size_t n = count();
    // Leaves the output arguments untouched and avoids a division by zero.
    if (n == 0)
      return false;
    double maxValue = m_record[0];
    double minValue = m_record[0];
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      {
        const double sample = m_record[i];
        maxValue = std::max(maxValue, sample);
        minValue = std::min(minValue, sample);
        sum += sample;
      }
    const double mean = sum / n;
    double squares = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      {
        const double deviation = static_cast<double>(m_record[i]) - mean;
        squares += deviation * deviation;
      }
    max_interval = maxValue;
    min_interval = minValue;
    mean_interval = mean;
    // Divides by n, not n - 1: samples 1 and 3 give 1.
    stddev = std::sqrt(squares / n);
    return true;
  }

  TimeMeasure::Statistics TimeMeasure::getStatistics()
  {
    Statistics s = {0.0, 0.0, 0.0, 0.0};
    getStatistics(s.max_interval, s.min_interval, s.mean_interval, s.std_deviation);
    return s;
  }
} // namespace coil
