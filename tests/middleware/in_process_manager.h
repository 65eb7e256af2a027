// A manager inside the test process, started as a host would start it and
// served from a thread of its own; options every in-process test wants
// (no naming, loopback only, no automatic shut-down) come first.
#ifndef TESTS_MIDDLEWARE_IN_PROCESS_MANAGER_H
#define TESTS_MIDDLEWARE_IN_PROCESS_MANAGER_H

#include <rtm/Manager.h>

#include <string>
#include <vector>

namespace component_test
{
  // False when the manager could not be activated.
  inline bool startInProcessManager(const std::string& program,
                                    const std::vector<std::string>& options)
  {
    std::vector<std::string> args = {program,
                                     "-o",
                                     "naming.enable:NO",
                                     "-o",
                                     "corba.endpoint:127.0.0.1:",
                                     "-o",
                                     "manager.shutdown_on_nortcs:NO",
                                     "-o",
                                     "manager.shutdown_auto:NO"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    RTC::Manager* mgr = RTC::Manager::init(static_cast<int>(args.size()), argv.data());
    if (!mgr->activateManager())
      return false;
    mgr->runManager(true);
    return true;
  }
} // namespace component_test

#endif
