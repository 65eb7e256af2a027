/*
 * Checks the step texts of rtctl by comparing whole strings. Each of the three formatters
 * (formatStepTime, formatStepReport and formatStepProgress) gets the same arrangement: a case
 * struct with inputs and expected text, a fixture class bound to that struct, one TEST_P that
 * calls the formatter, and an instantiation that lists the cases. The PrintTo overloads name a
 * case when it fails. Cases change no shared state, so they may run in any order, and a new case
 * is just one more row.
 */
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include "rtctl/StepFormat.h"

namespace
{

  using rtctl::CoordinationStatus;
  using rtctl::MemberExecStatus;
  using rtctl::StepMemberReport;
  using rtctl::StepReport;
  using rtctl::StepTime;

  // An aggregate, so that the table can write a row as {{sec, nsec}, text}; the order of the
  // fields is the order in the rows.
  struct TimeCase
  {
    // Both parts have to hold 4294967295, as the last row sets them so and brace initialisation
    // refuses a constant that does not fit.
    StepTime time;
    std::string text;
  };

  // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
  // TimeCase. Without it a failure would show the raw bytes of the struct.
  void PrintTo(const TimeCase& c, std::ostream* os)
  {
    *os << c.time.sec << "s " << c.time.nsec << "ns";
  }

  class StepTimeText : public ::testing::TestWithParam<TimeCase>
  {
  };

  TEST_P(StepTimeText, ShowsSecondsWithMicrosecondDigits)
  {
    // The exact comparison tells cutting from rounding: 999999999 ns must give 0.999999, not
    // 1.000000.
    EXPECT_EQ(rtctl::formatStepTime(GetParam().time), GetParam().text);
  }

  // The digits after the point are nanoseconds divided by 1000 and cut, so 250000 ns gives 000250
  // and 999 ns gives 000000. Whole seconds inside the nanoseconds are carried over. In the last
  // row 4294967295 ns is 4 s and 294967295 ns, so the seconds become 4294967299. That no longer
  // fits 32 bits and would wrap to 3 if the sum were not made in a wider type.
  INSTANTIATE_TEST_SUITE_P(
    Times, StepTimeText,
    ::testing::Values(TimeCase{{0, 0}, "0.000000"}, TimeCase{{1, 250000}, "1.000250"},
                      TimeCase{{0, 999999999}, "0.999999"}, TimeCase{{0, 999}, "0.000000"},
                      // A peer may send nanoseconds of more than a second.
                      TimeCase{{2, 1500000000}, "3.500000"},
                      TimeCase{{4294967295u, 4294967295u}, "4294967299.294967"}));

  struct ReportCase
  {
    // Only labels the case in a failure message; the test itself does not compare it.
    const char* what;
    // Rows may leave off trailing fields, which then take their defaults. For the list of masters,
    // left off and empty differ: the first prints nothing about masters, the second prints "no
    // master" with the hint on how to add a member.
    StepReport report;
    std::string text;
  };

  void PrintTo(const ReportCase& c, std::ostream* os)
  {
    *os << c.what;
  }

  class StepReportText : public ::testing::TestWithParam<ReportCase>
  {
  };

  // Columns are as wide as their longest cell plus two spaces, so a longer name in a row shifts
  // the whole expected table. With imgsend0.rtc (12 characters) the counter starts at offset 14
  // from the name, with frame_view0.rtc (15 characters) at 17.
  TEST_P(StepReportText, ListsStatusCounterAndMembers)
  {
    // Padding, line order and the final newline all count in this comparison.
    EXPECT_EQ(rtctl::formatStepReport(GetParam().report), GetParam().text);
  }

  // Goes in as the first field of each report and is expected back unchanged as the first line of
  // the text.
  const std::string contextHeading = "execution context 0 of /127.0.0.1:2809/frame_view0.rtc";

