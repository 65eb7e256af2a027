// Starting build/tests/bin/test_rtc_host against a naming service.
#ifndef TEST_SUPPORT_TESTHOST_H
#define TEST_SUPPORT_TESTHOST_H

#include "support/ChildProcess.h"
#include "support/NamingService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace test_support
{
  struct TestHostOptions
  {
    int components = 1;                 // TEST_COMP_COUNT
    std::vector<std::string> extraArgs; // appended to the manager's command line
    ChildOptions child;                 // environment, working folder
  };

  // The host registers with `naming`, serves on 127.0.0.1 only and logs to
  // rtc<pid>.log in its working folder.
  std::unique_ptr<ChildProcess> startTestHost(const NamingService& naming,
                                              const TestHostOptions& options = {});
  // As above against a naming service address "127.0.0.1:PORT" that may not
  // answer (yet).
  std::unique_ptr<ChildProcess> startTestHost(const std::string& namingAddress,
                                              const TestHostOptions& options = {});

  // "<escaped host name>.host_cxt/<instance>.rtc": the default naming name.
  std::string defaultComponentName(const std::string& instance);

  // Polls until `name` is bound (or unbound, with bound = false).
  bool waitForBinding(const NamingService& naming, const std::string& name, bool bound,
                      std::chrono::milliseconds timeout);
  // Polls until `host` has bound `name`; false as soon as it has ended.
  bool waitForBindingBy(ChildProcess& host, const NamingService& naming, const std::string& name,
                        std::chrono::milliseconds timeout);
  // A host process and the instance name of a component it is to bind.
  struct HostedInstance
  {
    ChildProcess* host;
    std::string instance;
  };
  // Polls until every host has bound its instance under the default name;
  // the failure names the first instance that did not come and reports its
  // host.
  ::testing::AssertionResult waitForInstancesBy(const NamingService& naming,
                                                const std::vector<HostedInstance>& instances,
                                                std::chrono::milliseconds timeout);

  // Polls until `host` has removed `name`; false as soon as it has ended
  // with the name still bound.
  bool waitForUnbindingBy(ChildProcess& host, const NamingService& naming, const std::string& name,
                          std::chrono::milliseconds timeout);
} // namespace test_support

using test_support::defaultComponentName;
using test_support::startTestHost;
using test_support::TestHostOptions;
using test_support::waitForBinding;
using test_support::waitForBindingBy;
using test_support::waitForInstancesBy;
using test_support::waitForUnbindingBy;

#endif
