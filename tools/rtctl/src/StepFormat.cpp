/*
 * Turns a step report and progress figures into text, without keeping state between calls.
 * formatStepReport() builds the full view from the helpers: a summary table, a member table, the
 * members waited for or not active, and the master to ask. formatStepProgress() builds a single
 * line and leaves the newline to its caller. Missing values appear as a placeholder such as "-" or
 * "busy", or their line is left out.
 */
#include "rtctl/StepFormat.h"

#include <algorithm>
#include <cstdio>

namespace rtctl
{
  namespace
  {

    constexpr std::size_t progressWidth = 20;
    constexpr const char* unnamed = "(unnamed)";
    // The 2 s repeats busyStatusTimeoutMs of StepContextClient.cpp, and so does the help of 'step
    // status'; the three have to change together.
    constexpr const char* busyReport = "busy (the context did not answer within 2 s)";
    constexpr const char* busyProgress = "busy";

    constexpr const char* activeState = "Active";

    std::string displayName(const std::string& name)
    {
      return name.empty() ? unnamed : name;
    }

    std::string joined(const std::vector<std::string>& items)
    {
      std::string text;
      for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
      return text;
    }

    // Rows of cells as lines with every column but the last padded to its
    // widest cell plus two spaces.
    std::string alignedTable(const std::vector<std::vector<std::string>>& rows,
                             const std::string& indent)
    {
      // The widths need a full pass over the rows before the first line can be written. With
      // "Status" and "Common counter" the first column is 14 wide, so "Status" gets 14 - 6 + 2 =
      // 10 spaces and both values start in the same column.
      std::vector<std::size_t> widths;
      for (const auto& row : rows)
        {
          // Rows may differ in length; the vector grows to the longest one, with new columns
          // starting at 0.
          widths.resize(std::max(widths.size(), row.size()), 0);
          for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
        }
      std::string text;
      for (const auto& row : rows)
        {
          std::string line = indent;
          for (std::size_t i = 0; i < row.size(); ++i)
            {
              line += row[i];
              if (i + 1 < row.size())
                line += std::string(widths[i] - row[i].size() + 2, ' ');
            }
          text += line + "\n";
        }
      return text;
    }

    // An unanswered status reads as busy: the context did not answer in time.
    std::string statusText(const boost::optional<CoordinationStatus>& status, const char* busy)
    {
      return status ? statusName(*status) : busy;
    }

  } // namespace

  std::string statusName(CoordinationStatus status)
  {
    switch (status)
      {
      case CoordinationStatus::NotMaster:
        return "NOT_MASTER";
      case CoordinationStatus::WaitingAllActivated:
        return "WAITING_ALL_ACTIVATED";
      case CoordinationStatus::AllActivated:
        return "ALL_ACTIVATED";
      case CoordinationStatus::Pausing:
        return "PAUSING";
      }
    // The switch has no default, so a value outside the enumerators ends up here.
    return "UNKNOWN";
  }

  std::string statusName(MemberExecStatus status)
  {
    switch (status)
      {
      case MemberExecStatus::ReadyToExec:
        return "READY_TO_EXEC";
      case MemberExecStatus::Executing:
        return "EXECUTING";
      case MemberExecStatus::WaitingData:
        return "WAITING_DATA";
      case MemberExecStatus::FinishedExec:
        return "FINISHED_EXEC";
      case MemberExecStatus::Finalized:
        return "FINALIZED";
      }
    return "UNKNOWN";
  }

  std::string formatStepTime(const StepTime& time)
  {
    // Nanoseconds are cut down to whole microseconds, not rounded, and a full second among them is
    // carried over. 1 s and 2500000000 ns give 2500000 microseconds, hence 1 + 2 seconds and the
    // text "3.500000".
    const unsigned long long micros = time.nsec / 1000ULL;
    const unsigned long long seconds = time.sec + micros / 1000000ULL;
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%06llu", seconds, micros % 1000000ULL);
    return text;
  }

