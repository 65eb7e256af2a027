// A component host seen from outside: naming registration, shut-down by
// signal and by the exit of its last component, naming services that come
// and go or never answer.
#include <rtm/idl/RTCStub.h>

#include "support/FreePort.h"
#include "support/NamingService.h"
#include "support/SilentServer.h"
#include "support/TestHost.h"
#include "support/TestOrb.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
  using namespace std::chrono_literals;
  using Stream = ChildProcess::Stream;

  // Guards against hangs only; a healthy host needs a fraction of these.
  const auto startTimeout = 30s;
  // A host that misses the signal or the component's exit would only end
  // through the automatic shut-down check, ten seconds later.
  const auto shutdownTimeout = 5s;

  // The host name is escaped because it becomes part of a naming path, where some characters are
  // separators.
  std::string hostContext()
  {
    return escapeNameComponent(localHostName()) + ".host_cxt";
  }

  // The log is found by process id in the host's working folder. A file that cannot be opened
  // gives an empty string, so searches in it fail instead of throwing.
  std::string logText(const ChildProcess& host)
  {
    std::ifstream in(host.workdir() + "/rtc" + std::to_string(host.pid()) + ".log");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // The caller owns the returned reference and should hold it in a _var. The result is nil if the
  // object is not an RTObject.
  RTC::RTObject_ptr resolveComponent(const NamingService& naming, const std::string& name)
  {
    CORBA::Object_var obj = naming.resolve(name);
    return RTC::RTObject::_narrow(obj);
  }

  // Gives an empty string both for a missing key and for a value that is not a string. The
  // extracted pointer still belongs to the Any inside the profile, so the text is copied out on
  // return.
  std::string profileProperty(const RTC::ComponentProfile& profile, const char* key)
  {
    for (CORBA::ULong i = 0; i < profile.properties.length(); ++i)
      {
        const char* value = nullptr;
        if (std::string(profile.properties[i].name.in()) == key &&
            (profile.properties[i].value >>= value))
          return value;
      }
    return "";
  }

  TEST(ManagerHost, RegistersItsComponentUnderTheHostContext)
  {
    NamingService naming;
    auto host = startTestHost(naming);
    const std::string name = defaultComponentName("TestComp0");
    ASSERT_TRUE(waitForBindingBy(*host, naming, name, startTimeout)) << host->report();

    CORBA::Object_var obj = naming.resolve(name);
    EXPECT_TRUE(obj->_is_a("IDL:omg.org/RTC/RTObject:1.0"));
    RTC::RTObject_var rtc = RTC::RTObject::_narrow(obj);
    ASSERT_FALSE(CORBA::is_nil(rtc));
    RTC::ComponentProfile_var profile = rtc->get_component_profile();
    EXPECT_STREQ("TestComp0", profile->instance_name);
    EXPECT_STREQ("TestComp", profile->type_name);
    EXPECT_EQ(localHostName() + ".host_cxt/TestComp0.rtc",
              profileProperty(profile.in(), "naming.names"));
    EXPECT_TRUE(host->waitForLine("event: onInitialize TestComp0", startTimeout));

    std::string log = logText(*host);
    EXPECT_NE(std::string::npos, log.find("Manager starting.")) << log;
    EXPECT_NE(std::string::npos,
              log.find("NameServer connection succeeded: corba/" + naming.address()))
      << log;
  }

  TEST(ManagerHost, TwoHostsShareOneNamingService)
  {
    NamingService naming;
    TestHostOptions options;
    options.extraArgs = {"-o", "naming.formats:%h.host_cxt/%n-%p.rtc"};
    auto first = startTestHost(naming, options);
    auto second = startTestHost(naming, options);
    const std::string firstName =
      hostContext() + "/TestComp0-" + std::to_string(first->pid()) + ".rtc";
    const std::string secondName =
      hostContext() + "/TestComp0-" + std::to_string(second->pid()) + ".rtc";
    ASSERT_TRUE(waitForBindingBy(*first, naming, firstName, startTimeout)) << first->report();
    ASSERT_TRUE(waitForBindingBy(*second, naming, secondName, startTimeout)) << second->report();

    first->signal(SIGINT);
    EXPECT_EQ(0, first->waitExit(shutdownTimeout));
    EXPECT_FALSE(naming.isBound(firstName));
    EXPECT_TRUE(naming.isBound(secondName));
  }

  class ManagerHostSignal : public ::testing::TestWithParam<int>
  {
  };

  TEST_P(ManagerHostSignal, EndsTheHostCleanly)
  {
    NamingService naming;
    TestHostOptions options;
    options.components = 2;
    auto host = startTestHost(naming, options);
    for (const char* instance : {"TestComp0", "TestComp1"})
      ASSERT_TRUE(waitForBindingBy(*host, naming, defaultComponentName(instance), startTimeout))
        << host->report();

    ASSERT_TRUE(host->signal(GetParam()));
    EXPECT_EQ(0, host->waitExit(shutdownTimeout)) << host->text(Stream::Stderr);
    for (const char* instance : {"TestComp0", "TestComp1"})
      {
        EXPECT_EQ(1u, host->countLines(std::string("event: onFinalize ") + instance))
          << host->text();
        EXPECT_EQ(1u, host->countLines(std::string("event: destroyed ") + instance))
          << host->text();
        EXPECT_FALSE(naming.isBound(defaultComponentName(instance)));
      }
    // Only the component names go; the host context stays.
    EXPECT_TRUE(naming.isBound(hostContext()));
    EXPECT_NE(std::string::npos, logText(*host).find("Manager shut down."));
  }

  INSTANTIATE_TEST_SUITE_P(Signals, ManagerHostSignal, ::testing::Values(SIGINT, SIGTERM),
                           [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                           });

  TEST(ManagerHost, ExitOfTheLastComponentEndsTheProcess)
  {
    NamingService naming;
    auto host = startTestHost(naming);
    const std::string name = defaultComponentName("TestComp0");
    ASSERT_TRUE(waitForBindingBy(*host, naming, name, startTimeout)) << host->report();

    RTC::RTObject_var rtc = resolveComponent(naming, name);
    EXPECT_EQ(RTC::RTC_OK, rtc->exit());
    EXPECT_EQ(0, host->waitExit(shutdownTimeout)) << host->text(Stream::Stderr);
    EXPECT_EQ(1u, host->countLines("event: destroyed TestComp0")) << host->text();
    EXPECT_FALSE(naming.isBound(name));
  }

  TEST(ManagerHost, WithoutShutdownOnNoComponentsTheHostOutlivesItsComponent)
  {
    NamingService naming;
    TestHostOptions options;
    options.components = 2;
    options.extraArgs = {"-o", "manager.shutdown_on_nortcs:NO"};
    auto host = startTestHost(naming, options);
    const std::string first = defaultComponentName("TestComp0");
    const std::string second = defaultComponentName("TestComp1");
    ASSERT_TRUE(waitForBindingBy(*host, naming, second, startTimeout)) << host->report();

    RTC::RTObject_var rtc = resolveComponent(naming, first);
    EXPECT_EQ(RTC::RTC_OK, rtc->exit());
    // Deleted soon after its exit, not only at shut-down.
    EXPECT_TRUE(host->waitForLine("event: destroyed TestComp0", shutdownTimeout)) << host->text();
    EXPECT_TRUE(waitForUnbindingBy(*host, naming, first, shutdownTimeout)) << host->report();
    EXPECT_TRUE(naming.isBound(second));
    EXPECT_TRUE(host->running());

    host->signal(SIGINT);
    EXPECT_EQ(0, host->waitExit(shutdownTimeout));
    EXPECT_EQ(1u, host->countLines("event: destroyed TestComp0"));
    EXPECT_EQ(1u, host->countLines("event: destroyed TestComp1"));
  }

  // With no component there is no last exit to trigger the end, so only the automatic check can
  // stop this host. It is set to 0.2 seconds to keep the test short.
  TEST(ManagerHost, HostWithoutComponentsShutsItselfDown)
  {
    NamingService naming;
    TestHostOptions options;
    options.components = 0;
    options.extraArgs = {"-o", "manager.auto_shutdown_duration:0.2"};
    auto host = startTestHost(naming, options);
    // Uses the longer limit because this wait covers start-up as well as shut-down.
    EXPECT_EQ(0, host->waitExit(startTimeout)) << host->text(Stream::Stderr);
  }

  TEST(ManagerHost, NamingServiceThatComesLaterOrRestartsGetsTheNames)
  {
    const int port = freeLoopbackPort();
    TestHostOptions options;
    options.extraArgs = {"-o", "naming.update.interval:0.2"};
    auto host = startTestHost("127.0.0.1:" + std::to_string(port), options);
    ASSERT_TRUE(host->waitForLine("event: onInitialize TestComp0", startTimeout))
      << host->text(Stream::Stderr);
    const std::string name = defaultComponentName("TestComp0");
    {
      NamingService late(port);
      EXPECT_TRUE(waitForBindingBy(*host, late, name, startTimeout)) << host->report();
    }
    NamingService restarted(port);
    EXPECT_TRUE(waitForBindingBy(*host, restarted, name, startTimeout)) << host->report();
    EXPECT_NE(
      std::string::npos,
      logText(*host).find("NameServer connection failed: corba/127.0.0.1:" + std::to_string(port)));

    host->signal(SIGINT);
    EXPECT_EQ(0, host->waitExit(shutdownTimeout));
    EXPECT_FALSE(restarted.isBound(name));
  }
  TEST(ManagerHost, ANamingServiceThatNeverAnswersIsNamedAndRegisteredWithLater)
  {
    SilentServer silent;
    TestHostOptions options;
    options.extraArgs = {"-o", "naming.update.interval:0.2"};
    auto host = startTestHost(silent.address(), options);
    // Start-up goes on after the bounded wait for the naming service.
    ASSERT_TRUE(host->waitForLine("event: onInitialize TestComp0", startTimeout))
      << host->text(Stream::Stderr);
    const std::string log = logText(*host);
    const std::string warning =
      "WARNING: manager: NameServer connection failed: corba/" + silent.address() + ": ";
    const std::size_t at = log.find(warning);
    ASSERT_NE(std::string::npos, at) << log;
    const std::string reason =
      log.substr(at + warning.size(), log.find(';', at) - at - warning.size());
    EXPECT_TRUE(reason == "TIMEOUT" || reason == "TRANSIENT") << reason;

    // Once a naming service answers there, the names reach it.
    const int port = silent.port();
    silent.close();
    NamingService answering(port);
    const std::string name = defaultComponentName("TestComp0");
    EXPECT_TRUE(waitForBindingBy(*host, answering, name, startTimeout)) << host->report();

    host->signal(SIGINT);
    EXPECT_EQ(0, host->waitExit(shutdownTimeout));
  }
} // namespace
