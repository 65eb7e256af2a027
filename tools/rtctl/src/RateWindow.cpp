/*
 * Keeps the last few arrivals of a data stream and derives rate, jitter, bandwidth and latency
 * from them. add() slides the window, report() walks it anew on each call, and formatRateReport()
 * turns the result into one line of text.
 */
#include "rtctl/RateWindow.h"

#include <cmath>
#include <cstdio>

namespace rtctl
{

  // At least two samples are kept, because report() needs one gap between arrivals.
  RateWindow::RateWindow(std::size_t size) : m_size(size < 2 ? 2 : size) {}

  void RateWindow::add(double arrival, std::size_t bytes, boost::optional<double> stamp)
  {
    m_samples.push_back({arrival, bytes, stamp});
    if (m_samples.size() > m_size)
      m_samples.pop_front();
  }

  // Arrivals at 0.0, 0.1 and 0.3 s span 0.3 s in 2 gaps: the mean gap is 0.15 s, the rate 6.67 Hz
  // and the jitter, the standard deviation of the gaps, 50 ms.
  boost::optional<RateReport> RateWindow::report() const
  {
    if (m_samples.size() < 2)
      return boost::none;
    RateReport report;
    report.samples = m_samples.size();
    const double span = m_samples.back().arrival - m_samples.front().arrival;
    const double gaps = static_cast<double>(m_samples.size() - 1);
    double meanGap = span / gaps, squares = 0, bytes = 0, latency = 0;
    std::size_t stamped = 0;
    for (std::size_t i = 0; i < m_samples.size(); ++i)
      {
        const Sample& sample = m_samples[i];
        if (i > 0)
          {
            const double gap = sample.arrival - m_samples[i - 1].arrival;
            squares += (gap - meanGap) * (gap - meanGap);
            // The first datum opens the span; the bytes after it fill it.
            bytes += static_cast<double>(sample.bytes);
          }
        // Samples without a stamp are left out of the mean latency, which stays unset if no sample
        // has one.
        if (sample.stamp)
          {
            latency += sample.arrival - *sample.stamp;
            ++stamped;
          }
      }
    // Arrivals that all share one time span nothing, so rate and bandwidth become 0 instead of a
    // division by zero.
    report.rateHz = span > 0 ? gaps / span : 0;
    report.jitterMs = std::sqrt(squares / gaps) * 1000.0;
    report.bytesPerSecond = span > 0 ? bytes / span : 0;
    if (stamped > 0)
      report.latencyMs = latency / static_cast<double>(stamped) * 1000.0;
    return report;
  }

  std::string formatRateReport(const RateReport& report)
  {
    char latency[32] = "-";
    if (report.latencyMs)
      std::snprintf(latency, sizeof latency, "%.2f ms", *report.latencyMs);
    char line[160];
    std::snprintf(line, sizeof line,
                  "rate %.2f Hz  jitter %.2f ms  latency %s  bandwidth %.3f MB/s  (%zu samples)",
                  report.rateHz, report.jitterMs, latency, report.bytesPerSecond / 1e6,
                  report.samples);
    return line;
  }

} // namespace rtctl
