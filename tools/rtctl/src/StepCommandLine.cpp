/*
 * Parses the arguments of the step verb into a StepCommand and produces the help texts, both from
 * the one table in stepVerbs(). parseStepCommand() looks up the row of the verb, applies options
 * as it meets them and gathers operands until the end; then it checks their number and lets the
 * row's reader fill the command. The helpers report a problem as text, empty on success, and
 * parseStepCommand() turns it into a failed result that points to the help.
 */
#include "rtctl/StepCommandLine.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace rtctl
{
  namespace
  {

    constexpr const char* waitOption = "--wait";
    constexpr const char* intervalOption = "--interval";
    constexpr const char* countOption = "--count";
    // Seconds; a longer pause between two views is no watching, and a bound
    // keeps the conversion to a clock duration from overflowing.
    constexpr double longestInterval = 3600;

    // Fills the action's operands into the command; returns a problem, empty
    // when they are fine. Called with an operand count the syntax allows.
    using OperandReader = std::string (*)(const std::vector<std::string>&, StepCommand&);

    // One row of the verb table. The rows are plain brace lists, so a change in the order of these
    // fields has to be repeated in each row of stepVerbs().
    struct StepSyntax
    {
      const char* name;
      StepAction action;
      // The readers index the operands without a check of their own, so these bounds have to cover
      // what the row's reader accesses.
      std::size_t minOperands;
      std::size_t maxOperands;
      std::vector<std::string> options; // long options the verb takes
      OperandReader read;
      const char* synopsis;
      const char* description;
    };

    std::string readContext(const std::vector<std::string>& operands, StepCommand& command)
    {
      command.contextPath = operands[0];
      return {};
    }

    // A whole decimal number from 0 up to max, nothing else around it.
    boost::optional<long> parseCount(const std::string& text, long max)
    {
      // At most ten digits reach std::stoll, which fit a long long, so the conversion cannot
      // overflow. With max 2147483647, "2147483648" passes this test and is refused by the
      // comparison with max, while an eleven-digit text is refused here, leading zeros included.
      if (text.empty() || text.size() > 10)
        return boost::none;
      // std::stoll would accept a leading sign or blank and stop quietly at trailing text, so each
      // character is tested first.
      for (unsigned char c : text)
        if (!std::isdigit(c))
          return boost::none;
      const long long value = std::stoll(text);
      if (value > max)
        return boost::none;
      return static_cast<long>(value);
    }

    std::string readRun(const std::vector<std::string>& operands, StepCommand& command)
    {
      // The context adds the steps to its 32-bit step counter.
      const boost::optional<long> steps =
        parseCount(operands[0], std::numeric_limits<std::int32_t>::max());
      if (!steps)
        return "N must be a whole number of steps from 0 to 2147483647, not '" + operands[0] + "'";
      command.steps = *steps;
      command.contextPath = operands[1];
      return {};
    }

    // Leaves memberName untouched without a second operand, which is how a reset of all counters
    // differs from that of a single member.
    std::string readReset(const std::vector<std::string>& operands, StepCommand& command)
    {
      command.contextPath = operands[0];
      if (operands.size() == 2)
        command.memberName = operands[1];
      return {};
    }

    // The member is given as a path here but as a naming name in readRemove(), so the two fill
    // different fields of the command.
    std::string readAdd(const std::vector<std::string>& operands, StepCommand& command)
    {
      command.contextPath = operands[0];
      command.memberPath = operands[1];
      return {};
    }

    std::string readRemove(const std::vector<std::string>& operands, StepCommand& command)
    {
      command.contextPath = operands[0];
      command.memberName = operands[1];
      return {};
    }

    // The table is built on the first call and lives until the program ends, so references and
    // pointers into it stay valid. Its order is also that of the synopses and the general help. A
    // new option needs a branch in applyOption() besides its entry in a row.
    const std::vector<StepSyntax>& stepVerbs()
    {
      static const std::vector<StepSyntax> all = {
        {"status",
         StepAction::Status,
         1,
         1,
         {},
         readContext,
         "step status PATH",
         "Show the stepwise context of the component at PATH: its coordination\n"
         "status, common step counter and, for every member, its individual step\n"
         "counter, its life-cycle state in its own context (STATE), execution\n"
         "status and the gross and net time of its last (or current) step. While\n"
         "a step is in progress, the members it waits for (EXECUTING or\n"
         "WAITING_DATA) are named; while a master waits for all members to be\n"
         "active, those that are not. A context that is no master names the\n"
         "master that steps its owner (looked up in the naming service of PATH),\n"
         "or says that it stands alone. The status reads \"busy\" when the\n"
         "context does not answer it within 2 s. The service offers no way to\n"
         "read a step limit, so none is shown.\n"},
        {"run",
         StepAction::Run,
         2,
         2,
         {waitOption},
         readRun,
         "step run N PATH [--wait]",
         "Let the context run N more steps and then pause by itself, and resume\n"
         "it. Steps run only on a master whose members are all active; a context\n"
         "that is no master is refused (exit 1).\n"
         "  --wait  show progress and steps per second on stderr until the N\n"
         "          steps have run and the context has paused (one line redrawn\n"
         "          on a terminal, else a line a second and the last); Ctrl-C\n"
         "          pauses the context, names the counter it stopped at and\n"
         "          exits 130\n"},
        {"pause",
         StepAction::Pause,
         1,
         1,
         {},
         readContext,
         "step pause PATH",
         "Pause the stepping after the step in progress. A context that is no\n"
         "master is refused (exit 1), naming the master it takes part in.\n"},
        {"resume",
         StepAction::Resume,
         1,
         1,
         {},
         readContext,
         "step resume PATH",
         "Remove any step limit and resume the stepping (on a master only, as\n"
         "'pause').\n"},
        {"reset",
         StepAction::Reset,
         1,
         2,
         {},
         readReset,
         "step reset PATH [NAME]",
         "Restart the common step counter and every member's counter at 1 and\n"
         "remove any step limit; with NAME, restart only the step counter of the\n"
         "member of that naming name (on a master only, as 'pause').\n"},
        {"add",
         StepAction::Add,
         2,
         2,
         {},
         readAdd,
         "step add PATH MEMBER_PATH",
         "Add the component at MEMBER_PATH to the context, which makes the\n"
         "context the master of a stepwise system, and print the result. A\n"
         "context whose owner takes part in a master is refused (exit 1): add\n"
         "members to that master instead.\n"},
        {"remove",
         StepAction::Remove,
         2,
         2,
         {},
         readRemove,
         "step remove PATH NAME",
         "Stop stepping the member of that naming name (as 'step status' lists\n"
         "it). A master left with one member stops being a master. A context\n"
         "that is no master is refused (exit 1).\n"},
        {"watch",
         StepAction::Watch,
         1,
         1,
         {intervalOption, countOption},
         readContext,
         "step watch PATH [--interval S] [--count N]",
         "Show 'step status' again and again until interrupted, with the steps\n"
         "per second since about a second before each view.\n"
         "  --interval S  seconds between two views (default 1; fractions allowed,\n"
         "                at most 3600)\n"
         "  --count N     stop after N views\n"},
      };
      return all;
    }

    // Compares the whole name exactly and returns null for an unknown verb. The pointer leads into
    // the static table, so callers must not free it.
    const StepSyntax* findStepVerb(const std::string& name)
    {
      for (const StepSyntax& syntax : stepVerbs())
        if (name == syntax.name)
          return &syntax;
      return nullptr;
    }

    bool isHelp(const std::string& arg)
    {
      return arg == "--help" || arg == "-h";
    }

    // Anything starting with '-' but a negative number, which is an operand
    // that the operand check then refuses with a clear message.
    bool isOption(const std::string& arg)
    {
      // "-5" is an operand, so 'run -5 PATH' ends in the message of readRun() about N. A lone "-"
      // is an operand too, while "-x" counts as an option and is then refused by readOption().
      return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
    }

    std::string usageFailure(const std::string& action, const std::string& problem)
    {
      const std::string verb =
        action.empty() ? std::string(stepVerb) : std::string(stepVerb) + " " + action;
      return verb + ": " + problem + " (see 'rtctl " + verb + " --help')";
    }

    // Relies on readOption() having checked the name against the verb's list: after --wait and
    // --interval, whatever remains is handled as --count. A refused value leaves the command
    // unchanged.
    std::string applyOption(const std::string& name, const boost::optional<std::string>& value,
                            StepCommand& command)
    {
      if (name == waitOption)
        {
          if (value)
            return "--wait takes no value";
          command.wait = true;
          return {};
        }
      if (!value)
        return name + " needs a value";
      if (name == intervalOption)
        {
          // strtod() reports overflow through errno but does not clear it on success, so it is
          // reset first.
          errno = 0;
          char* end = nullptr;
          const double seconds = std::strtod(value->c_str(), &end);
          // An empty value needs its own test because strtod() then stops at the terminator, just
          // as after a complete number. "2s" fails on the leftover 's'. The range is written as a
          // negated condition so that NaN, for which the comparisons are false, is refused as
          // well; infinity fails the upper bound.
          if (value->empty() || *end != '\0' || errno != 0 ||
              !(seconds > 0 && seconds <= longestInterval))
            return "--interval needs a number of seconds above 0 and at most " +
                   std::to_string(static_cast<int>(longestInterval)) + ", not '" + *value + "'";
          command.intervalSeconds = seconds;
          return {};
        }
      const boost::optional<long> count =
        parseCount(*value, std::numeric_limits<std::int32_t>::max());
      // Zero passes parseCount() because 'run' allows it, so it is ruled out here.
      if (!count || *count == 0)
        return "--count needs a whole number of views from 1, not '" + *value + "'";
      command.count = count;
      return {};
    }

    // Reads "--name", "--name=value" or "--name value" at args[index].
    std::string readOption(const StepSyntax& syntax, const std::vector<std::string>& args,
                           std::size_t& index, StepCommand& command)
    {
      const std::string& arg = args[index];
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      bool known = false;
      for (const std::string& option : syntax.options)
        known = known || option == name;
      if (!known)
        return "unknown option '" + name + "'";

      // --wait never takes the next argument, so in 'run --wait 5 PATH' the 5 stays an operand.
      // The other options take it whatever it looks like and move index onto it; with no argument
      // left, the value stays unset and applyOption() complains.
      boost::optional<std::string> value;
      if (equals != std::string::npos)
        value = arg.substr(equals + 1);
      else if (name != waitOption && index + 1 < args.size())
        value = args[++index];
      return applyOption(name, value, command);
    }

  } // namespace

  // Ends at the first problem or help request, whichever comes first: 'status --bad --help' fails
  // on the option, while 'status --help --bad' succeeds with help set.
  tools::Result<StepCommand> parseStepCommand(const std::vector<std::string>& args)
  {
    using R = tools::Result<StepCommand>;
    StepCommand command;
    if (args.empty())
      return R::failure(usageFailure("", "no step verb given"));
    if (isHelp(args[0]))
      {
        command.help = true;
        return R::success(command);
      }
    const StepSyntax* syntax = findStepVerb(args[0]);
    if (!syntax)
      return R::failure(usageFailure("", "unknown step verb '" + args[0] + "'"));
    command.action = syntax->action;
    command.actionName = syntax->name;

    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t index = 1; index < args.size(); ++index)
      {
        const std::string& arg = args[index];
        if (!optionsEnded && isHelp(arg))
          {
            // Operands are not checked for a help request, so 'step run --help' needs neither N
            // nor PATH.
            command.help = true;
            return R::success(command);
          }
        if (!optionsEnded && arg == "--")
          {
            optionsEnded = true;
          }
        else if (!optionsEnded && isOption(arg))
          {
            // index is passed by reference: when the value is a separate argument, readOption()
            // advances it, and the loop does not take the value for an operand.
            const std::string problem = readOption(*syntax, args, index, command);
            if (!problem.empty())
              return R::failure(usageFailure(syntax->name, problem));
          }
        else
          {
            operands.push_back(arg);
          }
      }
    if (operands.size() < syntax->minOperands)
      return R::failure(usageFailure(syntax->name, "too few arguments"));
    if (operands.size() > syntax->maxOperands)
      return R::failure(usageFailure(syntax->name, "too many arguments"));
    const std::string problem = syntax->read(operands, command);
    if (!problem.empty())
      return R::failure(usageFailure(syntax->name, problem));
    return R::success(command);
  }

  std::vector<std::string> stepSynopses()
  {
    std::vector<std::string> lines;
    for (const StepSyntax& syntax : stepVerbs())
      lines.emplace_back(syntax.synopsis);
    return lines;
  }

  // An empty name gives the general help with all synopses, an unknown one an empty string, by
  // which a caller can tell that there is no such verb.
  std::string stepHelp(const std::string& actionName)
  {
    if (actionName.empty())
      {
        std::string text = "Usage: rtctl step VERB ...\n";
        for (const StepSyntax& syntax : stepVerbs())
          text += "       rtctl " + std::string(syntax.synopsis) + "\n";
        return text + "Control the stepwise execution context of the component at PATH (its\n"
                      "first owned context) through the stepwise service the context\n"
                      "publishes. 'rtctl step VERB --help' describes a verb; PATH forms and\n"
                      "exit status: see 'rtctl --help'.\n";
      }
    const StepSyntax* syntax = findStepVerb(actionName);
    if (!syntax)
      return {};
    // The description has to end in a newline of its own, or the closing sentence would run on in
    // its last line.
    return "Usage: rtctl " + std::string(syntax->synopsis) + "\n" + syntax->description +
           "PATH forms and exit status: see 'rtctl --help'.\n";
  }

} // namespace rtctl
