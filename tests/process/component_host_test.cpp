// A component in its own host process, driven the way tools drive it:
// profile and contexts, activation, configuration, error and reset, exit;
// and a component that joined a context in another process, when either
// process dies.
#include <rtm/idl/OpenRTMStub.h>
#include <rtm/idl/RTCStub.h>
#include <rtm/idl/SDOPackageStub.h>

#include "support/NamingService.h"
#include "support/TestHost.h"
#include "support/TestOrb.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

namespace
{
  using namespace std::chrono_literals;

  // Guards against hangs only.
  const auto timeout = 30s;

  // Gives "" for a key that is missing or whose value is not a string. The extracted pointer still
  // belongs to the Any in the profile, so returning a std::string makes the copy the caller can
  // keep.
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

  using test_support::eventuallyFrom;

  // For "owner" the host gets "-o naming.formats:owner.host_cxt/%n.rtc", which with %n as the
  // instance name binds owner.host_cxt/TestComp0.rtc, the name Host looks up. An empty context
  // leaves the default options.
  TestHostOptions underContext(const std::string& context)
  {
    TestHostOptions options;
    if (!context.empty())
      options.extraArgs = {"-o", "naming.formats:" + context + ".host_cxt/%n.rtc"};
    return options;
  }

  // One host with one TestComp0, found through the naming service: under
  // the default name, or under "<context>.host_cxt/TestComp0.rtc" (so that
  // two hosts do not replace each other's binding).
  struct Host
  {
    // Returns with a component that can be called, or throws with the reason; a throw also
    // destroys the process member, which is already constructed by then.
    explicit Host(const NamingService& naming, const std::string& context = "")
      : process(startTestHost(naming, underContext(context)))
    {
      const std::string name =
        context.empty() ? defaultComponentName("TestComp0") : context + ".host_cxt/TestComp0.rtc";
      // The process starts asynchronously, so the name can be resolved only after its binding has
      // appeared.
      if (!waitForBindingBy(*process, naming, name, timeout))
        throw std::runtime_error("TestComp0 was not registered: " + process->report());
      CORBA::Object_var obj = naming.resolve(name);
      rtc = RTC::RTObject::_narrow(obj);
      RTC::ExecutionContextList_var owned = rtc->get_owned_contexts();
      // ec is taken from index 0, which is meaningful only if there is exactly one owned context.
      if (owned->length() != 1)
        throw std::runtime_error("TestComp0 does not own one context");
      ec = RTC::ExecutionContextService::_narrow(owned[0]);
    }

    // Waits for a line in the host's output, so a test can follow a callback that runs in the
    // other process.
    bool saw(const std::string& line) { return process->waitForLine(line, timeout); }

    // Declared first and so destroyed last, after the references to objects living in that process
    // are released.
    std::unique_ptr<ChildProcess> process;
    RTC::RTObject_var rtc;
    RTC::ExecutionContextService_var ec;
  };

  // Builds a set with a single entry. The string members take ownership of what they are given,
  // hence string_dup, while the Any copies its text.
  SDOPackage::ConfigurationSet defaultSet(const char* key, const char* value)
  {
    SDOPackage::ConfigurationSet set;
    set.id = CORBA::string_dup("default");
    set.description = CORBA::string_dup("");
    set.configuration_data.length(1);
    set.configuration_data[0].name = CORBA::string_dup(key);
    set.configuration_data[0].value <<= value;
    return set;
  }

  // Stores the value in the set "default" and then activates that set. A failed ASSERT leaves just
  // this helper; the calling test goes on with the failure recorded.
  void configure(RTC::RTObject_ptr rtc, const char* key, const char* value)
  {
    SDOPackage::Configuration_var config = rtc->get_configuration();
    ASSERT_TRUE(config->set_configuration_set_values(defaultSet(key, value)));
    ASSERT_TRUE(config->activate_configuration_set("default"));
  }

  TEST(ComponentHost, ToolSeesProfileAndTheOwnedPeriodicContext)
  {
    NamingService naming;
    Host host(naming);

    RTC::ComponentProfile_var profile = host.rtc->get_component_profile();
    EXPECT_STREQ("TestComp0", profile->instance_name);
    EXPECT_STREQ("TestComp", profile->type_name);
    EXPECT_STREQ("test component", profile->description);
    EXPECT_STREQ("1.0.0", profile->version);
    EXPECT_STREQ("test", profile->vendor);
    EXPECT_STREQ("test", profile->category);
    EXPECT_EQ("hello", profileProperty(profile.in(), "conf.default.message"));
    EXPECT_EQ("PERIODIC", profileProperty(profile.in(), "activity_type"));
    EXPECT_EQ("PeriodicExecutionContext", profileProperty(profile.in(), "exec_cxt.periodic.type"));
    RTC::PortServiceList_var ports = host.rtc->get_ports();
    EXPECT_EQ(0u, ports->length());

    // Asks the remote object itself by repository id: the periodic context must offer the
    // external-trigger interface as well.
    EXPECT_TRUE(
      host.ec->_is_a("IDL:openrtm.aist.go.jp/OpenRTM/ExtTrigExecutionContextService:1.0"));
    RTC::ExecutionContextProfile_var ecProfile = host.ec->get_profile();
    EXPECT_EQ(RTC::PERIODIC, ecProfile->kind);
    EXPECT_DOUBLE_EQ(1000.0, ecProfile->rate);
    // Two references to one object need not be the same pointer, so they are compared with
    // _is_equivalent.
    EXPECT_TRUE(ecProfile->owner->_is_equivalent(host.rtc));
    // The owner is not counted among the participants, just as its own context is missing from
    // get_participating_contexts() below.
    EXPECT_EQ(0u, ecProfile->participants.length());
    EXPECT_TRUE(host.ec->is_running());
    EXPECT_EQ(RTC::PERIODIC, host.ec->get_kind());
    // Owned contexts are numbered from 0; a joined context gets 1000 in a later test.
    EXPECT_EQ(0, host.rtc->get_context_handle(host.ec));
    EXPECT_TRUE(host.rtc->is_alive(host.ec));
    EXPECT_EQ(RTC::INACTIVE_STATE, host.ec->get_component_state(host.rtc));
    RTC::ExecutionContextList_var joined = host.rtc->get_participating_contexts();
    EXPECT_EQ(0u, joined->length());
  }

