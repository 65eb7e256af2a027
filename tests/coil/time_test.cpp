/*
 * Checks coil's time value, its sleep and clock functions, and the interval statistics of
 * TimeMeasure. The value tests are tables of exact results, compared field by field through
 * expectSpan. The tests that really sleep assert lower bounds and ordering rather than exact
 * durations, so a slow machine does not make them fail.
 */
#include <coil/Time.h>
#include <coil/TimeMeasure.h>
#include <coil/TimeValue.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
  // Plain seconds and microseconds with no normalisation, so it can hold an input such as 1 s and
  // 2500000 us that a TimeValue would rewrite.
  struct Span
  {
    long sec;
    long usec;
  };

  void expectSpan(const coil::TimeValue& tv, Span expected)
  {
    EXPECT_EQ(tv.sec(), expected.sec);
    EXPECT_EQ(tv.usec(), expected.usec);
  }

  TEST(TimeValue, ConstructionNormalisesSecondsAndMicroseconds)
  {
    struct Case
    {
      Span in;
      Span out;
    };
    // After construction both fields share one sign and the microseconds stay below a million in
    // magnitude. 2 s and -1 us becomes 1 s and 999999 us; -2 s and 1 us becomes -1 s and -999999
    // us.
    const Case cases[] = {
      {{0, 0}, {0, 0}},           {{1, 2500000}, {3, 500000}}, {{0, -1500000}, {-1, -500000}},
      {{2, -1}, {1, 999999}},     {{-2, 1}, {-1, -999999}},    {{-1, -1000000}, {-2, 0}},
      {{0, 999999}, {0, 999999}},
    };
    for (const Case& c : cases)
      {
        SCOPED_TRACE(testing::Message() << c.in.sec << " s " << c.in.usec << " us");
        expectSpan(coil::TimeValue(c.in.sec, c.in.usec), c.out);
      }
  }

  TEST(TimeValue, FromDoubleRoundsMicrosecondsHalfAwayFromZero)
  {
    struct Case
    {
      double seconds;
      Span out;
    };
    // Rounding can carry into the seconds: 1.9999996 has 999999.6 us, which rounds to a full
    // second and gives 2 s. The half-microsecond rows are nudged by 1e-12 because 0.0000005 has no
    // exact binary form. Infinities saturate at the limits of long, and NaN becomes zero.
    const Case cases[] = {
      {0.0, {0, 0}},
      {1.5, {1, 500000}},
      {-1.5, {-1, -500000}},
      {0.001, {0, 1000}},
      {1.0 / 3.0, {0, 333333}},
      {2.0 / 3.0, {0, 666667}},
      {-2.0 / 3.0, {0, -666667}},
      {0.0000014, {0, 1}},
      {0.0000016, {0, 2}},
      {-0.0000016, {0, -2}},
      {0.0000005 + 1e-12, {0, 1}},
      {-0.0000005 - 1e-12, {0, -1}},
      {1.9999996, {2, 0}},
      {-1.9999996, {-2, 0}},
      {1e-6, {0, 1}},
      {std::numeric_limits<double>::infinity(), {LONG_MAX, 0}},
      {-std::numeric_limits<double>::infinity(), {LONG_MIN, 0}},
      {std::nan(""), {0, 0}},
    };
    for (const Case& c : cases)
      {
        SCOPED_TRACE(c.seconds);
        expectSpan(coil::TimeValue(c.seconds), c.out);
        // Starts from non-zero fields, so an assignment that left either one untouched would show.
        coil::TimeValue assigned(7, 7);
        assigned = c.seconds;
        expectSpan(assigned, c.out);
      }
  }

  TEST(TimeValue, ArithmeticSignAndConversion)
  {
    coil::TimeValue a(1, 700000);
    coil::TimeValue b(0, 800000);
    expectSpan(a + b, {2, 500000});
    expectSpan(a - b, {0, 900000});
    // With zero seconds the microseconds alone carry the sign, which is also why sign() has to
    // look at both fields.
    expectSpan(b - a, {0, -900000});
    coil::TimeValue later(5, 100000);
    coil::TimeValue earlier(7, 200000);
    expectSpan(later - earlier, {-2, -100000});

    EXPECT_EQ(coil::TimeValue(3, 0).sign(), 1);
    EXPECT_EQ(coil::TimeValue(0, 1).sign(), 1);
    EXPECT_EQ(coil::TimeValue(0, -1).sign(), -1);
    EXPECT_EQ(coil::TimeValue(-3, 0).sign(), -1);
    EXPECT_EQ(coil::TimeValue().sign(), 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(coil::TimeValue(-2, -250000)), -2.25);

    // Lvalue operands use the TimeValue operators; a temporary operand
    // falls back to double arithmetic.
    static_assert(std::is_same<decltype(a - b), coil::TimeValue>::value, "");
    static_assert(std::is_same<decltype(a - (a - b)), double>::value, "");
    coil::TimeValue period(0, 1000);
    EXPECT_GT(period, a - a); // comparison through double
  }

  TEST(Time, SleepAndTimeOfDay)
  {
    // A negative duration is refused with -1 instead of being treated as zero.
    EXPECT_EQ(coil::sleep(coil::TimeValue(0, -1)), -1);
    EXPECT_EQ(coil::sleep(coil::TimeValue(0, 1000)), 0);
    EXPECT_EQ(coil::usleep(1000), 0);

    const coil::TimeValue before = coil::gettimeofday();
    timeval tv;
    ASSERT_EQ(coil::gettimeofday(&tv, nullptr), 0);
    // Compares whole seconds only: the second reading is taken later, so its seconds may be equal
    // or greater as long as the system clock is not set back between the two.
    EXPECT_GE(tv.tv_sec, before.sec());
    EXPECT_GE(before.usec(), 0);
    EXPECT_LT(before.usec(), 1000000);
  }

  TEST(TimeMeasure, NoStatisticsWithoutATickedSample)
  {
    coil::TimeMeasure measure;
    // The -1 marks show whether a refused call writes its outputs; max must still hold it
    // afterwards.
    double max = -1, min = -1, mean = -1, stddev = -1;
    EXPECT_FALSE(measure.getStatistics(max, min, mean, stddev));
    EXPECT_EQ(max, -1);
    measure.tack(); // never ticked: ignored
    EXPECT_EQ(measure.count(), 0u);
    // This overload has no success flag, so an empty measure shows up as zeros.
    const coil::TimeMeasure::Statistics s = measure.getStatistics();
    EXPECT_EQ(s.max_interval, 0.0);
    EXPECT_EQ(s.std_deviation, 0.0);
  }

  // Six tacks go into a ring of four, so the first two samples are overwritten. As tick is called
  // once, each interval includes the earlier ones and must be larger than the last.
  TEST(TimeMeasure, RepeatedTacksMeasureFromTheSameTickIntoARing)
  {
    coil::TimeMeasure measure(3); // keeps 4 samples
    measure.tick();
    coil::sleep(coil::TimeValue(0, 2000));
    std::vector<double> intervals;
    for (int i = 0; i < 6; ++i)
      {
        // A pause between the tacks makes every sample differ from the others.
        if (i > 0)
          coil::usleep(1000);
        measure.tack();
        const double interval = measure.interval();
        EXPECT_GE(interval, 0.002); // at least the sleep before the first tack
        if (!intervals.empty())
          {
            EXPECT_GT(interval, intervals.back());
          }
        intervals.push_back(interval);
      }
    EXPECT_EQ(measure.count(), 4u);

    // The statistics are those of the last four samples, the standard
    // deviation that of the samples themselves (divided by their count).
    const std::vector<double> kept(intervals.end() - 4, intervals.end());
    double sum = 0.0;
    for (double sample : kept)
      sum += sample;
    const double expectedMean = sum / kept.size();
    double squares = 0.0;
    for (double sample : kept)
      squares += (sample - expectedMean) * (sample - expectedMean);
    const double expectedDeviation = std::sqrt(squares / kept.size());
    // Ensures that the samples differ; otherwise the deviation check below would compare zero with
    // zero.
    ASSERT_GT(expectedDeviation, 0.0);

    double max, min, mean, stddev;
    ASSERT_TRUE(measure.getStatistics(max, min, mean, stddev));
    // The kept samples increase, so the newest is the maximum and the oldest the minimum. Mean and
    // deviation get a tolerance because a different order of summation may round differently.
    EXPECT_DOUBLE_EQ(max, kept.back());
    EXPECT_DOUBLE_EQ(min, kept.front());
    EXPECT_NEAR(mean, expectedMean, 1e-9);
    EXPECT_NEAR(stddev, expectedDeviation, 1e-9);
    const coil::TimeMeasure::Statistics s = measure.getStatistics();
    EXPECT_EQ(s.max_interval, max);
    EXPECT_EQ(s.min_interval, min);
    EXPECT_EQ(s.mean_interval, mean);
    EXPECT_EQ(s.std_deviation, stddev);

    // Clears the samples and the start mark, so a tack is ignored until tick is called again.
    measure.reset();
    EXPECT_EQ(measure.count(), 0u);
    measure.tack(); // the tick was forgotten too
    EXPECT_EQ(measure.count(), 0u);
  }
} // namespace
