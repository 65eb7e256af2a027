/*
 * Launches the test_rtc_host program with its naming address and component count, then watches the
 * naming service to learn when its components come and go. The waits that take a host also watch
 * its process, so a crashed host ends the wait early instead of using up the timeout. They share
 * one polling helper, which differs only in whether the name should be bound or gone.
 */
#include "support/TestHost.h"

#include "support/Eventually.h"
#include "support/Paths.h"

#include <thread>

namespace test_support
{
  std::unique_ptr<ChildProcess> startTestHost(const std::string& namingAddress,
                                              const TestHostOptions& options)
  {
    ChildOptions child = options.child;
    // Written into a copy of the caller's options. It replaces any TEST_COMP_COUNT set there, and
    // the next line likewise replaces any arguments in options.child, so further arguments belong
    // in extraArgs.
    child.env["TEST_COMP_COUNT"] = std::to_string(options.components);
    child.args = {"-o", "corba.nameservers:" + namingAddress, "-o", "corba.endpoint:127.0.0.1:"};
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
    // Host "my.host" and instance "Comp0" give "my\.host.host_cxt/Comp0.rtc". Unescaped, the dot
    // in the host name would be read as the separator between id and kind.
    return escapeNameComponent(localHostName()) + ".host_cxt/" + instance + ".rtc";
  }

  bool waitForBinding(const NamingService& naming, const std::string& name, bool bound,
                      std::chrono::milliseconds timeout)
  {
    return eventually([&] { return naming.isBound(name) == bound; }, timeout,
                      std::chrono::milliseconds(20));
  }

  namespace
  {
    bool waitForBindingStateBy(ChildProcess& host, const NamingService& naming,
                               const std::string& name, bool bound,
                               std::chrono::milliseconds timeout)
    {
      return eventuallyWhileRunning(
        {&host}, [&] { return naming.isBound(name) == bound; }, timeout,
        std::chrono::milliseconds(20));
    }
  } // namespace

  bool waitForBindingBy(ChildProcess& host, const NamingService& naming, const std::string& name,
                        std::chrono::milliseconds timeout)
  {
    return waitForBindingStateBy(host, naming, name, true, timeout);
  }

  ::testing::AssertionResult waitForInstancesBy(const NamingService& naming,
                                                const std::vector<HostedInstance>& instances,
                                                std::chrono::milliseconds timeout)
  {
    // The instances are awaited one after another, each with the full timeout: three instances at
    // 10 s may take up to 30 s. The first failure ends the loop.
    for (const HostedInstance& hosted : instances)
      if (!waitForBindingBy(*hosted.host, naming, defaultComponentName(hosted.instance), timeout))
        return ::testing::AssertionFailure()
               << hosted.instance << " was not bound: " << hosted.host->report();
    return ::testing::AssertionSuccess();
  }

  bool waitForUnbindingBy(ChildProcess& host, const NamingService& naming, const std::string& name,
                          std::chrono::milliseconds timeout)
  {
    return waitForBindingStateBy(host, naming, name, false, timeout);
  }
} // namespace test_support
