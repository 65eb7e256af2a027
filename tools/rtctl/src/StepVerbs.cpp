#include "detail/StepVerbs.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>

#include "detail/ContextClient.h"
#include "detail/RemoteCall.h"
#include "detail/StepContextClient.h"
#include "detail/StepInterrupt.h"
#include "detail/StepPeers.h"
#include "detail/ToolError.h"
#include "detail/WireText.h"
#include "rtctl/StepCommandLine.h"
#include "rtctl/StepFormat.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      using Clock = std::chrono::steady_clock;

      constexpr std::chrono::milliseconds progressPollInterval{100};
      constexpr std::chrono::seconds plainProgressInterval{1};
      constexpr std::chrono::milliseconds interruptCheckInterval{10};
      // How long a pause after Ctrl-C waits for the step in progress to end.
      constexpr std::chrono::seconds pauseSettleTimeout{2};
      constexpr const char* clearScreen = "\033[H\033[2J";

      // Sleeps for the duration unless Ctrl-C comes first; false when it did.
      bool sleepUnlessInterrupted(Clock::duration duration, const StepInterrupt& interrupt)
      {
        const Clock::time_point end = Clock::now() + duration;
        while (!interrupt.requested())
          {
            const Clock::time_point now = Clock::now();
            if (now >= end)
              return true;
            std::this_thread::sleep_for(
              std::min<Clock::duration>(end - now, interruptCheckInterval));
          }
        return false;
      }

      // Steps per second over about the last second of samples.
      class StepRate
      {
      public:
        boost::optional<double> sample(long counter)
        {
          const Clock::time_point now = Clock::now();
          m_samples.push_back({now, counter});
          while (m_samples.size() > 2 && now - m_samples[1].at >= rateWindow())
            m_samples.pop_front();
          const Sample& oldest = m_samples.front();
          const double seconds = std::chrono::duration<double>(now - oldest.at).count();
          if (m_samples.size() < 2 || seconds <= 0.0 || counter < oldest.counter)
            return boost::none;
          return static_cast<double>(counter - oldest.counter) / seconds;
        }

      private:
        // A function, not a static member: C++14 would need a definition of it.
        static std::chrono::seconds rateWindow() { return std::chrono::seconds(1); }
        struct Sample
        {
          Clock::time_point at;
          long counter;
        };
        std::deque<Sample> m_samples;
      };

      // Where the context's system is seen from: the session and the name server
      // of the context's path, through which members and masters are found.
      struct StepSystemView
      {
        Session& session;
        NameServerAddress server;
      };

      // The masters that step the context's owner (the first member); empty
      // when there are none or the owner has no naming name.
      std::vector<std::string> mastersOfOwner(const StepContextClient& context,
                                              const StepSystemView& view)
      {
        const std::vector<std::string> names = context.memberNames();
        if (names.empty() || names.front().empty())
          return {};
        return mastersStepping(view.session, view.server, names.front());
      }

      StepReport gatherReport(const StepContextClient& context, const StepSystemView& view)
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
          {
            if (member.name.empty())
              continue;
            member.counter = context.individualCounter(member.name);
            member.state = memberState(view.session, view.server, member.name);
          }
        report.commonCounter = context.commonCounter();
        report.loopHeldBy = context.memberHoldingLoop();
        if (report.status == CoordinationStatus::NotMaster)
          report.steppedBy = mastersOfOwner(context, view);
        return report;
      }

      // The verbs that act on the stepping refuse a context that runs no steps,
      // naming the master to use instead when the context takes part in one.
      void requireMaster(const StepContextClient& context, const StepSystemView& view,
                         const std::string& verb, const std::string& what)
      {
        // Busy (no answer in time): taken for a master.
        if (context.statusUnlessBusy() != CoordinationStatus::NotMaster)
          return;
        std::string reason = context.target() + " is not a master (" +
                             statusName(CoordinationStatus::NotMaster) + "): " + what;
        const std::vector<std::string> masters = mastersOfOwner(context, view);
        if (masters.empty())
          reason += "; it stands alone ('rtctl step add PATH MEMBER_PATH' makes it a master)";
        else
          reason += "; it takes part in the master of " + masters.front() + ": 'rtctl step " +
                    verb + " " + masters.front() + "'";
        throw ToolError::failure(reason);
      }

      // The service is silent about names it does not know, so they are refused
      // here instead of reported as done.
      void requireMember(const StepContextClient& context, const std::string& name)
      {
        const std::vector<std::string> names = context.memberNames();
        if (std::find(names.begin(), names.end(), name) == names.end())
          throw ToolError::failure("no member '" + name + "' in " + context.target());
      }

      // A progress line on err: on a terminal redrawn in place and ended with a
      // line break when it goes, on every way out; elsewhere (a pipe, a file)
      // written as plain lines, at most one a second, the last one always.
      class ProgressLine
      {
      public:
        explicit ProgressLine(std::ostream& err)
          : m_err(err), m_inPlace(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1)
        {
        }
        ~ProgressLine()
        {
          if (m_inPlace && !m_shown.empty())
            m_err << "\n" << std::flush;
          else if (!m_inPlace && m_shown != m_written)
            m_err << m_shown << "\n" << std::flush;
        }
        ProgressLine(const ProgressLine&) = delete;
        ProgressLine& operator=(const ProgressLine&) = delete;

        void show(const std::string& line)
        {
          if (line == m_shown)
            return;
          if (m_inPlace)
            {
              m_err << "\r" << line
                    << std::string(m_shown.size() > line.size() ? m_shown.size() - line.size() : 0,
                                   ' ')
                    << std::flush;
            }
          else if (m_written.empty() || Clock::now() - m_writtenAt >= plainProgressInterval)
            {
              m_err << line << "\n" << std::flush;
              m_written = line;
              m_writtenAt = Clock::now();
            }
          m_shown = line;
        }

      private:
        std::ostream& m_err;
        const bool m_inPlace;
        std::string m_shown;
        std::string m_written; // the last plain line
        Clock::time_point m_writtenAt;
      };

      std::string stepsDone(long done, long steps)
      {
        return std::to_string(done) + " of " + std::to_string(steps) + " steps";
      }

      // Pauses the context after Ctrl-C and reports the counter it has come to
      // rest at: the step in progress (and one the loop had begun) still counts.
      [[noreturn]] void pauseOnInterrupt(const StepContextClient& context, long start, long steps)
      {
        context.pause();
        // PAUSING shows once the step in progress has ended, so the counter
        // read after it is where the context stays.
        const Clock::time_point end = Clock::now() + pauseSettleTimeout;
        while (context.statusUnlessBusy() == CoordinationStatus::AllActivated && Clock::now() < end)
          std::this_thread::sleep_for(interruptCheckInterval);
        const long counter = context.commonCounter();
        throw ToolError::interrupted("interrupted; paused " + context.target() + " after " +
                                     stepsDone(counter - start, steps) + " (counter " +
                                     std::to_string(counter) + ")");
      }

      // Polls until the context has counted up to target and paused by itself.
      void waitForStepLimit(const StepContextClient& context, long start, long steps,
                            const StepInterrupt& interrupt, std::ostream& err)
      {
        ProgressLine progress(err);
        StepRate rate;
        long previous = start;
        for (;;)
          {
            // The status first: once it shows the context paused, no step runs
            // any more and the counter read after it stays as it is.
            const boost::optional<CoordinationStatus> status = context.statusUnlessBusy();
            const long counter = context.commonCounter();
            if (counter < previous)
              throw ToolError::failure("the step counter of " + context.target() +
                                       " went back from " + std::to_string(previous) + " to " +
                                       std::to_string(counter) + " (reset by someone else?)");
            previous = counter;
            progress.show(
              formatStepProgress(counter - start, steps, counter, status, rate.sample(counter)));
            if (status == CoordinationStatus::NotMaster)
              throw ToolError::failure(context.target() + " stopped being a master after " +
                                       stepsDone(counter - start, steps));
            if (status == CoordinationStatus::Pausing)
              {
                if (counter >= start + steps)
                  return;
                throw ToolError::failure(context.target() + " was paused after " +
                                         stepsDone(counter - start, steps));
              }
            if (!sleepUnlessInterrupted(progressPollInterval, interrupt))
              pauseOnInterrupt(context, start, steps);
          }
      }

      void runSteps(const StepCommand& command, const StepContextClient& context,
                    const StepSystemView& view, std::ostream& err)
      {
        // Installed first, so Ctrl-C at any time after the limit is set pauses.
        boost::optional<StepInterrupt> interrupt;
        if (command.wait)
          interrupt.emplace();
        requireMaster(context, view, "run " + std::to_string(command.steps), "it runs no steps");
        // The context adds the steps to its counter; past the largest 32-bit
        // value the limit would wrap around to a counter it never reaches.
        const long start = context.commonCounter();
        if (start > std::numeric_limits<std::int32_t>::max() - command.steps)
          throw ToolError::failure(
            "the step counter of " + context.target() + " is " + std::to_string(start) + "; " +
            std::to_string(command.steps) +
            " more steps would pass the largest counter ('rtctl step reset' restarts it)");
        context.limitSteps(command.steps);
        context.resume();
        if (interrupt)
          waitForStepLimit(context, start, command.steps, *interrupt, err);
      }

      void watch(const StepCommand& command, const StepContextClient& context,
                 const StepSystemView& view, std::ostream& out)
      {
        const StepInterrupt interrupt;
        StepRate rate;
        const bool redraw = &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
        const auto interval = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(command.intervalSeconds));
        for (long shown = 0; !command.count || shown < *command.count; ++shown)
          {
            if (shown > 0 && !sleepUnlessInterrupted(interval, interrupt))
              throw ToolError::interrupted("interrupted");
            StepReport report = gatherReport(context, view);
            report.stepsPerSecond = rate.sample(report.commonCounter);
            const std::string frame = formatStepReport(report);
            out << (redraw ? clearScreen : shown > 0 ? "\n" : "") << frame << std::flush;
          }
      }

      // Whether the context steps the component already: a member's naming
      // name that names the same object (the first is the context's own
      // component). Names that no longer resolve are passed over.
      enum class Membership
      {
        None,
        OwnComponent,
        Member
      };
      Membership membershipIn(const StepContextClient& context, const StepSystemView& view,
                              RTC::RTObject_ptr component)
      {
        const std::vector<std::string> names = context.memberNames();
        for (std::size_t i = 0; i < names.size(); ++i)
          {
            if (names[i].empty())
              continue;
            try
              {
                const ComponentClient listed =
                  view.session.component("/" + view.server.text() + "/" + names[i]);
                if (listed.ref()->_is_equivalent(component))
                  return i == 0 ? Membership::OwnComponent : Membership::Member;
              }
            catch (const ToolError&)
              {
              }
          }
        return Membership::None;
      }

      // Why the component cannot be stepped: its own running context of a
      // kind that executes it by itself (a stepwise context leaves that to
      // its master). Empty when nothing stands in the way.
      std::string ownLoopOf(const ComponentClient& member)
      {
        RTC::ExecutionContextList_var owned = member.ownedContexts();
        if (owned->length() == 0 || CORBA::is_nil(owned[0u].in()))
          return {};
        const ContextClient own(owned[0u].in(), "execution context 0 of " + member.target());
        RTC::ExecutionContextProfile_var profile = own.profile();
        if (profile->kind == RTC::OTHER || !own.isRunning())
          return {};
        std::ostringstream reason;
        reason << "its own running " << executionKindName(profile->kind) << " context at "
               << profile->rate << " Hz executes it; a member must not run in two loops at once";
        return reason.str();
      }

      void addMember(const StepCommand& command, const StepContextClient& context,
                     const StepSystemView& view, std::ostream& out)
      {
        const ComponentClient member = view.session.component(command.memberPath);
        // The context would only answer BAD_PARAMETER for a member that is gone.
        if (!answers(member.ref()))
          throw ToolError::failure("cannot reach " + member.target());
        // A context whose owner a master steps would execute its owner a second
        // time in every step, in a lock-step system of its own.
        if (context.statusUnlessBusy() == CoordinationStatus::NotMaster)
          {
            const std::vector<std::string> masters = mastersOfOwner(context, view);
            if (!masters.empty())
              {
                const StepContextClient master = StepContextClient::of(
                  view.session.orb(), view.session.component(masters.front()));
                const std::string takesPart =
                  context.target() + " takes part in the master of " + masters.front();
                if (membershipIn(master, view, member.ref()) != Membership::None)
                  throw ToolError::failure(takesPart + ", which steps " + command.memberPath +
                                           " already ('rtctl step status " + masters.front() +
                                           "' lists its members)");
                throw ToolError::failure(takesPart + ": add members there ('rtctl step add " +
                                         masters.front() + " " + command.memberPath + "')");
              }
          }
        // The context would answer BAD_PARAMETER for these too.
        switch (membershipIn(context, view, member.ref()))
          {
          case Membership::OwnComponent:
            throw ToolError::failure("cannot add " + command.memberPath + " to " +
                                     context.target() + ": " + command.memberPath +
                                     " is the own component of that context");
          case Membership::Member:
            throw ToolError::failure("cannot add " + command.memberPath + " to " +
                                     context.target() + ": it is a member already");
          case Membership::None:
            break;
          }
        const std::string ownLoop = ownLoopOf(member);
        if (!ownLoop.empty())
          throw ToolError::failure("cannot add " + command.memberPath + " to " + context.target() +
                                   ": " + ownLoop);
        const RTC::ReturnCode_t code = context.addComponent(member.ref());
        if (code != RTC::RTC_OK)
          throw ToolError::failure("add_component of " + member.target() + " in " +
                                   context.target() + " returned " + returnCodeName(code) +
                                   "; the log of the process of " + context.target() +
                                   " names the reason");
        out << returnCodeName(code) << "\n";
      }

    } // namespace

    void runStepVerb(const Invocation& invocation, Session& session, std::ostream& out,
                     std::ostream& err)
    {
      const tools::Result<StepCommand> parsed = parseStepCommand(invocation.operands);
      if (!parsed.ok())
        throw ToolError::usage(parsed.error());
      const StepCommand& command = parsed.value();
      const StepContextClient context =
        StepContextClient::of(session.orb(), session.component(command.contextPath));
      const StepSystemView view{session, session.parse(command.contextPath).server};

      switch (command.action)
        {
        case StepAction::Status:
          out << formatStepReport(gatherReport(context, view));
          break;
        case StepAction::Run:
          runSteps(command, context, view, err);
          break;
        case StepAction::Pause:
          requireMaster(context, view, "pause", "it runs no steps to pause");
          context.pause();
          break;
        case StepAction::Resume:
          requireMaster(context, view, "resume", "it runs no steps to resume");
          // A reached limit would pause the context again at once.
          context.removeStepLimit();
          context.resume();
          break;
        case StepAction::Reset:
          requireMaster(context, view, "reset", "it counts no steps");
          if (command.memberName.empty())
            {
              context.resetCommonCounter();
            }
          else
            {
              requireMember(context, command.memberName);
              context.resetIndividualCounter(command.memberName);
            }
          break;
        case StepAction::Add:
          addMember(command, context, view, out);
          break;
        case StepAction::Remove:
          requireMaster(context, view, "remove", "it has no participants to remove");
          requireMember(context, command.memberName);
          context.removeFromTargets(command.memberName);
          break;
        case StepAction::Watch:
          watch(command, context, view, out);
          break;
        }
    }

  } // namespace detail
} // namespace rtctl
