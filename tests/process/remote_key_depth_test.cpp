// Property keys sent by a remote caller are refused beyond 64 levels at
// every way in: the manager's create_component options and
// set_configuration, and a component's SDO configuration sets. The host
// goes on serving, and a key at the bound is taken.
#include <rtm/idl/ManagerStub.h>
#include <rtm/idl/RTCStub.h>
#include <rtm/idl/SDOPackageStub.h>

#include "support/FreePort.h"
#include "support/NamingService.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{
  const std::chrono::seconds startTimeout{30};

  // "p.p. ... .p" of the given number of levels.
  std::string keyOfLevels(std::size_t levels)
  {
    // The first level needs no dot, so the loop starts at 1: 64 levels give 64 letters and 63
    // dots, 127 characters in all. A count of 0 would still give "p".
    std::string key = "p";
    for (std::size_t i = 1; i < levels; ++i)
      key += ".p";
    return key;
  }

  struct LevelCase
  {
    // Number of dot-separated parts in the key, the top one included.
    std::size_t levels;
    bool taken;
  };

  // The bound itself, the first count past it, and a key of 119999 characters, which would strain
  // any code that walks the levels by recursion.
  const LevelCase levelCases[] = {{64, true}, {65, false}, {60000, false}};

  class RemoteKeyDepth : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // A fatal failure in here keeps the test body from running, so the tests may use manager and
      // component without checking that they were found.
      TestHostOptions options;
      options.extraArgs = {"-d", "-o",
                           "corba.master_manager:127.0.0.1:" + std::to_string(freeLoopbackPort())};
      host = startTestHost(naming, options);
      const std::string managerName =
        escapeNameComponent(localHostName()) + ".host_cxt/manager.mgr";
      // The two names are waited for separately, because the manager being bound does not show
      // that the component is bound too.
      ASSERT_TRUE(waitForBindingBy(*host, naming, managerName, startTimeout)) << host->report();
      ASSERT_TRUE(waitForBindingBy(*host, naming, defaultComponentName("TestComp0"), startTimeout))
        << host->report();
      // _narrow returns a reference of its own, so obj can be reused for the component without
      // invalidating manager.
      CORBA::Object_var obj = naming.resolve(managerName);
      manager = RTM::Manager::_narrow(obj);
      obj = naming.resolve(defaultComponentName("TestComp0"));
      component = RTC::RTObject::_narrow(obj);
    }

    // The host still answers through both objects.
    void expectServing()
    {
      // A fatal failure here leaves only this helper; the calling test goes on with its next case.
      ASSERT_TRUE(host->running());
      RTM::NVList_var config = manager->get_configuration();
      EXPECT_GT(config->length(), 0u);
      RTC::ComponentProfile_var profile = component->get_component_profile();
      EXPECT_STREQ("TestComp0", profile->instance_name);
    }

    // Members are destroyed in reverse order: the object references first, then the host, and the
    // naming service last, after the process that registered with it.
    NamingService naming;
    std::unique_ptr<ChildProcess> host;
    RTM::Manager_var manager;
    RTC::RTObject_var component;
  };

  TEST_F(RemoteKeyDepth, ManagerConfigurationAndCreationOptions)
  {
    // Numbers the instances and grows only on success: 64 levels makes made0, and both refused
    // cases then ask for made1.
    int created = 0;
    for (const LevelCase& c : levelCases)
      {
        const std::string key = keyOfLevels(c.levels);
        EXPECT_EQ(c.taken ? RTC::RTC_OK : RTC::BAD_PARAMETER,
                  manager->set_configuration(key.c_str(), "1"))
          << c.levels << " levels";
        const std::string instance = "made" + std::to_string(created);
        // The long key travels as one more option behind the instance name, as in
        // "TestComp?instance_name=made0&p.p=1". A refusal comes back as a nil reference, not as an
        // exception.
        RTC::RTObject_var made = manager->create_component(
          ("TestComp?instance_name=" + instance + "&" + key + "=1").c_str());
        EXPECT_EQ(c.taken, !CORBA::is_nil(made)) << c.levels << " levels";
        if (!CORBA::is_nil(made))
          ++created;
        expectServing();
      }
  }

  TEST_F(RemoteKeyDepth, ComponentConfigurationSets)
  {
    SDOPackage::Configuration_var configuration = component->get_configuration();
    for (const LevelCase& c : levelCases)
      {
        const std::string key = keyOfLevels(c.levels);
        SDOPackage::ConfigurationSet set;
        set.id = ("set" + std::to_string(c.levels)).c_str();
        set.description = "";
        set.configuration_data.length(1);
        set.configuration_data[0].name = key.c_str();
        set.configuration_data[0].value <<= "1";
        if (c.taken)
          {
            // Adding comes first, since the second call changes the values of a set that has to
            // exist already.
            EXPECT_TRUE(configuration->add_configuration_set(set));
            EXPECT_TRUE(configuration->set_configuration_set_values(set));
          }
        else
          {
            EXPECT_THROW(configuration->add_configuration_set(set), SDOPackage::InvalidParameter)
              << c.levels << " levels";
            // Aimed at the existing default set, so that the refusal is due to the key and not to
            // the unknown id "set65".
            set.id = "default";
            EXPECT_THROW(configuration->set_configuration_set_values(set),
                         SDOPackage::InvalidParameter)
              << c.levels << " levels";
            // With the data emptied, the id is the only thing left that can be too deep.
            set.id = key.c_str();
            set.configuration_data.length(0);
            EXPECT_THROW(configuration->add_configuration_set(set), SDOPackage::InvalidParameter)
              << "an id of " << c.levels << " levels";
          }
        // The sets must still be readable after a refusal, which shows that the rejected one left
        // the configuration usable.
        SDOPackage::ConfigurationSetList_var sets = configuration->get_configuration_sets();
        EXPECT_GT(sets->length(), 0u);
        expectServing();
      }
  }
} // namespace
