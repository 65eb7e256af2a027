#ifndef RTCTL_RATEWINDOW_H
#define RTCTL_RATEWINDOW_H

#include <cstddef>
#include <deque>
#include <boost/optional.hpp>
#include <string>

namespace rtctl
{

  // What "hz" prints about the last data of a port.
  struct RateReport
  {
    std::size_t samples = 0;
    double rateHz = 0;
    // Standard deviation of the gaps between arrivals.
    double jitterMs = 0;
    // Mean of arrival time minus the datum's stamp; empty when no datum of
    // the window had a stamp (all-zero stamps count as none).
    boost::optional<double> latencyMs;
    double bytesPerSecond = 0;
  };

  // The last `size` arrivals of a port's data.
  class RateWindow
  {
  public:
    explicit RateWindow(std::size_t size);

    // arrival and stamp in seconds since the epoch; stamp empty when unset.
    void add(double arrival, std::size_t bytes, boost::optional<double> stamp);
    // Empty with fewer than two arrivals.
    boost::optional<RateReport> report() const;

  private:
    struct Sample
    {
      double arrival;
      std::size_t bytes;
      boost::optional<double> stamp;
    };

    std::size_t m_size;
    std::deque<Sample> m_samples;
  };

  // "rate 30.00 Hz  jitter 0.41 ms  latency 1.20 ms  bandwidth 27.65 MB/s  (100 samples)"
  std::string formatRateReport(const RateReport& report);

} // namespace rtctl

#endif // RTCTL_RATEWINDOW_H