  // A missing status gives the busy line. "Waiting for" names members in WAITING_DATA or
  // EXECUTING, so a.rtc, already FINISHED_EXEC, is left out of the second case; a member recorded
  // as not answering is named although it is READY_TO_EXEC. "Not active" appears under
  // WAITING_ALL_ACTIVATED, but not for the Inactive member of a NOT_MASTER context. The rate line
  // rounds 812.46 to 812.5 and widens the label column from 14 characters to 16. Missing counters
  // and states show as "-", an empty name as "(unnamed)".
  INSTANTIATE_TEST_SUITE_P(
    Reports, StepReportText,
    ::testing::Values(
      ReportCase{"a stand-alone context",
                 {contextHeading,
                  CoordinationStatus::NotMaster,
                  1,
                  {{"imgsend0.rtc", 1, MemberExecStatus::ReadyToExec, {}, {}}}},
                 contextHeading +
                   "\n"
                   "  Status          NOT_MASTER\n"
                   "  Common counter  1\n"
                   "  Members:\n"
                   "    NAME          COUNTER  STATE  STATUS         GROSS [s]  NET [s]\n"
                   "    imgsend0.rtc  1        -      READY_TO_EXEC  0.000000   0.000000\n"},
      ReportCase{"a step waiting for two members",
                 {contextHeading,
                  CoordinationStatus::AllActivated,
                  12,
                  {{"frame_view0.rtc", 12, MemberExecStatus::WaitingData, {0, 2500000}, {0, 1000}},
                   {"a.rtc", 11, MemberExecStatus::FinishedExec, {1, 0}, {0, 999000}},
                   {"imgsend0.rtc", 12, MemberExecStatus::Executing, {10, 0}, {10, 0}}}},
                 contextHeading +
                   "\n"
                   "  Status          ALL_ACTIVATED\n"
                   "  Common counter  12\n"
                   "  Members:\n"
                   "    NAME             COUNTER  STATE  STATUS         GROSS [s]  NET [s]\n"
                   "    frame_view0.rtc  12       -      WAITING_DATA   0.002500   0.000001\n"
                   "    a.rtc            11       -      FINISHED_EXEC  1.000000   0.000999\n"
                   "    imgsend0.rtc     12       -      EXECUTING      10.000000  10.000000\n"
                   "  Waiting for: frame_view0.rtc, imgsend0.rtc\n"},
      ReportCase{"a busy context with an unnamed member",
                 {contextHeading,
                  boost::none,
                  7,
                  {{"", boost::none, MemberExecStatus::Executing, {}, {}},
                   {"p.rtc", boost::none, MemberExecStatus::Finalized, {}, {}}}},
                 contextHeading + "\n"
                                  "  Status          busy (the context did not answer within 2 s)\n"
                                  "  Common counter  7\n"
                                  "  Members:\n"
                                  "    NAME       COUNTER  STATE  STATUS     GROSS [s]  NET [s]\n"
                                  "    (unnamed)  -        -      EXECUTING  0.000000   0.000000\n"
                                  "    p.rtc      -        -      FINALIZED  0.000000   0.000000\n"
                                  "  Waiting for: (unnamed)\n"},
      ReportCase{"a master held in a call to a member that does not answer",
                 {contextHeading,
                  boost::none,
                  40,
                  {{"imgsend0.rtc", 40, MemberExecStatus::ReadyToExec, {}, {}},
                   {"frame_view0.rtc", 40, MemberExecStatus::ReadyToExec, {}, {}}},
                  "frame_view0.rtc"},
                 contextHeading +
                   "\n"
                   "  Status          busy (the context did not answer within 2 s)\n"
                   "  Common counter  40\n"
                   "  Members:\n"
                   "    NAME             COUNTER  STATE  STATUS         GROSS [s]  NET [s]\n"
                   "    imgsend0.rtc     40       -      READY_TO_EXEC  0.000000   0.000000\n"
                   "    frame_view0.rtc  40       -      READY_TO_EXEC  0.000000   0.000000\n"
                   "  Waiting for: frame_view0.rtc (does not answer)\n"},
      ReportCase{"a master waiting for a member that is not active",
                 {contextHeading,
                  CoordinationStatus::WaitingAllActivated,
                  9,
                  {{"frame_view0.rtc", 9, MemberExecStatus::ReadyToExec, {}, {}, "Active"},
                   {"imgsend0.rtc", 9, MemberExecStatus::ReadyToExec, {}, {}, "Inactive"},
                   {"gone.rtc", 3, MemberExecStatus::ReadyToExec, {}, {}, "Unknown"}},
                  "",
                  boost::none,
                  812.46},
                 contextHeading +
                   "\n"
                   "  Status            WAITING_ALL_ACTIVATED\n"
                   "  Common counter    9\n"
                   "  Steps per second  812.5\n"
                   "  Members:\n"
                   "    NAME             COUNTER  STATE     STATUS         GROSS [s]  NET [s]\n"
                   "    frame_view0.rtc  9        Active    READY_TO_EXEC  0.000000   0.000000\n"
                   "    imgsend0.rtc     9        Inactive  READY_TO_EXEC  0.000000   0.000000\n"
                   "    gone.rtc         3        Unknown   READY_TO_EXEC  0.000000   0.000000\n"
                   "  Not active: imgsend0.rtc (Inactive), gone.rtc (Unknown)\n"},
      ReportCase{"a participant",
                 {contextHeading,
                  CoordinationStatus::NotMaster,
                  1,
                  {{"frame_view0.rtc", 1, MemberExecStatus::ReadyToExec, {}, {}, "Active"}},
                  "",
                  std::vector<std::string>{"/127.0.0.1:2809/imgsend0.rtc"}},
                 contextHeading +
                   "\n"
                   "  Status          NOT_MASTER\n"
                   "  Common counter  1\n"
                   "  Members:\n"
                   "    NAME             COUNTER  STATE   STATUS         GROSS [s]  NET [s]\n"
                   "    frame_view0.rtc  1        Active  READY_TO_EXEC  0.000000   0.000000\n"
                   "  Takes part in: /127.0.0.1:2809/imgsend0.rtc (the master)\n"
                   "  Ask the master: rtctl step status /127.0.0.1:2809/imgsend0.rtc\n"},
      ReportCase{
        "a context that stands alone",
        {contextHeading,
         CoordinationStatus::NotMaster,
         1,
         {{"frame_view0.rtc", 1, MemberExecStatus::ReadyToExec, {}, {}, "Inactive"}},
         "",
         std::vector<std::string>{}},
        contextHeading +
          "\n"
          "  Status          NOT_MASTER\n"
          "  Common counter  1\n"
          "  Members:\n"
          "    NAME             COUNTER  STATE     STATUS         GROSS [s]  NET [s]\n"
          "    frame_view0.rtc  1        Inactive  READY_TO_EXEC  0.000000   0.000000\n"
          "  Takes part in: no master (a stand-alone context; 'rtctl step add PATH MEMBER_PATH'\n"
          "                 makes it the master of MEMBER_PATH)\n"},
      ReportCase{"no members",
                 {contextHeading, CoordinationStatus::Pausing, 3, {}},
                 contextHeading + "\n"
                                  "  Status          PAUSING\n"
                                  "  Common counter  3\n"
                                  "  Members: none\n"}));

