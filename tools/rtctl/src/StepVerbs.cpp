#include "detail/StepVerbs.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <limits>
#include <thread>

#include "detail/StepContextClient.h"
#include "detail/StepInterrupt.h"
#include "detail/ToolError.h"
#include "detail/WireText.h"
#include "rtctl/StepCommandLine.h"
#include "rtctl/StepFormat.h"

namespace rtctl::detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kProgressPollInterval{100};
constexpr std::chrono::milliseconds kInterruptCheckInterval{10};
constexpr const char* kClearScreen = "\033[H\033[2J";

// Sleeps for the duration unless Ctrl-C comes first; false when it did.
bool sleepUnlessInterrupted(Clock::duration duration, const StepInterrupt& interrupt)
{
  const Clock::time_point end = Clock::now() + duration;
  while (!interrupt.requested()) {
    const Clock::time_point now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kInterruptCheckInterval));
  }
  return false;
}

StepReport gatherReport(const StepContextClient& context)
{
  StepReport report;
  report.context = context.target();
  // The status query waits for a step in progress to end (or gives up on a
  // step that does not end), so what is read after it belongs to the same
  // moment when the context has paused, and shows the members a stuck
  // step waits for.
  report.status = context.statusUnlessBusy();
  report.members = context.members();
  for (StepMemberReport& member : report.members)
    if (!member.name.empty()) member.counter = context.individualCounter(member.name);
  report.commonCounter = context.commonCounter();
  report.loopHeldBy = context.memberHoldingLoop();
  return report;
}

// The service is silent about names it does not know, so they are refused
// here instead of reported as done.
void requireMember(const StepContextClient& context, const std::string& name)
{
  const std::vector<std::string> names = context.memberNames();
  if (std::find(names.begin(), names.end(), name) == names.end())
    throw ToolError::failure("no member '" + name + "' in " + context.target());
}

// A progress line redrawn in place on err; ended with a line break when
// it goes, on every way out.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& err) : err_(err) {}
  ~ProgressLine()
  {
    if (!shown_.empty()) err_ << "\n" << std::flush;
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void show(const std::string& line)
  {
    if (line == shown_) return;
    err_ << "\r" << line << std::string(shown_.size() > line.size() ? shown_.size() - line.size() : 0, ' ')
         << std::flush;
    shown_ = line;
  }

 private:
  std::ostream& err_;
  std::string shown_;
};

std::string stepsDone(long done, long steps)
{
  return std::to_string(done) + " of " + std::to_string(steps) + " steps";
}

// Polls until the context has counted up to target and paused by itself.
void waitForStepLimit(const StepContextClient& context, long start, long steps, const StepInterrupt& interrupt,
                      std::ostream& err)
{
  ProgressLine progress(err);
  long previous = start;
  for (;;) {
    // The status first: it waits for a step in progress, and once the
    // context has paused the counter read after it stays as it is.
    const std::optional<CoordinationStatus> status = context.statusUnlessBusy();
    const long counter = context.commonCounter();
    if (counter < previous)
      throw ToolError::failure("the step counter of " + context.target() + " went back from " +
                               std::to_string(previous) + " to " + std::to_string(counter) +
                               " (reset by someone else?)");
    previous = counter;
    progress.show(formatStepProgress(counter - start, steps, counter, status));
    if (status == CoordinationStatus::NotMaster)
      throw ToolError::failure(context.target() + " stopped being a master after " +
                               stepsDone(counter - start, steps));
    if (status == CoordinationStatus::Pausing) {
      if (counter >= start + steps) return;
      throw ToolError::failure(context.target() + " was paused after " + stepsDone(counter - start, steps));
    }
    if (!sleepUnlessInterrupted(kProgressPollInterval, interrupt)) {
      context.pause();
      throw ToolError::interrupted("interrupted; paused " + context.target() + " after " +
                                   stepsDone(counter - start, steps));
    }
  }
}

void runSteps(const StepCommand& command, const StepContextClient& context, std::ostream& err)
{
  // Installed first, so Ctrl-C at any time after the limit is set pauses.
  std::optional<StepInterrupt> interrupt;
  if (command.wait) {
    interrupt.emplace();
    if (context.status() == CoordinationStatus::NotMaster)
      throw ToolError::failure(context.target() + " is not a master (" + statusName(CoordinationStatus::NotMaster) +
                               "): it runs no steps");
  }
  // The context adds the steps to its counter; past the largest 32-bit
  // value the limit would wrap around to a counter it never reaches.
  const long start = context.commonCounter();
  if (start > std::numeric_limits<std::int32_t>::max() - command.steps)
    throw ToolError::failure("the step counter of " + context.target() + " is " + std::to_string(start) +
                             "; " + std::to_string(command.steps) +
                             " more steps would pass the largest counter ('rtctl step reset' restarts it)");
  context.limitSteps(command.steps);
  context.resume();
  if (interrupt) waitForStepLimit(context, start, command.steps, *interrupt, err);
}

void watch(const StepCommand& command, const StepContextClient& context, std::ostream& out)
{
  const StepInterrupt interrupt;
  const bool redraw = &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(command.intervalSeconds));
  for (long shown = 0; !command.count || shown < *command.count; ++shown) {
    if (shown > 0 && !sleepUnlessInterrupted(interval, interrupt))
      throw ToolError::interrupted("interrupted");
    const std::string frame = formatStepReport(gatherReport(context));
    out << (redraw ? kClearScreen : shown > 0 ? "\n" : "") << frame << std::flush;
  }
}

void addMember(const StepCommand& command, Session& session, const StepContextClient& context,
               std::ostream& out)
{
  const ComponentClient member = session.component(command.memberPath);
  const RTC::ReturnCode_t code = context.addComponent(member.ref());
  if (code != RTC::RTC_OK)
    throw ToolError::failure("add_component of " + member.target() + " in " + context.target() + " returned " +
                             returnCodeName(code));
  out << returnCodeName(code) << "\n";
}

}  // namespace

void runStepVerb(const Invocation& invocation, Session& session, std::ostream& out, std::ostream& err)
{
  const Result<StepCommand> parsed = parseStepCommand(invocation.operands);
  if (!parsed.ok()) throw ToolError::usage(parsed.error());
  const StepCommand& command = parsed.value();
  const StepContextClient context =
      StepContextClient::of(session.orb(), session.component(command.contextPath));

  switch (command.action) {
    case StepAction::Status: out << formatStepReport(gatherReport(context)); break;
    case StepAction::Run: runSteps(command, context, err); break;
    case StepAction::Pause: context.pause(); break;
    case StepAction::Resume:
      // A reached limit would pause the context again at once.
      context.removeStepLimit();
      context.resume();
      break;
    case StepAction::Reset:
      if (command.memberName.empty()) {
        context.resetCommonCounter();
      } else {
        requireMember(context, command.memberName);
        context.resetIndividualCounter(command.memberName);
      }
      break;
    case StepAction::Add: addMember(command, session, context, out); break;
    case StepAction::Remove:
      requireMember(context, command.memberName);
      context.removeFromTargets(command.memberName);
      break;
    case StepAction::Watch: watch(command, context, out); break;
  }
}

}  // namespace rtctl::detail
