// The TimedLong sender and receiver hosts against a naming service of the
// test's own, registered under "<host>.host_cxt", for the rtctl process
// tests that drive their ports.
#ifndef TESTS_PROCESS_TIMEDLONG_SYSTEM_H
#define TESTS_PROCESS_TIMEDLONG_SYSTEM_H

#include "support/ChildProcess.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

// Starts the sender and receiver hosts as child processes and waits until the naming service lists
// their two instances. SetUp runs before a test body, and its fatal assertion keeps the body from
// running when an instance is missing after 20 s. The naming service is declared before the two
// process pointers, so it is up when the hosts need its address and is destroyed after them.
class TimedLongSystem : public ::testing::Test
{
protected:
  const std::chrono::seconds eventTimeout{20};

  void SetUp() override
  {
    sender = startHost("timedlong_sender_host");
    receiver = startHost("timedlong_receiver_host");
    ASSERT_TRUE(waitForInstancesBy(
      naming, {{sender.get(), "TimedLongSender0"}, {receiver.get(), "TimedLongReceiver0"}},
      eventTimeout));
  }

  std::unique_ptr<ChildProcess> startHost(const std::string& program)
  {
    ChildOptions options;
    // The endpoint names no port after the colon, so the two hosts do not compete for a fixed one.
    options.args = {"-o", "corba.nameservers:" + naming.address(), "-o",
                    "corba.endpoint:127.0.0.1:"};
    return std::unique_ptr<ChildProcess>(new ChildProcess(binaryPath(program), options));
  }

  std::string componentPath(const std::string& instance) const
  {
    // With the out() suffix this gives "/<address>/<host>.host_cxt/TimedLongSender0.rtc:out".
    return "/" + naming.address() + "/" + localHostName() + ".host_cxt/" + instance + ".rtc";
  }
  std::string out() const { return componentPath("TimedLongSender0") + ":out"; }
  std::string in() const { return componentPath("TimedLongReceiver0") + ":in"; }

  NamingService naming;
  std::unique_ptr<ChildProcess> sender;
  std::unique_ptr<ChildProcess> receiver;
};

#endif // TESTS_PROCESS_TIMEDLONG_SYSTEM_H
