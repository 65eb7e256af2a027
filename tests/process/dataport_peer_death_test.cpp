// A push connection between two host processes when one of them dies: the
// survivor drops the connection and keeps serving.
#include "timedlong_host_process.h"

#include "support/ChildProcess.h"
#include "support/ImageProcesses.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace
{
  using test_support::eventuallyFrom;
  using timedlong_process::Host;

  const auto timeout = timedlong_process::hostTimeout;

  class DataportPeerDeath : public ::testing::Test
  {
  protected:
    // Connects sender to receiver the way a tool does.
    void connect(Host& sender, Host& receiver)
    {
      // A failed assertion returns from this method only; the test that called it goes on to its
      // next statement.
      ASSERT_FALSE(test_support::connectPorts(sender.port.in(), receiver.port.in()).empty())
        << "the sender's OutPort refused the connection";
    }

    NamingService naming;
  };

  // The receiver lives in the outer scope and the sender in the inner one, so the sender's Host
  // object is gone too before the receiver is checked.
  TEST_F(DataportPeerDeath, TheReceiverOutlivesItsSender)
  {
    Host receiver("timedlong_receiver_host", naming);
    {
      Host sender("timedlong_sender_host", naming);
      connect(sender, receiver);
      ASSERT_TRUE(receiver.process->waitForLine("received: ", timeout));
      RTC::PortProfile_var profile = receiver.port->get_port_profile();
      EXPECT_STREQ("TimedLongReceiver0.in", profile->name);
      // SIGKILL cannot be caught, so the sender has no chance to disconnect and the receiver must
      // notice the loss itself.
      sender.process->signal(SIGKILL);
      ASSERT_TRUE(sender.process->waitExit(timeout).has_value());
    }
    EXPECT_TRUE(
      eventuallyFrom({receiver.process.get()}, [&] { return receiver.connectionCount() == 0; }));
    EXPECT_TRUE(receiver.serving());

    // A new sender is served as before.
    Host second("timedlong_sender_host", naming);
    // The first sender's lines are still in the output. Only a count above this one shows data
    // from the second.
    size_t before = receiver.process->countLines("received: ");
    connect(second, receiver);
    EXPECT_TRUE(eventuallyFrom({receiver.process.get(), second.process.get()}, [&] {
      return receiver.process->countLines("received: ") > before;
    }));
  }

  TEST_F(DataportPeerDeath, TheSenderDropsTheConnectionToADeadReceiver)
  {
    Host sender("timedlong_sender_host", naming);
    {
      Host receiver("timedlong_receiver_host", naming);
      connect(sender, receiver);
      // A successful write first, so that the failure below comes from the receiver's death and
      // not from a connection that never carried data.
      ASSERT_TRUE(sender.process->waitForLine("write: ok", timeout));
      receiver.process->signal(SIGKILL);
      ASSERT_TRUE(receiver.process->waitExit(timeout).has_value());
    }
    // The sender learns of the death when a write fails. This line must be awaited first, because
    // the count after it is read once, without polling.
    EXPECT_TRUE(sender.process->waitForLine("write: failed CONNECTION_LOST", timeout));
    EXPECT_EQ(0u, sender.connectionCount());
    EXPECT_TRUE(sender.serving());
    EXPECT_TRUE(sender.process->running());
  }
} // namespace
