// Unloading a component module while other threads create and delete its
// components: an unload either is refused while one of them lives (or is
// being created or destroyed) or removes the module with its factory, and
// no thread ever runs the module's code after it is gone. A creation that
// comes after the unload finds the type among the loadable modules and
// loads the module again: the factory then exists only together with its
// module in the loaded list.
#include "in_process_manager.h"

#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
  const std::string moduleDir = TEST_MODULE_DIR;
  const std::string modulePath = moduleDir + "/Counter.so";

  RTC::Manager& manager()
  {
    return RTC::Manager::instance();
  }

  bool counterFactoryRegistered()
  {
    for (const coil::Properties& profile : manager().getFactoryProfiles())
      if (profile.getProperty("implementation_id") == "Counter")
        return true;
    return false;
  }

  bool counterModuleLoaded()
  {
    for (const coil::Properties& module : manager().getLoadedModules())
      if (module.getProperty("file_path") == modulePath)
        return true;
    return false;
  }

  class UnloadEnvironment : public ::testing::Environment
  {
  public:
    void SetUp() override
    {
      // The layer's own rtcprof, next to the test program, lists the
      // modules: a creation after an unload finds the module to load again.
      ASSERT_TRUE(component_test::startInProcessManager(
        "manager_module_unload_concurrency_test",
        {"-o", "manager.modules.load_path:" + moduleDir, "-o", "logger.enable:NO"}));
    }

    void TearDown() override { manager().shutdown(); }
  };

  const auto registered = ::testing::AddGlobalTestEnvironment(new UnloadEnvironment);

  TEST(ManagerModuleUnload, RacesWithCreationAndDeletionAreSafe)
  {
    const int rounds = 20;
    const int creatorsPerRound = 2;
    const int componentsPerCreator = 10;
    int unloadedWhileBusy = 0;
    int loadedAgainOnDemand = 0;
    for (int round = 0; round < rounds; ++round)
      {
        ASSERT_EQ(RTC::RTC_OK, manager().load("Counter.so", ""));
        std::atomic<int> running{creatorsPerRound};
        std::vector<std::thread> creators;
        for (int c = 0; c < creatorsPerRound; ++c)
          creators.emplace_back([&] {
            for (int i = 0; i < componentsPerCreator; ++i)
              {
                RTC::RTObject_impl* comp = manager().createComponent("Counter");
                if (comp == nullptr)
                  break; // the module has gone and could not be loaded again
                manager().deleteComponent(comp);
              }
            --running;
          });
        bool unloaded = false;
        while (!unloaded && running > 0)
          {
            const RTC::ReturnCode_t code = manager().unload(modulePath.c_str());
            ASSERT_TRUE(code == RTC::RTC_OK || code == RTC::PRECONDITION_NOT_MET) << code;
            unloaded = code == RTC::RTC_OK;
            std::this_thread::yield();
          }
        for (std::thread& creator : creators)
          creator.join();
        if (unloaded)
          {
            ++unloadedWhileBusy;
            // Either the factory went with the module, or a later creation
            // loaded the module again and the factory is that module's.
            const bool factoryBack = counterFactoryRegistered();
            EXPECT_EQ(factoryBack, counterModuleLoaded()) << "round " << round;
            if (!factoryBack)
              continue;
            ++loadedAgainOnDemand;
          }
        // Every component is gone once its deletion has returned.
        EXPECT_EQ(RTC::RTC_OK, manager().unload(modulePath.c_str())) << "round " << round;
      }
    RecordProperty("unloaded_while_creating", unloadedWhileBusy);
    RecordProperty("loaded_again_on_demand", loadedAgainOnDemand);
  }
} // namespace
