// imgsend's command line: its own flags become manager "-o" options, the
// manager's options pass through unchanged.
#ifndef IMGSEND_COMMANDLINE_H
#define IMGSEND_COMMANDLINE_H

#include <string>
#include <vector>

namespace imgsend
{
  struct CommandLine
  {
    // The arguments for RTC::Manager::init, after the program name.
    std::vector<std::string> managerArgs;
    bool help = false;
    // Non-empty: the command line is wrong; says why.
    std::string error;
  };

  // args: the command line without the program name. Flags are applied in
  // order, so a later one wins; they come before "-o" options of the same
  // key only if they are given before them.
  CommandLine translateCommandLine(const std::vector<std::string>& args);

  std::string usageText(const std::string& program);
} // namespace imgsend

#endif // IMGSEND_COMMANDLINE_H
