// A service port between two processes: EchoConsumer0's required Echo is
// given EchoProvider0's object when a tool connects their ports, calls on
// it reach the provider, and disconnecting takes it away again.
#include "middleware/port_test_fixture.h"
#include "support/ChildProcess.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/TestHost.h"
#include "support/TestOrb.h"

#include <rtm/idl/RTCStub.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace
{
  // Limits each single wait, for the start of the hosts as for one line of output, not the whole
  // test.
  const std::chrono::seconds eventTimeout{20};

  struct MappingCase
  {
    const char* name;
    // A connector property naming the provider for the consumer, or none.
    const char* requiredKey;
    const char* requiredValue;
  };

  void PrintTo(const MappingCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class ServicePort : public ::testing::TestWithParam<MappingCase>
  {
  protected:
    void SetUp() override
    {
      // Both hosts start before the wait, so they come up side by side. If either fails to
      // register in time, the assertion keeps the test body from running.
      provider = startHost("provider");
      consumer = startHost("consumer");
      ASSERT_TRUE(waitForInstancesBy(
        naming, {{provider.get(), "EchoProvider0"}, {consumer.get(), "EchoConsumer0"}},
        eventTimeout));
    }

    // Both roles run the same binary, which reads ECHO_ROLE to choose its component. The endpoint
    // names no port number, so the ORB picks a free one and the two hosts do not collide.
    std::unique_ptr<ChildProcess> startHost(const std::string& role)
    {
      ChildOptions options;
      options.args = {"-o", "corba.nameservers:" + naming.address(), "-o",
                      "corba.endpoint:127.0.0.1:"};
      options.env["ECHO_ROLE"] = role;
      return std::unique_ptr<ChildProcess>(
        new ChildProcess(binaryPath("echo_service_host"), options));
    }

    // The caller owns the returned reference and should hold it in a _var. It is nil if the object
    // is not an RTObject.
    RTC::RTObject_ptr component(const std::string& instance)
    {
      CORBA::Object_var obj = naming.resolve(defaultComponentName(instance));
      return RTC::RTObject::_narrow(obj);
    }

    static RTC::PortService_ptr onlyPort(RTC::RTObject_ptr rtc)
    {
      RTC::PortServiceList_var ports = rtc->get_ports();
      EXPECT_EQ(1u, ports->length());
      // The list releases its references when it goes out of scope, so the port is duplicated for
      // the caller. Any other count than one gives nil, which the test asserts against.
      return ports->length() == 1 ? RTC::PortService::_duplicate(ports[0])
                                  : RTC::PortService::_nil();
    }

    // A failed assertion leaves only this helper, not the test that called it.
    static void activate(RTC::RTObject_ptr rtc)
    {
      RTC::ExecutionContextList_var contexts = rtc->get_owned_contexts();
      ASSERT_GE(contexts->length(), 1u);
      ASSERT_EQ(RTC::RTC_OK, contexts[0]->activate_component(rtc));
    }

    // Declared before the processes and so destroyed after them: the hosts never outlive the
    // naming service they registered with.
    NamingService naming;
    std::unique_ptr<ChildProcess> provider;
    std::unique_ptr<ChildProcess> consumer;
  };

  TEST_P(ServicePort, TheConsumerCallsTheProviderItIsGivenUntilDisconnected)
  {
    RTC::RTObject_var providerRtc = component("EchoProvider0");
    RTC::RTObject_var consumerRtc = component("EchoConsumer0");
    ASSERT_FALSE(CORBA::is_nil(providerRtc));
    ASSERT_FALSE(CORBA::is_nil(consumerRtc));
    RTC::PortService_var providerPort = onlyPort(providerRtc);
    RTC::PortService_var consumerPort = onlyPort(consumerRtc);
    ASSERT_FALSE(CORBA::is_nil(providerPort));
    ASSERT_FALSE(CORBA::is_nil(consumerPort));

    RTC::PortProfile_var offered = providerPort->get_port_profile();
    ASSERT_EQ(1u, offered->interfaces.length());
    EXPECT_STREQ("echo0", offered->interfaces[0].instance_name);
    EXPECT_STREQ("Echo", offered->interfaces[0].type_name);
    EXPECT_EQ(RTC::PROVIDED, offered->interfaces[0].polarity);

    port_test::StringEntries entries;
    // With no key the list stays empty, and the consumer has to be matched by the interface type
    // "Echo" alone.
    if (GetParam().requiredKey != nullptr)
      entries.push_back({GetParam().requiredKey, GetParam().requiredValue});
    RTC::ConnectorProfile profile = port_test::makeProfile({consumerPort, providerPort}, entries);
    // connect fills in the profile it is given; the properties and the connector_id read below
    // come from there.
    ASSERT_EQ(RTC::RTC_OK, consumerPort->connect(profile));

    bool published = false;
    for (CORBA::ULong i = 0; i < profile.properties.length(); ++i)
      published = published || std::string(profile.properties[i].name) ==
                                 "EchoProvider0.port.echo.provided.Echo.echo0";
    EXPECT_TRUE(published) << "the profile does not carry the provider's descriptor";

    // The consumer calls a provider once and does not repeat a failed call, so the provider is
    // made active first.
    activate(providerRtc);
    activate(consumerRtc);
    // "ping" is logged by the provider as "served ping" and comes back as "echo: ping", which the
    // consumer prints after "reply ".
    EXPECT_TRUE(consumer->waitForLine("event: reply echo: ping", eventTimeout)) << consumer->text();
    EXPECT_TRUE(provider->waitForLine("event: served ping", eventTimeout)) << provider->text();

    // The consumer must still be active here: its next step finds the reference nil and prints
    // "released".
    ASSERT_EQ(RTC::RTC_OK, consumerPort->disconnect(profile.connector_id));
    EXPECT_TRUE(consumer->waitForLine("event: released", eventTimeout)) << consumer->text();
  }

  // The last argument builds the test names from MappingCase::name, so names must be unique and
  // hold only letters, digits and underscores.
  INSTANTIATE_TEST_SUITE_P(
    Mappings, ServicePort,
    ::testing::Values(MappingCase{"the_only_provider_of_its_type", nullptr, nullptr},
                      MappingCase{"the_provider_named_for_the_consumer",
                                  "EchoConsumer0.port.echo.required.Echo.echo1",
                                  "EchoProvider0.port.echo.provided.Echo.echo0"}),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return info.param.name; });
} // namespace
