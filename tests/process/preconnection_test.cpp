// Pre-connections and pre-activations from rtc.conf: one file read by the
// TimedLong receiver and sender hosts in two processes connects and
// activates them (data arriving proves it); entries that cannot be carried
// out are logged with the reason while the rest go on: a component not
// running (yet) at WARNING with a hint, any other failure at ERROR.
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/TempDir.h"
#include "support/TestHost.h"
#include "support/TestOrb.h"

#include <rtm/idl/RTCStub.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  using ::testing::AllOf;
  using ::testing::HasSubstr;

  // This bounds one wait, not a whole test: the first test spends it on up to six waits in turn,
  // two of them inside startHost.
  constexpr std::chrono::seconds eventTimeout{30};

  class Preconnection : public ::testing::Test
  {
  protected:
    // An rtc.conf for both hosts: this naming service, loopback
    // endpoints, and the given start-up lists.
    std::string writeConf(const std::string& preconnect, const std::string& preactivation,
                          const std::string& moreLines = "")
    {
      // moreLines follows the last newline, so it has to bring its own line ends. The file name is
      // the same at each call: a test that wants different lists per host must have the first host
      // started before it writes the second configuration.
      return folder.write("rtc.conf", "corba.nameservers: " + naming.address() +
                                        "\n"
                                        "corba.endpoint: 127.0.0.1:\n"
                                        "manager.components.preconnect: " +
                                        preconnect +
                                        "\n"
                                        "manager.components.preactivation: " +
                                        preactivation + "\n" + moreLines);
    }

    std::unique_ptr<ChildProcess> startHost(const std::string& program, const std::string& conf,
                                            const std::string& instance)
    {
      ChildOptions options;
      options.args = {"-f", conf};
      std::unique_ptr<ChildProcess> host(new ChildProcess(binaryPath(program), options));
      EXPECT_TRUE(waitForBindingBy(*host, naming, defaultComponentName(instance), eventTimeout))
        << instance << ": " << host->report();
      return host;
    }

    // The connector profiles held by the only port of the component.
    RTC::ConnectorProfileList* connectionsOf(const std::string& instance)
    {
      // The instance must already be bound, as it is after startHost. The name is resolved anew at
      // each call and the list belongs to the caller, who keeps it in a _var.
      CORBA::Object_var obj = naming.resolve(defaultComponentName(instance));
      RTC::RTObject_var component = RTC::RTObject::_narrow(obj);
      RTC::PortServiceList_var ports = component->get_ports();
      return ports[0u]->get_connector_profiles();
    }

    // The host's log, rtc<pid>.log in its working folder.
    static std::string logOf(const ChildProcess& host)
    {
      // If the file cannot be opened, the result is an empty string, so a caller that polls simply
      // finds nothing yet.
      std::ifstream in(host.workdir() + "/rtc" + std::to_string(host.pid()) + ".log");
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }

    // The first line of the host's log holding `text`, once it is there;
    // empty when none came before the host ended.
    static std::string logLine(ChildProcess& host, const std::string& text)
    {
      std::string found;
      test_support::eventuallyWhileRunning(
        {&host},
        [&] {
          std::istringstream log(logOf(host));
          for (std::string line; found.empty() && std::getline(log, line);)
            if (line.find(text) != std::string::npos)
              found = line;
          return !found.empty();
        },
        eventTimeout);
      return found;
    }

    // A marker is returned instead of an empty string so that a test can tell an absent key from
    // one with an empty value. A key whose value is not a string also gives the marker.
    static std::string stringProperty(const RTC::ConnectorProfile& profile, const std::string& key)
    {
      for (CORBA::ULong i = 0; i < profile.properties.length(); ++i)
        {
          // The extracted pointer refers to memory owned by the Any; returning it as std::string
          // copies the text before the profile can go away.
          const char* text = nullptr;
          if (key == profile.properties[i].name.in() && (profile.properties[i].value >>= text))
            return text;
        }
      return "<missing>";
    }

    NamingService naming;
    TempDir folder{"preconnect"};
  };

  TEST_F(Preconnection, OneConfigurationConnectsAndActivatesHostsOfTwoProcesses)
  {
    const std::string entry = "TimedLongSender0.out:TimedLongReceiver0.in(buffer.length=4)";
    const std::string conf = writeConf(entry, "TimedLongReceiver0, TimedLongSender0");

    // The receiver starts first: the sender does not exist yet, so its
    // entries fail there, a warning that says the later host makes them,
    // and the receiver's own activation goes on.
    std::unique_ptr<ChildProcess> receiver =
      startHost("timedlong_receiver_host", conf, "TimedLongReceiver0");
    const std::string notYet = "no component \"TimedLongSender0\" in this process or its naming "
                               "services; if \"TimedLongSender0\" starts later, its host ";
    EXPECT_THAT(logLine(*receiver, "Pre-connection \"" + entry + "\" not made: "),
                AllOf(HasSubstr(" WARNING: "),
                      HasSubstr(notYet + "makes the entry when its configuration lists it too")));
    EXPECT_THAT(logLine(*receiver, "Pre-activation of \"TimedLongSender0\" not done: "),
                AllOf(HasSubstr(" WARNING: "),
                      HasSubstr(notYet + "does it when its configuration lists it too")));

    // The sender finds the receiver through the naming service.
    std::unique_ptr<ChildProcess> sender =
      startHost("timedlong_sender_host", conf, "TimedLongSender0");
    EXPECT_TRUE(sender->waitForLine("write: ok", eventTimeout))
      << sender->text(ChildProcess::Stream::Stderr);
    EXPECT_TRUE(receiver->waitForLine("received: ", eventTimeout));

    RTC::ConnectorProfileList_var held = connectionsOf("TimedLongReceiver0");
    ASSERT_EQ(1u, held->length());
    EXPECT_EQ(entry, held[0u].name.in()) << "the connection is named by the entry";
    EXPECT_EQ("push", stringProperty(held[0u], "dataport.dataflow_type"));
    EXPECT_EQ("corba_cdr", stringProperty(held[0u], "dataport.interface_type"));
    EXPECT_EQ("4", stringProperty(held[0u], "dataport.buffer.length"));
    EXPECT_EQ("<missing>", stringProperty(held[0u], "dataport.subscription_type"))
      << "left to the ports' default";
    EXPECT_EQ(0u, sender->countLines("not made", ChildProcess::Stream::Stderr))
      << sender->text(ChildProcess::Stream::Stderr);
  }

  TEST_F(Preconnection, APullConnectionFromTheInPortSideCarriesDataAcrossProcesses)
  {
    const std::string entry = "TimedLongReceiver0.in:TimedLongSender0.out(dataflow_type=pull)";
    const std::string conf = writeConf(entry, "TimedLongSender0, TimedLongReceiver0");
    std::unique_ptr<ChildProcess> sender =
      startHost("timedlong_sender_host", conf, "TimedLongSender0");
    // The sender binds its name before it reads the entry: the receiver
    // starts once the sender has found it missing, so that only the
    // receiver makes the connection.
    EXPECT_THAT(logLine(*sender, "Pre-connection \"" + entry + "\" not made: "),
                HasSubstr(" WARNING: "));
    std::unique_ptr<ChildProcess> receiver =
      startHost("timedlong_receiver_host", conf, "TimedLongReceiver0");
    EXPECT_TRUE(receiver->waitForLine("received: ", eventTimeout))
      << receiver->text(ChildProcess::Stream::Stderr);

    RTC::ConnectorProfileList_var held = connectionsOf("TimedLongReceiver0");
    ASSERT_EQ(1u, held->length());
    EXPECT_EQ("pull", stringProperty(held[0u], "dataport.dataflow_type"));
    EXPECT_NE("<missing>", stringProperty(held[0u], "dataport.corba_cdr.outport_ior"));
  }

  TEST_F(Preconnection, EntriesThatCannotBeMadeAreLoggedAndTheRestGoOn)
  {
    struct Bad
    {
      std::string entry;
      std::string reason;
      const char* level = " ERROR: ";
    };
    const std::vector<Bad> bad = {
      {"Nobody0.out:TimedLongReceiver0.in()",
       "no component \"Nobody0\" in this process or its naming services", " WARNING: "},
      {"TimedLongSender0.nope:TimedLongReceiver0.in()",
       "no port \"TimedLongSender0.nope\" (its ports: TimedLongSender0.out)"},
      {"TimedLongSender0.out", "the ports are not INSTANCE.PORT:INSTANCE.PORT"},
      {"TimedLongSender0:TimedLongReceiver0.in()", "\"TimedLongSender0\" is not INSTANCE.PORT"},
      {"TimedLongSender0.out:TimedLongReceiver0.in(a=1(b=2)", "more than one \"(\""},
      {"TimedLongSender0.out:TimedLongReceiver0.in(buffer.length)",
       "option \"buffer.length\" is not key=value"},
      {"TimedLongSender0.out:TimedLongReceiver0.in(dataflow_type=poll)",
       "connect on TimedLongSender0.out returned BAD_PARAMETER"},
      {"TimedLongSender0.out:TimedLongReceiver0.in(interface_type=shared_memory)",
       "connect on TimedLongSender0.out returned BAD_PARAMETER"},
      {"TimedLongSender0.out:TimedLongReceiver0.in(serializer.cdr.endian=middle)",
       "connect on TimedLongSender0.out returned UNSUPPORTED"},
      {"TimedLongSender0.out:TimedLongReceiver0.in(subscription_type=periodic)",
       "connect on TimedLongSender0.out returned RTC_ERROR"},
    };
    std::string list;
    for (const Bad& b : bad)
      list += b.entry + ",";
    // The last entry is sound: it is made after all the others failed.
    list += "TimedLongSender0.out:TimedLongReceiver0.in";
    std::unique_ptr<ChildProcess> receiver = startHost(
      "timedlong_receiver_host", writeConf("", "TimedLongReceiver0"), "TimedLongReceiver0");
    // With the key's misspelling of some sample files, which is not read.
    const std::string conf = writeConf(list, "Nobody1, TimedLongSender0",
                                       "manager.components.preactivate: TimedLongReceiver0\n");
    std::unique_ptr<ChildProcess> sender =
      startHost("timedlong_sender_host", conf, "TimedLongSender0");

    EXPECT_TRUE(receiver->waitForLine("received: ", eventTimeout))
      << sender->text(ChildProcess::Stream::Stderr);
    for (const Bad& b : bad)
      EXPECT_THAT(logLine(*sender, "Pre-connection \"" + b.entry + "\" not made: " + b.reason),
                  HasSubstr(b.level))
        << b.entry << "\n"
        << sender->text(ChildProcess::Stream::Stderr);
    EXPECT_THAT(
      logLine(*sender, "Pre-activation of \"Nobody1\" not done: no component \"Nobody1\""),
      HasSubstr(" WARNING: "));
    EXPECT_THAT(logOf(*sender), HasSubstr("manager.components.preactivate is not read; the key is "
                                          "manager.components.preactivation"));
    RTC::ConnectorProfileList_var held = connectionsOf("TimedLongReceiver0");
    EXPECT_EQ(1u, held->length()) << "failed entries leave no connection behind";
  }
  // A peer that takes the connection and never answers (a stopped
  // process) costs start-up a bounded wait, not the host.
  TEST_F(Preconnection, APeerThatDoesNotAnswerIsGivenUpAndTheHostServes)
  {
    std::unique_ptr<ChildProcess> receiver =
      startHost("timedlong_receiver_host", writeConf("", ""), "TimedLongReceiver0");
    ASSERT_TRUE(receiver->signal(SIGSTOP));
    std::unique_ptr<ChildProcess> sender =
      startHost("timedlong_sender_host",
                writeConf("TimedLongSender0.out:TimedLongReceiver0.in", "TimedLongSender0"),
                "TimedLongSender0");
    EXPECT_THAT(logLine(*sender, "Pre-connection \"TimedLongSender0.out:TimedLongReceiver0.in\" "
                                 "not made: no component \"TimedLongReceiver0\" in this process "
                                 "or its naming services (1 bound under that name did not answer)"),
                HasSubstr(" WARNING: "))
      << sender->text(ChildProcess::Stream::Stderr);
    EXPECT_TRUE(test_support::eventuallyWhileRunning(
      {sender.get()},
      [&] {
        return logOf(*sender).find("Pre-activation of \"TimedLongSender0\" done") !=
               std::string::npos;
      },
      eventTimeout))
      << "the entries after the failed one are carried out: " << sender->report();
    ASSERT_TRUE(sender->running()) << sender->report();
    RTC::ConnectorProfileList_var held = connectionsOf("TimedLongSender0");
    EXPECT_EQ(0u, held->length());
    receiver->signal(SIGCONT);
  }
} // namespace
