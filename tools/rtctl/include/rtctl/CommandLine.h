#ifndef RTCTL_COMMANDLINE_H
#define RTCTL_COMMANDLINE_H

#include <map>
#include <boost/optional.hpp>
#include <set>
#include <string>
#include <vector>

#include "tools/Result.h"

namespace rtctl
{

  // A verb's command line as given: flags, options with their values, and the
  // remaining operands in order.
  struct Invocation
  {
    std::string verb;     // empty for the tool's own --help
    bool help = false;    // --help or -h: print the help text and do nothing else
    bool version = false; // --version: print the version and do nothing else
    std::set<char> flags;
    std::map<char, std::string> options;
    std::vector<std::string> operands;

    bool has(char flag) const { return flags.count(flag) != 0; }
    boost::optional<std::string> option(char letter) const;
  };

  // Parses the arguments after the program name. Options may stand anywhere
  // among the operands; "--" ends them, and an argument such as "-1" that
  // starts with '-' and a digit is an operand. A failure is a usage error.
  // A "step" invocation is checked by parseStepCommand and keeps the
  // arguments after "step" as its operands.
  tools::Result<Invocation> parseCommandLine(const std::vector<std::string>& args);

  std::string toolHelp();
  // Help of one verb; empty for an unknown verb.
  std::string verbHelp(const std::string& verb);
  // The help a --help invocation asks for: the tool's, a verb's, or for
  // "step" (operands: the step verb, if one was given) that of a step verb.
  std::string helpText(const Invocation& invocation);

  // The connector options of a "con" invocation (its operands after the two
  // ports), already checked by parseCommandLine.
  std::vector<std::string> connectorOptionOperands(const Invocation& invocation);

} // namespace rtctl

#endif // RTCTL_COMMANDLINE_H