  // The steps build on each other: the error needs an active component, and the reset needs one in
  // the error state.
  TEST(ComponentHost, ActivateConfigureFailResetAndExit)
  {
    NamingService naming;
    Host host(naming);

    ASSERT_EQ(RTC::RTC_OK, host.ec->activate_component(host.rtc));
    EXPECT_TRUE(host.saw("event: onActivated TestComp0"));
    EXPECT_TRUE(host.saw("event: onExecute TestComp0"));
    EXPECT_TRUE(host.saw("event: message TestComp0 hello"));

    configure(host.rtc, "message", "changed");
    EXPECT_TRUE(host.saw("event: message TestComp0 changed"))
      << "the active component sees the new value after its next execution";

    // Makes the next execution fail, which takes the component from active to the error state.
    configure(host.rtc, "fail_execute", "1");
    EXPECT_TRUE(host.saw("event: onError TestComp0"));
    EXPECT_EQ(RTC::ERROR_STATE, host.ec->get_component_state(host.rtc));

    configure(host.rtc, "fail_execute", "0");
    EXPECT_TRUE(host.saw("event: fail_execute TestComp0 0"))
      << "a value set in the error state reaches the component through on_error";
    ASSERT_EQ(RTC::RTC_OK, host.ec->reset_component(host.rtc));
    EXPECT_TRUE(host.saw("event: onReset TestComp0"));
    // The onReset line can appear before the context has finished the change of state, so the
    // state is polled.
    EXPECT_TRUE(eventuallyFrom({host.process.get()}, [&] {
      return host.ec->get_component_state(host.rtc) == RTC::INACTIVE_STATE;
    }));

    ASSERT_EQ(RTC::RTC_OK, host.rtc->exit());
    EXPECT_TRUE(host.saw("event: onFinalize TestComp0"));
    EXPECT_TRUE(host.saw("event: destroyed TestComp0"));
    // An empty result becomes -1 and so cannot pass for status 0.
    EXPECT_EQ(0, host.process->waitExit(timeout).value_or(-1))
      << "the host ends once its only component is gone";
  }

  // TestComp0 of the second host joins the first host's context and is
  // active there. When the second host dies, the context drops it and
  // keeps serving its owner.
  TEST(ComponentHost, ContextDropsAParticipantWhoseProcessDied)
  {
    // Declared before the hosts, so it is destroyed after them.
    NamingService naming;
    Host owner(naming, "owner");
    Host participant(naming, "participant");
    ASSERT_EQ(RTC::RTC_OK, owner.ec->add_component(participant.rtc));
    // Handles of joined contexts start at 1000, apart from those of owned ones.
    EXPECT_EQ(1000, participant.rtc->get_context_handle(owner.ec));
    ASSERT_EQ(RTC::RTC_OK, owner.ec->activate_component(participant.rtc));
    EXPECT_TRUE(participant.saw("event: onActivated TestComp0"));

    // SIGKILL leaves the component no chance to leave the context, so the owner has to notice the
    // loss itself.
    participant.process->signal(SIGKILL);
    participant.process->waitExit(timeout);
    // Names the owner's process alone: the wait gives up when a listed process ends, and the
    // participant already has.
    EXPECT_TRUE(eventuallyFrom({owner.process.get()}, [&] {
      RTC::ExecutionContextProfile_var profile = owner.ec->get_profile();
      return profile->participants.length() == 0;
    }));
    // Shows that the context still runs its owner after the loss.
    ASSERT_EQ(RTC::RTC_OK, owner.ec->activate_component(owner.rtc));
    EXPECT_TRUE(owner.saw("event: onActivated TestComp0"));
    ASSERT_EQ(RTC::RTC_OK, owner.rtc->exit());
    EXPECT_EQ(0, owner.process->waitExit(timeout).value_or(-1));
  }

  // The owner of the context the component joined dies; the component can
  // still exit, and its host ends.
  TEST(ComponentHost, ParticipantExitsAfterTheContextOwnerDied)
  {
    NamingService naming;
    Host owner(naming, "owner");
    Host participant(naming, "participant");
    ASSERT_EQ(RTC::RTC_OK, owner.ec->add_component(participant.rtc));
    // Activates the component in its own context, not in the one it joined, so it is still being
    // executed when the owner dies.
    ASSERT_EQ(RTC::RTC_OK, participant.ec->activate_component(participant.rtc));
    EXPECT_TRUE(participant.saw("event: onActivated TestComp0"));

    owner.process->signal(SIGKILL);
    owner.process->waitExit(timeout);
    // The joined context can no longer answer, and exit() must still succeed and let the host end
    // with status 0.
    ASSERT_EQ(RTC::RTC_OK, participant.rtc->exit());
    EXPECT_TRUE(participant.saw("event: onFinalize TestComp0"));
    EXPECT_EQ(0, participant.process->waitExit(timeout).value_or(-1));
  }
} // namespace
