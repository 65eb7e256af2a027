#ifndef COIL_TIMEMEASURE_H
#define COIL_TIMEMEASURE_H

#include <vector>

#include <coil/TimeValue.h>

namespace coil
{
  // Measures intervals between tick() and tack() and keeps the last
  // buflen + 1 of them in a ring for statistics. Not thread-safe: the
  // owner guards it.
  class TimeMeasure
  {
  public:
    struct Statistics
    {
      double max_interval;
      double min_interval;
      double mean_interval;
      double std_deviation;
    };

    explicit TimeMeasure(int buflen = 100);

    // Records the start time (time of day).
    void tick();

    // Does nothing before the first tick(). Otherwise stores now - start
    // as the last interval and as one sample. The start is kept, so
    // repeated tacks measure from the same tick and each adds a sample.
    void tack();

    // The last interval measured.
    TimeValue& interval();

    // Forgets the samples, the last interval and the start.
    void reset();

    // Number of samples held (at most buflen + 1).
    unsigned long int count() const;

    // Maximum, minimum, mean and population standard deviation of the
    // samples, in seconds. False (outputs untouched) without samples.
    bool getStatistics(double& max_interval, double& min_interval, double& mean_interval,
                       double& stddev);

    // The same as a struct; all zero without samples.
    Statistics getStatistics();

  private:
    std::vector<TimeValue> m_record;
    std::size_t m_next; // ring slot for the next sample
    bool m_full;        // every slot of the ring holds a sample
    bool m_ticked;
    TimeValue m_begin;
    TimeValue m_interval;
  };
} // namespace coil

#endif // COIL_TIMEMEASURE_H