  struct ProgressCase
  {
    // May lie outside 0 to total. The text shows it clamped: -2 of 3 becomes 0/3 and 5 of 3
    // becomes 3/3.
    long done;
    long total;
    // Shown as given, even where done is clamped: the row with 5 of 3 steps still prints counter
    // 10.
    long counter;
    // Without a value the text says "busy" in its place.
    boost::optional<CoordinationStatus> status;
    std::string text;
    // The default lets rows without a speed end after the status; with a speed, two spaces and the
    // value with one decimal follow.
    boost::optional<double> stepsPerSecond = boost::none;
  };

  void PrintTo(const ProgressCase& c, std::ostream* os)
  {
    *os << c.done << " of " << c.total << " steps";
  }

  class StepProgressText : public ::testing::TestWithParam<ProgressCase>
  {
  };

  TEST_P(StepProgressText, FillsTheBarInProportion)
  {
    const ProgressCase& c = GetParam();
    EXPECT_EQ(rtctl::formatStepProgress(c.done, c.total, c.counter, c.status, c.stepsPerSecond),
              c.text);
  }

  // The bar has 20 cells, and the filled ones are done * 20 / total, cut to a whole number: 1 of 3
  // gives 6.67 and so 6 cells, 250 of 1000 gives 5. A total of 0 counts as finished and shows a
  // full bar, a case that must be settled before any division.
  INSTANTIATE_TEST_SUITE_P(
    Progress, StepProgressText,
    ::testing::Values(
      ProgressCase{0, 3, 5, CoordinationStatus::AllActivated,
                   "[....................] 0/3 steps  counter 5  ALL_ACTIVATED"},
      ProgressCase{1, 2, 6, CoordinationStatus::AllActivated,
                   "[##########..........] 1/2 steps  counter 6  ALL_ACTIVATED"},
      ProgressCase{3, 3, 8, CoordinationStatus::Pausing,
                   "[####################] 3/3 steps  counter 8  PAUSING"},
      ProgressCase{0, 0, 8, CoordinationStatus::Pausing,
                   "[####################] 0/0 steps  counter 8  PAUSING"},
      // Steps somebody else ran on top are not shown as more than asked.
      ProgressCase{5, 3, 10, CoordinationStatus::Pausing,
                   "[####################] 3/3 steps  counter 10  PAUSING"},
      ProgressCase{-2, 3, 1, CoordinationStatus::WaitingAllActivated,
                   "[....................] 0/3 steps  counter 1  WAITING_ALL_ACTIVATED"},
      ProgressCase{1, 3, 2, boost::none, "[######..............] 1/3 steps  counter 2  busy"},
      ProgressCase{
        250, 1000, 251, CoordinationStatus::AllActivated,
        "[#####...............] 250/1000 steps  counter 251  ALL_ACTIVATED  803.0 steps/s",
        803.0}));

} // namespace
