// The rtweb program: its command line, and serving until SIGINT or SIGTERM.
#ifndef RTWEB_SERVER_H
#define RTWEB_SERVER_H

#include <ostream>
#include <string>
#include <vector>

namespace rtweb
{
  // Exit statuses.
  constexpr int exitSuccess = 0;
  constexpr int exitFailure = 1;
  constexpr int exitUsage = 2;

  // Runs the program with the arguments after its name: answers --help and
  // --version, else serves until SIGINT or SIGTERM (which the caller has
  // blocked in every thread). Returns the exit status.
  int runServer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
} // namespace rtweb

#endif // RTWEB_SERVER_H
