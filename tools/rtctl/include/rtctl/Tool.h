#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace rtctl
{

  constexpr int kExitSuccess = 0;
  constexpr int kExitFailure = 1;       // a remote call, a lookup or a request failed
  constexpr int kExitUsage = 2;         // the command line is wrong
  constexpr int kExitInterrupted = 130; // Ctrl-C ended a verb that waits

  // Runs one command line (the arguments after the program name): results go
  // to out, failures as "rtctl: <what failed>" to err. Returns the exit status.
  int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace rtctl
