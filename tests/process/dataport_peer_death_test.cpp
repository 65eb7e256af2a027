// A push connection between two host processes when one of them dies: the
// survivor drops the connection and keeps serving.
#include <rtm/idl/RTCStub.h>

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/TestOrb.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
  using namespace std::chrono_literals;

  // Guards against hangs only.
  const auto timeout = 30s;

  using test_support::eventually;

  // The text after "<what>: " on the first such line of the host's output.
  std::string announced(const ChildProcess& process, const std::string& what)
  {
    // rfind with position 0 tests for a prefix without searching the rest of the line. For "port"
    // the line "port: abc" gives "abc", since 4 + 2 characters are cut off. Without such a line
    // the result is "".
    for (const std::string& line : process.lines())
      if (line.rfind(what + ": ", 0) == 0)
        return line.substr(what.size() + 2);
    return "";
  }

  // One TimedLong host, active in its own context, with its port reachable.
  struct Host
  {
    Host(const std::string& program, const NamingService& naming)
    {
      // The endpoint gives no port number, so that two hosts can run side by side. The rate of 200
      // Hz makes a cycle of 5 ms.
      ChildOptions options;
      options.args = {"-o", "corba.nameservers:" + naming.address(),
                      "-o", "corba.endpoint:127.0.0.1:",
                      "-o", "exec_cxt.periodic.rate:200"};
      process.reset(new ChildProcess(binaryPath(program), options));
      // This is the only line waited for, although the component's reference is read just below as
      // well. The host program therefore has to print "component: " before "port: ".
      if (!process->waitForLine("port: ", timeout))
        throw std::runtime_error(
          program + " did not announce its port: " + process->text(ChildProcess::Stream::Stderr));
      CORBA::Object_var obj = testOrb()->string_to_object(announced(*process, "component").c_str());
      component = RTC::RTObject::_narrow(obj);
      obj = testOrb()->string_to_object(announced(*process, "port").c_str());
      port = RTC::PortService::_narrow(obj);
      RTC::ExecutionContextList_var contexts = component->get_owned_contexts();
      // The length is tested first, so the element is not touched when the list is empty.
      if (contexts->length() != 1 || contexts[0u]->activate_component(component) != RTC::RTC_OK)
        throw std::runtime_error(program + " could not be activated");
      // The list releases its elements when the constructor ends, so the member needs a reference
      // of its own.
      context = RTC::ExecutionContext::_duplicate(contexts[0u]);
    }

    // The component still answers and is still active.
    bool serving()
    {
      // The profile itself is not used: the call is the check, since it throws a CORBA exception
      // when the process no longer answers.
      RTC::PortProfile_var profile = port->get_port_profile();
      return context->get_component_state(component) == RTC::ACTIVE_STATE;
    }

    CORBA::ULong connectionCount()
    {
      // Asks the port in the host process each time, so polling it shows when the connection is
      // dropped.
      RTC::ConnectorProfileList_var held = port->get_connector_profiles();
      return held->length();
    }

    // First member, so it is destroyed after the references into that process.
    std::unique_ptr<ChildProcess> process;
    RTC::RTObject_var component;
    RTC::PortService_var port;
    RTC::ExecutionContext_var context;
  };

  class DataportPeerDeath : public ::testing::Test
  {
  protected:
    // Connects sender to receiver the way a tool does.
    void connect(Host& sender, Host& receiver)
    {
      // A failure here leaves this helper but not the test that called it.
      ASSERT_FALSE(test_support::connectPorts(sender.port.in(), receiver.port.in()).empty())
        << "the sender's OutPort refused the connection";
    }

    // Belongs to the fixture and so outlives the hosts, which are local to the test bodies.
    NamingService naming;
  };

  TEST_F(DataportPeerDeath, TheReceiverOutlivesItsSender)
  {
    Host receiver("timedlong_receiver_host", naming);
    {
      Host sender("timedlong_sender_host", naming);
      connect(sender, receiver);
      // Data must have arrived before the kill, so that a connection in use is broken and not one
      // still being set up.
      ASSERT_TRUE(receiver.process->waitForLine("received: ", timeout));
      RTC::PortProfile_var profile = receiver.port->get_port_profile();
      EXPECT_STREQ("TimedLongReceiver0.in", profile->name);
      sender.process->signal(SIGKILL);
      ASSERT_TRUE(sender.process->waitExit(timeout).has_value());
    }
    // The receiver learns of the death with a delay, so the count is polled.
    EXPECT_TRUE(eventually([&] { return receiver.connectionCount() == 0; }));
    EXPECT_TRUE(receiver.serving());

    // A new sender is served as before.
    Host second("timedlong_sender_host", naming);
    // The output still holds lines from the first sender, so the mere presence of "received: "
    // proves nothing. The count is taken before connecting and has to grow.
    size_t before = receiver.process->countLines("received: ");
    connect(second, receiver);
    EXPECT_TRUE(eventually([&] { return receiver.process->countLines("received: ") > before; }));
  }

  TEST_F(DataportPeerDeath, TheSenderDropsTheConnectionToADeadReceiver)
  {
    Host sender("timedlong_sender_host", naming);
    {
      Host receiver("timedlong_receiver_host", naming);
      connect(sender, receiver);
      // Shows that the connection worked first, so the failure awaited below comes from the
      // receiver's death.
      ASSERT_TRUE(sender.process->waitForLine("write: ok", timeout));
      receiver.process->signal(SIGKILL);
      ASSERT_TRUE(receiver.process->waitExit(timeout).has_value());
    }
    EXPECT_TRUE(sender.process->waitForLine("write: failed CONNECTION_LOST", timeout));
    // Not polled: by the time the failed write is reported, the connection must already be gone.
    EXPECT_EQ(0u, sender.connectionCount());
    EXPECT_TRUE(sender.serving());
    EXPECT_TRUE(sender.process->running());
  }
} // namespace
