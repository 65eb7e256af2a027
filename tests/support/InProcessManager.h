// The test process's own RTC::Manager, for tests that host components in
// the process itself. Header-only: only tests that link the middleware
// include it.
#ifndef TEST_SUPPORT_INPROCESSMANAGER_H
#define TEST_SUPPORT_INPROCESSMANAGER_H

#include <rtm/Manager.h>

#include <string>
#include <vector>

namespace test_support
{
  // Initialises, activates and runs (in threads of its own) the process's
  // manager: no configuration file, the ORB on 127.0.0.1 at a port of its
  // choosing, no naming registration, no manager servant, no shut-down of
  // its own when components come and go, every log line written to
  // `logFile`. `options` ("key:value", as given after -o) come after these
  // and so override them. Null when the manager cannot be activated. End it
  // with RTC::Manager::instance().shutdown().
  inline RTC::Manager* startInProcessManager(const std::string& logFile,
                                             const std::vector<std::string>& options = {})
  {
    std::vector<std::string> args = {"test_process",
                                     "-f",
                                     "/dev/null",
                                     "-o",
                                     "corba.endpoint:127.0.0.1:",
                                     "-o",
                                     "naming.enable:NO",
                                     "-o",
                                     "manager.corba_servant:NO",
                                     "-o",
                                     "manager.shutdown_on_nortcs:NO",
                                     "-o",
                                     "manager.shutdown_auto:NO",
                                     "-o",
                                     "logger.file_name:" + logFile};
    for (const std::string& option : options)
      args.insert(args.end(), {"-o", option});
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    RTC::Manager* manager = RTC::Manager::init(static_cast<int>(args.size()), argv.data());
    if (!manager->activateManager())
      return nullptr;
    manager->runManager(true);
    return manager;
  }
} // namespace test_support

#endif