  std::vector<std::string> membersWaitedFor(const StepReport& report)
  {
    std::vector<std::string> names;
    for (const StepMemberReport& member : report.members)
      if (member.status == MemberExecStatus::Executing ||
          member.status == MemberExecStatus::WaitingData)
        names.push_back(displayName(member.name));
    if (!report.loopHeldBy.empty())
      names.push_back(report.loopHeldBy + " (does not answer)");
    return names;
  }

  std::vector<std::string> membersNotActive(const StepReport& report)
  {
    std::vector<std::string> names;
    // An empty state means that it is not known, and such a member is not reported as inactive.
    for (const StepMemberReport& member : report.members)
      if (!member.state.empty() && member.state != activeState)
        names.push_back(displayName(member.name) + " (" + member.state + ")");
    return names;
  }

  std::string formatStepRate(double stepsPerSecond)
  {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", stepsPerSecond);
    return text;
  }

  std::string formatStepReport(const StepReport& report)
  {
    std::string text = report.context + "\n";
    std::vector<std::vector<std::string>> summary = {
      {"Status", statusText(report.status, busyReport)},
      {"Common counter", std::to_string(report.commonCounter)}};
    if (report.stepsPerSecond)
      summary.push_back({"Steps per second", formatStepRate(*report.stepsPerSecond)});
    text += alignedTable(summary, "  ");
    if (report.members.empty())
      {
        text += "  Members: none\n";
      }
    else
      {
        std::vector<std::vector<std::string>> rows = {
          {"NAME", "COUNTER", "STATE", "STATUS", "GROSS [s]", "NET [s]"}};
        for (const StepMemberReport& member : report.members)
          rows.push_back({displayName(member.name),
                          member.counter ? std::to_string(*member.counter) : "-",
                          member.state.empty() ? "-" : member.state, statusName(member.status),
                          formatStepTime(member.gross), formatStepTime(member.net)});
        text += "  Members:\n" + alignedTable(rows, "    ");
      }
    const std::vector<std::string> waited = membersWaitedFor(report);
    if (!waited.empty())
      text += "  Waiting for: " + joined(waited) + "\n";
    // An unanswered status is none, which is unequal to any value, so a busy context gets no such
    // line.
    if (report.status == CoordinationStatus::WaitingAllActivated)
      {
        const std::vector<std::string> inactive = membersNotActive(report);
        if (!inactive.empty())
          text += "  Not active: " + joined(inactive) + "\n";
      }
    // There are three cases: none prints nothing, an empty list stands for a stand-alone context,
    // and a filled one names the master. The call of front() below relies on the test for
    // emptiness.
    if (report.steppedBy)
      {
        if (report.steppedBy->empty())
          {
            text += "  Takes part in: no master (a stand-alone context; 'rtctl step add PATH "
                    "MEMBER_PATH'\n"
                    "                 makes it the master of MEMBER_PATH)\n";
          }
        else
          {
            text += "  Takes part in: " + joined(*report.steppedBy) + " (the master)\n";
            text += "  Ask the master: rtctl step status " + report.steppedBy->front() + "\n";
          }
      }
    return text;
  }

  std::string formatStepProgress(long done, long total, long counter,
                                 boost::optional<CoordinationStatus> status,
                                 boost::optional<double> stepsPerSecond)
  {
    // Keeps the count between 0 and total. Otherwise 25 steps of 20 would fill 25 cells, and
    // progressWidth - filled, being unsigned, would wrap to a huge length.
    const long shown = std::min(std::max(done, 0L), std::max(total, 0L));
    // The cast to double avoids an integer division, which would give 0 until the last step. The
    // result is cut down: 7 of 30 steps give 4.67, so 4 of the 20 cells. A total of 0 shows a full
    // bar and avoids dividing by it.
    const std::size_t filled =
      total > 0 ? static_cast<std::size_t>(static_cast<double>(shown) / total * progressWidth)
                : progressWidth;
    return "[" + std::string(filled, '#') + std::string(progressWidth - filled, '.') + "] " +
           std::to_string(shown) + "/" + std::to_string(total) + " steps  counter " +
           std::to_string(counter) + "  " + statusText(status, busyProgress) +
           (stepsPerSecond ? "  " + formatStepRate(*stepsPerSecond) + " steps/s" : "");
  }

} // namespace rtctl
