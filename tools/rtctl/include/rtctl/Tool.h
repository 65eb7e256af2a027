#ifndef RTCTL_TOOL_H
#define RTCTL_TOOL_H

#include <ostream>
#include <string>
#include <vector>

#include "rtctl/ExitStatus.h"

namespace rtctl
{

  // Runs one command line (the arguments after the program name): results go
  // to out, failures as "rtctl: <what failed>" to err. Returns the exit status
  // (rtctl/ExitStatus.h).
  int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace rtctl

#endif // RTCTL_TOOL_H
