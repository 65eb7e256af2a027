// What the main functions of the product's component hosts (frame_viewComp,
// imgsend) do themselves around the middleware's manager, so that they
// behave the same on any middleware: the command-line requests answered
// before the manager starts, omniORB's message limit, SIGTERM.
#ifndef HOST_MAIN_HOSTMAIN_H
#define HOST_MAIN_HOSTMAIN_H

#include <boost/optional.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace host_main
{
  // The exit status of a command line (the manager options, without the
  // program name) that is answered without starting the manager: -h or
  // --help prints `usage` to `out` (0), --version the program's version
  // (0), an unknown option or one without its value is reported on `err`
  // (2), and a -f FILE that cannot be read too (1).
  // Empty when the manager is to start.
  boost::optional<int> answerBeforeManager(const std::string& program,
                                           const std::vector<std::string>& args,
                                           const std::string& usage, std::ostream& out,
                                           std::ostream& err);

  // The usage text of a host whose only options are the manager's;
  // `description`: one line saying what the program does.
  std::string managerOptionsUsage(const std::string& program, const std::string& description);

  // Raises the ORB's message limit to 256 MiB, so that a 4K RGB image
  // travels inline, unless the environment already sets it; an option
  // -ORBgiopMaxMsgSize in corba.args still wins. Call before Manager::init.
  void raiseMessageLimit();

  // Makes SIGTERM end the process through the middleware's SIGINT
  // shut-down where the middleware left SIGTERM at its default action.
  // Call after Manager::init, which installs the middleware's handlers:
  // the product's module-init functions do, so that a generic host of the
  // product's components ends so too.
  void handleTerminationAsInterrupt();
} // namespace host_main

#endif // HOST_MAIN_HOSTMAIN_H
