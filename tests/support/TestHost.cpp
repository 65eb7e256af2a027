#include "support/TestHost.h"

#include "support/Paths.h"

#include <thread>

namespace test_support
{
  std::unique_ptr<ChildProcess> startTestHost(const std::string& namingAddress,
                                              const TestHostOptions& options)
  {
    ChildOptions child = options.child;
    child.env["TEST_COMP_COUNT"] = std::to_string(options.components);
    child.args = {"-o", "corba.nameservers:" + namingAddress,
                  "-o", "corba.endpoint:127.0.0.1:"};
    child.args.insert(child.args.end(), options.extraArgs.begin(), options.extraArgs.end());
    return std::unique_ptr<ChildProcess>(new ChildProcess(binaryPath("test_rtc_host"), child));
  }

  std::unique_ptr<ChildProcess> startTestHost(const NamingService& naming,
                                              const TestHostOptions& options)
  {
    return startTestHost(naming.address(), options);
  }

  std::string defaultComponentName(const std::string& instance)
  {
    return escapeNameComponent(localHostName()) + ".host_cxt/" + instance + ".rtc";
  }

  bool waitForBinding(const NamingService& naming, const std::string& name, bool bound,
                      std::chrono::milliseconds timeout)
  {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
      {
        if (naming.isBound(name) == bound)
          return true;
        if (std::chrono::steady_clock::now() >= deadline)
          return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
  }
}
