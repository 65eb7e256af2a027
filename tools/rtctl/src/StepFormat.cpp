#include "rtctl/StepFormat.h"

#include <algorithm>
#include <cstdio>

namespace rtctl {
namespace {

constexpr std::size_t kProgressWidth = 20;
constexpr const char* kUnnamed = "(unnamed)";
constexpr const char* kBusyReport = "busy (a step in progress holds the context)";
constexpr const char* kBusyProgress = "busy";

std::string displayName(const std::string& name) { return name.empty() ? kUnnamed : name; }

// Rows of cells as lines with every column but the last padded to its
// widest cell plus two spaces.
std::string alignedTable(const std::vector<std::vector<std::string>>& rows, const std::string& indent)
{
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line = indent;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    text += line + "\n";
  }
  return text;
}

// An unanswered status reads as busy: a step in progress holds it.
std::string statusText(const std::optional<CoordinationStatus>& status, const char* busy)
{
  return status ? statusName(*status) : busy;
}

}  // namespace

std::string statusName(CoordinationStatus status)
{
  switch (status) {
    case CoordinationStatus::NotMaster: return "NOT_MASTER";
    case CoordinationStatus::WaitingAllActivated: return "WAITING_ALL_ACTIVATED";
    case CoordinationStatus::AllActivated: return "ALL_ACTIVATED";
    case CoordinationStatus::Pausing: return "PAUSING";
  }
  return "UNKNOWN";
}

std::string statusName(MemberExecStatus status)
{
  switch (status) {
    case MemberExecStatus::ReadyToExec: return "READY_TO_EXEC";
    case MemberExecStatus::Executing: return "EXECUTING";
    case MemberExecStatus::WaitingData: return "WAITING_DATA";
    case MemberExecStatus::FinishedExec: return "FINISHED_EXEC";
    case MemberExecStatus::Finalized: return "FINALIZED";
  }
  return "UNKNOWN";
}

std::string formatStepTime(const StepTime& time)
{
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
    if (member.status == MemberExecStatus::Executing || member.status == MemberExecStatus::WaitingData)
      names.push_back(displayName(member.name));
  if (!report.loopHeldBy.empty()) names.push_back(report.loopHeldBy + " (does not answer)");
  return names;
}

std::string formatStepReport(const StepReport& report)
{
  std::string text = report.context + "\n";
  text += alignedTable({{"Status", statusText(report.status, kBusyReport)},
                        {"Common counter", std::to_string(report.commonCounter)}},
                       "  ");
  if (report.members.empty()) {
    text += "  Members: none\n";
  } else {
    std::vector<std::vector<std::string>> rows = {{"NAME", "COUNTER", "STATUS", "GROSS [s]", "NET [s]"}};
    for (const StepMemberReport& member : report.members)
      rows.push_back({displayName(member.name), member.counter ? std::to_string(*member.counter) : "-",
                      statusName(member.status), formatStepTime(member.gross), formatStepTime(member.net)});
    text += "  Members:\n" + alignedTable(rows, "    ");
  }
  const std::vector<std::string> waited = membersWaitedFor(report);
  if (!waited.empty()) {
    std::string names;
    for (const std::string& name : waited) names += (names.empty() ? "" : ", ") + name;
    text += "  Waiting for: " + names + "\n";
  }
  return text;
}

std::string formatStepProgress(long done, long total, long counter,
                               std::optional<CoordinationStatus> status)
{
  const long shown = std::clamp(done, 0L, std::max(total, 0L));
  const std::size_t filled =
      total > 0 ? static_cast<std::size_t>(static_cast<double>(shown) / total * kProgressWidth) : kProgressWidth;
  return "[" + std::string(filled, '#') + std::string(kProgressWidth - filled, '.') + "] " +
         std::to_string(shown) + "/" + std::to_string(total) + " steps  counter " +
         std::to_string(counter) + "  " + statusText(status, kBusyProgress);
}

}  // namespace rtctl
