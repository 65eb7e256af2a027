// The figures "rtctl hz" prints from a window of arrivals.
#include <gtest/gtest.h>

#include "rtctl/RateWindow.h"

namespace
{

  TEST(RateWindow, RateJitterLatencyAndBandwidthOfTheLastData)
  {
    rtctl::RateWindow window(5);
    EXPECT_FALSE(window.report());
    // Ten data 0.1 s apart, 1000 bytes each, stamped 20 ms before arrival;
    // only the last five count.
    for (int i = 0; i < 10; ++i)
      window.add(100.0 + 0.1 * i, 1000, 100.0 + 0.1 * i - 0.02);
    const boost::optional<rtctl::RateReport> steady = window.report();
    ASSERT_TRUE(steady);
    EXPECT_EQ(5u, steady->samples);
    EXPECT_NEAR(10.0, steady->rateHz, 1e-9);
    EXPECT_NEAR(0.0, steady->jitterMs, 1e-6);
    ASSERT_TRUE(steady->latencyMs);
    EXPECT_NEAR(20.0, *steady->latencyMs, 1e-6);
    EXPECT_NEAR(10000.0, steady->bytesPerSecond, 1e-6);

    // Gaps of 0.1 and 0.3 s: mean 0.2, spread 0.1; no stamps, no latency.
    rtctl::RateWindow uneven(3);
    uneven.add(0.0, 10, boost::none);
    uneven.add(0.1, 10, boost::none);
    uneven.add(0.4, 10, boost::none);
    const boost::optional<rtctl::RateReport> report = uneven.report();
    ASSERT_TRUE(report);
    EXPECT_NEAR(5.0, report->rateHz, 1e-9);
    EXPECT_NEAR(100.0, report->jitterMs, 1e-6);
    EXPECT_FALSE(report->latencyMs);
    EXPECT_EQ("rate 5.00 Hz  jitter 100.00 ms  latency -  bandwidth 0.000 MB/s  (3 samples)",
              rtctl::formatRateReport(*report));
  }

} // namespace
