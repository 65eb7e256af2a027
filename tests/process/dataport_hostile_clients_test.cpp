// Data port hosts driven by a client that does not play by the rules: the
// host answers with an error, logs it, and goes on serving.
#include "timedlong_host_process.h"

#include "support/ChildProcess.h"
#include "support/ImageProcesses.h"

#include <gtest/gtest.h>

#include <rtm/idl/BasicDataTypeStub.h>
#include <rtm/idl/DataPortStub.h>

#include <omniORB4/omniORB.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
  using test_support::eventuallyFrom;
  using timedlong_process::Host;
  using timedlong_process::hostTimeout;

  // Builds a push or pull connector profile whose port order is that of the list. The tests call
  // connect on the first port of that list, so the order decides which host handles the request
  // first.
  RTC::ConnectorProfile profileOf(const std::vector<RTC::PortService_ptr>& ports,
                                  const char* flow = "push")
  {
    RTC::ConnectorProfile profile;
    profile.name = "hostile";
    profile.connector_id = "";
    profile.ports.length(static_cast<CORBA::ULong>(ports.size()));
    // The profile's sequence releases its references when it is destroyed, while the vector holds
    // pointers it does not own. Without the duplicate, the caller's reference would be released
    // twice.
    for (CORBA::ULong i = 0; i < ports.size(); ++i)
      profile.ports[i] = RTC::PortService::_duplicate(ports[i]);
    // Indexes 0 and 1 are taken here. A test that wants another property has to grow the sequence
    // first and then write index 2.
    profile.properties.length(2);
    profile.properties[0].name = "dataport.dataflow_type";
    profile.properties[0].value <<= flow;
    profile.properties[1].name = "dataport.interface_type";
    profile.properties[1].value <<= "corba_cdr";
    return profile;
  }

  // The host's log, rtc<pid>.log in its working folder.
  std::string hostLog(const ChildProcess& host)
  {
    // Opens and reads the whole file on each call, so a polling caller sees what was logged since
    // the last one. A log that cannot be opened gives an empty text, in which no warning is found.
    std::ifstream in(host.workdir() + "/rtc" + std::to_string(host.pid()) + ".log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The search goes on one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  std::size_t occurrences(const std::string& text, const std::string& part)
  {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }

  // Each test gets its own fixture object and so its own naming service. The hosts are locals of
  // the test body and are gone before the naming service is destroyed.
  class DataportHostileClients : public ::testing::Test
  {
  protected:
    NamingService naming;
  };

  // A port list naming one port twice used to send the connection round
  // that port until its stack overflowed.
  TEST_F(DataportHostileClients, APortListNamingAPortTwiceIsRefusedAndTheHostsServe)
  {
    Host sender("timedlong_sender_host", naming);
    Host receiver("timedlong_receiver_host", naming);
    RTC::PortService_ptr out = sender.port.in();
    RTC::PortService_ptr in = receiver.port.in();
    // The duplicate stands alone in the first two lists and behind a valid other port in the last
    // two, so a check of neighbours with the first port only would not pass {out, in, in}. The
    // pointers are borrowed from the two hosts, which outlive the lists.
    const std::vector<std::vector<RTC::PortService_ptr>> lists = {
      {out, out}, {in, in}, {out, in, in}, {in, out, out}};
    for (const std::vector<RTC::PortService_ptr>& ports : lists)
      {
        RTC::ConnectorProfile profile = profileOf(ports);
        // The request goes to the sender for the lists that begin with out and to the receiver for
        // those that begin with in, so both hosts have to refuse it themselves.
        EXPECT_EQ(RTC::BAD_PARAMETER, ports[0]->connect(profile)) << ports.size() << " ports";
        ASSERT_TRUE(sender.process->running()) << "the sender died";
        ASSERT_TRUE(receiver.process->running()) << "the receiver died";
        // Both sides are counted, since a refusal must leave nothing behind on a port that the
        // list names only once either.
        EXPECT_EQ(0u, sender.connectionCount());
        EXPECT_EQ(0u, receiver.connectionCount());
      }
    EXPECT_TRUE(eventuallyFrom({sender.process.get()}, [&] { return sender.serving(); }));
    EXPECT_TRUE(eventuallyFrom({receiver.process.get()}, [&] { return receiver.serving(); }));
    // The same two ports that were refused four times now take a proper connection, and a received
    // line shows that data passes through it.
    ASSERT_FALSE(test_support::connectPorts(out, in).empty());
    EXPECT_TRUE(receiver.process->waitForLine("received: ", hostTimeout));
  }

  TEST_F(DataportHostileClients, APreconnectionOfAPortToItselfIsLoggedAndTheHostServes)
  {
    const std::string entry = "TimedLongSender0.out:TimedLongSender0.out";
    Host sender("timedlong_sender_host", naming, {"-o", "manager.components.preconnect:" + entry});
    // The host makes this connection itself while it starts, so no client gets a return code. Its
    // error stream is where the result shows: this message carries the code, and the next one the
    // cause with the two positions in the port list.
    EXPECT_TRUE(sender.process->waitForLine(
      "Pre-connection \"" + entry + "\" not made: connect on TimedLongSender0.out returned " +
        "BAD_PARAMETER",
      hostTimeout, ChildProcess::Stream::Stderr))
      << sender.process->text(ChildProcess::Stream::Stderr);
    EXPECT_TRUE(sender.process->waitForLine(
      "ports 0 and 1 of the profile are the same port TimedLongSender0.out", hostTimeout,
      ChildProcess::Stream::Stderr))
      << sender.process->text(ChildProcess::Stream::Stderr);
    EXPECT_TRUE(eventuallyFrom({sender.process.get()}, [&] { return sender.serving(); }));
    EXPECT_EQ(0u, sender.connectionCount());
  }

  // A connector property key is a path of the port's property tree: more
  // than 64 levels are refused, and the host goes on.
  TEST_F(DataportHostileClients, AConnectorPropertyKeyOfTooManyLevelsIsRefused)
  {
    Host sender("timedlong_sender_host", naming);
    Host receiver("timedlong_receiver_host", naming);
    struct Case
    {
      std::size_t levels;
      RTC::ReturnCode_t expected;
    };
    for (const Case& c :
         {Case{64, RTC::RTC_OK}, Case{65, RTC::BAD_PARAMETER}, Case{60000, RTC::BAD_PARAMETER}})
      {
        // The first word is level 1 and the loop adds one level per round from 1 on: for 64 levels
        // it appends ".k" 63 times, which gives 1 + 63.
        std::string key = "dataport";
        for (std::size_t i = 1; i < c.levels; ++i)
          key += ".k";
        RTC::ConnectorProfile profile = profileOf({sender.port.in(), receiver.port.in()});
        profile.properties.length(3);
        // Assigning a const char* makes the profile copy the text, so key may be destroyed before
        // the profile is.
        profile.properties[2].name = key.c_str();
        profile.properties[2].value <<= "1";
        EXPECT_EQ(c.expected, sender.port->connect(profile)) << c.levels << " levels";
        ASSERT_TRUE(receiver.process->running()) << "the receiver died";
        ASSERT_TRUE(sender.process->running()) << "the sender died";
        EXPECT_EQ(c.expected == RTC::RTC_OK ? 1u : 0u, receiver.connectionCount());
        // Clears the connection that the 64-level case made. Without it the receiver would still
        // count 1 when the 65-level case expects 0.
        sender.port->disconnect_all();
      }
  }

  // A pull connection whose sender is stopped: each get of the receiver
  // ends at its time-out, one WARN says so, and the receiver can still be
  // deactivated and activated; once the sender goes on, data flows again.
  TEST_F(DataportHostileClients, APullFromAStoppedSenderEndsAtItsTimeOut)
  {
    struct Case
    {
      const char* name;
      std::vector<std::pair<const char*, const char*>> extra;
      const char* warning;
    };
    // The property is given in seconds and the warning in milliseconds: "0.25" has to show up as
    // 250 ms. Without the property the limit is 2000 ms.
    const std::vector<Case> cases = {
      {"by default", {}, "the sender did not answer get within 2000 ms"},
      {"set for the connection",
       {{"dataport.inport.pull_timeout", "0.25"}},
       "the sender did not answer get within 250 ms"}};
    for (const Case& c : cases)
      {
        Host sender("timedlong_sender_host", naming);
        Host receiver("timedlong_receiver_host", naming);
        RTC::ConnectorProfile profile = profileOf({receiver.port.in(), sender.port.in()}, "pull");
        for (const auto& entry : c.extra)
          {
            // Appends behind what is there: with the two properties of profileOf, n is 2, the
            // length becomes 3 and index 2 is written.
            const CORBA::ULong n = profile.properties.length();
            profile.properties.length(n + 1);
            profile.properties[n].name = entry.first;
            profile.properties[n].value <<= entry.second;
          }
        ASSERT_EQ(RTC::RTC_OK, receiver.port->connect(profile)) << c.name;
        // Data has to flow before the sender is stopped; otherwise a connection that never worked
        // could pass for one that timed out.
        ASSERT_TRUE(receiver.process->waitForLine("received: ", hostTimeout)) << c.name;

        // SIGSTOP freezes the process but leaves its sockets open. The receiver gets no connection
        // error, only silence, so nothing but a time-out can end its get.
        ASSERT_TRUE(sender.process->signal(SIGSTOP));
        EXPECT_TRUE(eventuallyFrom(
          {receiver.process.get()},
          [&] { return hostLog(*receiver.process).find(c.warning) != std::string::npos; }))
          << c.name;
        // rtctl gives a deactivation 10 s.
        omniORB::setClientCallTimeout(receiver.context, 10000);
        // With the limit set above, a deactivation that hangs ends in a CORBA exception instead of
        // blocking the test for good.
        EXPECT_EQ(RTC::RTC_OK, receiver.context->deactivate_component(receiver.component))
          << c.name;
        EXPECT_EQ(RTC::RTC_OK, receiver.context->activate_component(receiver.component)) << c.name;
        // Counted after the receiver was deactivated and activated again with the sender still
        // stopped, so a warning repeated for a later get would raise the count to 2.
        EXPECT_EQ(1u, occurrences(hostLog(*receiver.process), c.warning)) << c.name;
        EXPECT_EQ(1u, receiver.connectionCount()) << c.name << ": the connection stays";

        ASSERT_TRUE(sender.process->signal(SIGCONT));
        // Read after the sender goes on, so lines from before the stop do not count: at least one
        // more has to follow this reading.
        const std::size_t before = receiver.process->countLines("received: ");
        EXPECT_TRUE(
          eventuallyFrom({sender.process.get(), receiver.process.get()},
                         [&] { return receiver.process->countLines("received: ") > before; }))
          << c.name;
      }
  }

  // Many callers get from the sender's pull connections at once while it
  // writes: every answer is one whole datum, the latest or a later one.
  TEST_F(DataportHostileClients, ConcurrentRemoteGetsEachReceiveAWholeDatum)
  {
    Host sender("timedlong_sender_host", naming);
    std::vector<OpenRTM::OutPortCdr_var> providers;
    for (const char* length : {"1", "4"})
      {
        // The sender's port is the only one in the list. No InPort takes part, and the threads
        // below call get in its place.
        RTC::ConnectorProfile profile = profileOf({sender.port.in()}, "pull");
        profile.properties.length(3);
        profile.properties[2].name = "dataport.buffer.length";
        profile.properties[2].value <<= length;
        // The profile is passed in and out: connect returns it with the properties the sender
        // added, among them the object reference that the loop below looks for.
        ASSERT_EQ(RTC::RTC_OK, sender.port->connect(profile));
        // The extracted text still belongs to the property it comes from, so it is valid only
        // while profile lives and is turned into an object within this round.
        const char* ior = nullptr;
        for (CORBA::ULong i = 0; i < profile.properties.length(); ++i)
          if (std::string(profile.properties[i].name) == "dataport.corba_cdr.outport_ior")
            profile.properties[i].value >>= ior;
        ASSERT_NE(nullptr, ior);
        CORBA::Object_var obj = testOrb()->string_to_object(ior);
        providers.push_back(OpenRTM::OutPortCdr::_narrow(obj));
      }
    std::atomic<int> whole{0};
    std::atomic<int> broken{0};
    std::vector<std::thread> callers;
    // Four callers for each of the two connections, eight in all. They use the vector's elements
    // by reference, so providers must not change or go away before the threads are joined.
    for (const OpenRTM::OutPortCdr_var& provider : providers)
      for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, &ref = provider] {
          // Until 50 answers came with a datum; before the first write the
          // sender has none.
          const auto deadline = std::chrono::steady_clock::now() + hostTimeout;
          // The header has no step: taken rises only when a datum came, and any other answer is
          // asked for again at once until the deadline.
          for (int taken = 0; taken < 50 && std::chrono::steady_clock::now() < deadline;)
            {
              OpenRTM::CdrData_var data;
              if (ref->get(data.out()) != OpenRTM::PORT_OK)
                continue;
              ++taken;
              cdrMemoryStream in(data->get_buffer(), data->length());
              // The argument states the order of the data, true for little-endian; bytes are
              // swapped only on a machine of the other order.
              in.setByteSwapFlag(true);
              RTC::TimedLong value;
              value <<= in;
              // A whole TimedLong takes 12 bytes: 4 for the seconds, 4 for the nanoseconds and 4
              // for the value. Any other length, or a value of 0 or less, counts as broken.
              if (data->length() == 12 && value.data > 0)
                ++whole;
              else
                ++broken;
            }
        });
    for (std::thread& caller : callers)
      caller.join();
    EXPECT_EQ(0, broken.load());
    // 2 connections with 4 callers of 50 answers each make 400. A caller that ran into its
    // deadline leaves the sum short, so this also catches answers that never came.
    EXPECT_EQ(8 * 50, whole.load());
    EXPECT_TRUE(sender.process->running());
    EXPECT_TRUE(eventuallyFrom({sender.process.get()}, [&] { return sender.serving(); }));
  }
} // namespace
