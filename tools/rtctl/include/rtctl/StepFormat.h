#ifndef RTCTL_STEPFORMAT_H
#define RTCTL_STEPFORMAT_H

#include <cstdint>
#include <boost/optional.hpp>
#include <string>
#include <vector>

namespace rtctl
{

  // The coordination status of a stepwise context, in wire order.
  enum class CoordinationStatus
  {
    NotMaster,
    WaitingAllActivated,
    AllActivated,
    Pausing
  };

  // A member's execution status within a step, in wire order.
  enum class MemberExecStatus
  {
    ReadyToExec,
    Executing,
    WaitingData,
    FinishedExec,
    Finalized
  };

  // A time as the service carries it: seconds and nanoseconds.
  struct StepTime
  {
    std::uint32_t sec = 0;
    std::uint32_t nsec = 0;
  };

  struct StepMemberReport
  {
    std::string name;              // naming name; empty when the member has none
    boost::optional<long> counter; // individual step counter; empty: the context knows no such name
    MemberExecStatus status = MemberExecStatus::ReadyToExec;
    StepTime gross; // the member's last or current step
    StepTime net;   // its last or current single execution
    // Its life-cycle state in its own (first owned) context, as "rtctl ls -l"
    // names states ("Active", "Inactive", ..., "Unknown" when it cannot be
    // read); empty: not looked up.
    std::string state = {};
  };

  struct StepReport
  {
    std::string context;                        // e.g. "execution context 0 of /host:2809/c.rtc"
    boost::optional<CoordinationStatus> status; // empty: not answered in time
    long commonCounter = 0;
    std::vector<StepMemberReport> members; // in the context's order, the owner first
    // A member that has kept the context's loop waiting for an answer (its
    // status check or liveness check) for more than a second; empty: none.
    std::string loopHeldBy = {};
    // For a context that is no master: the paths of the components whose
    // master contexts step its owner (normally one), found through the
    // naming service; empty: none, the context stands alone. Not set for a
    // master.
    boost::optional<std::vector<std::string>> steppedBy = {};
    // Steps per second over the last views; empty: not measured (yet).
    boost::optional<double> stepsPerSecond = {};
  };

  // "NOT_MASTER", "EXECUTING", ...: the enumerator names of the service.
  std::string statusName(CoordinationStatus status);
  std::string statusName(MemberExecStatus status);
  // Seconds with microsecond digits, e.g. "1.000250"; nanoseconds past a
  // second carry into the seconds.
  std::string formatStepTime(const StepTime& time);

  // The members a step in progress waits for: those EXECUTING or WAITING_DATA,
  // then the one holding the loop, marked "(does not answer)".
  std::vector<std::string> membersWaitedFor(const StepReport& report);

  // The members that keep a master from stepping: those whose state in their
  // own context is not "Active", each followed by its state in parentheses.
  std::vector<std::string> membersNotActive(const StepReport& report);

  // The "step status" report: a heading, the status, counter and (when
  // measured) the step rate, a member table with aligned columns, a "Waiting
  // for" line while a step runs, a "Not active" line while a master waits
  // for all members to be active, and for a context that is no master the
  // master it takes part in (with the command that asks that one) or that
  // it stands alone.
  std::string formatStepReport(const StepReport& report);

  // One progress line of "step run --wait", without line end, e.g.
  // "[##########..........] 2/4 steps  counter 7  ALL_ACTIVATED  812.5 steps/s";
  // the rate is left out while unmeasured.
  std::string formatStepProgress(long done, long total, long counter,
                                 boost::optional<CoordinationStatus> status,
                                 boost::optional<double> stepsPerSecond = boost::none);

  // "812.5": steps per second with one decimal.
  std::string formatStepRate(double stepsPerSecond);

} // namespace rtctl

#endif // RTCTL_STEPFORMAT_H
