#ifndef RTCTL_STEPCOMMANDLINE_H
#define RTCTL_STEPCOMMANDLINE_H

#include <boost/optional.hpp>
#include <string>
#include <vector>

#include "tools/Result.h"

namespace rtctl
{

  // The word that introduces the stepping verbs: "rtctl step VERB ...".
  constexpr const char* stepVerb = "step";

  enum class StepAction
  {
    Status,
    Run,
    Pause,
    Resume,
    Reset,
    Add,
    Remove,
    Watch
  };

  // One "rtctl step ..." command line. The context is the first owned
  // execution context of the component at contextPath.
  struct StepCommand
  {
    StepAction action = StepAction::Status;
    bool help = false;                       // print the help of the action (or of "step")
    boost::optional<std::string> actionName; // empty only for "step --help"
    std::string contextPath;
    std::string memberPath;       // add: the component to add
    std::string memberName;       // remove, and reset of one member: a naming name
    long steps = 0;               // run: how many more steps
    bool wait = false;            // run --wait
    double intervalSeconds = 1.0; // watch --interval
    boost::optional<long> count;  // watch --count: frames to show; empty: until interrupted
  };

  // Parses the arguments after "step". Options ("--wait", "--interval S",
  // "--interval=S", "--count N") may stand anywhere among the operands; "--"
  // ends them, so a member name may start with '-'. A failure is a usage
  // error naming what was wrong.
  tools::Result<StepCommand> parseStepCommand(const std::vector<std::string>& args);

  // The synopsis lines of every step verb, each starting with "step ".
  std::vector<std::string> stepSynopses();
  // Help of "step" (actionName empty) or of one step verb; empty for an
  // unknown verb.
  std::string stepHelp(const std::string& actionName);

} // namespace rtctl

#endif // RTCTL_STEPCOMMANDLINE_H
