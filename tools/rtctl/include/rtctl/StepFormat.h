#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rtctl {

// The coordination status of a stepwise context, in wire order.
enum class CoordinationStatus { NotMaster, WaitingAllActivated, AllActivated, Pausing };

// A member's execution status within a step, in wire order.
enum class MemberExecStatus { ReadyToExec, Executing, WaitingData, FinishedExec, Finalized };

// A time as the service carries it: seconds and nanoseconds.
struct StepTime {
  std::uint32_t sec = 0;
  std::uint32_t nsec = 0;
};

struct StepMemberReport {
  std::string name;                 // naming name; empty when the member has none
  std::optional<long> counter;      // individual step counter; empty: the context knows no such name
  MemberExecStatus status = MemberExecStatus::ReadyToExec;
  StepTime gross;                   // the member's last or current step
  StepTime net;                     // its last or current single execution
};

struct StepReport {
  std::string context;                       // e.g. "execution context 0 of /host:2809/c.rtc"
  std::optional<CoordinationStatus> status;  // empty: not answered, a step holds the context
  long commonCounter = 0;
  std::vector<StepMemberReport> members;     // in the context's order, the owner first
  // A member that has kept the context's loop waiting for an answer (its
  // status check or liveness check) for more than a second; empty: none.
  std::string loopHeldBy = {};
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

// The "step status" report: a heading, the status and counter, a member
// table with aligned columns, and a "Waiting for" line while a step runs.
std::string formatStepReport(const StepReport& report);

// One progress line of "step run --wait", without line end, e.g.
// "[##########..........] 2/4 steps  counter 7  ALL_ACTIVATED".
std::string formatStepProgress(long done, long total, long counter,
                               std::optional<CoordinationStatus> status);

}  // namespace rtctl
