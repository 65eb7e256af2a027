// Unloading a component module while other threads create and delete its
// components: an unload either is refused while one of them lives (or is
// being created or destroyed) or removes the module with its factory, and
// no thread ever runs the module's code after it is gone.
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

  class UnloadEnvironment : public ::testing::Environment
  {
  public:
    void SetUp() override
    {
      ASSERT_TRUE(component_test::startInProcessManager(
        "manager_module_unload_concurrency_test",
        {"-o", "manager.modules.load_path:" + moduleDir, "-o", "logger.enable:NO",
         // The listing finds no module, so a creation never loads the
         // unloaded module again.
         "-o", "manager.modules.C++.suffixes:none"}));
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
                  break; // the module has gone (and is not found to load again)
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
            for (const coil::Properties& profile : manager().getFactoryProfiles())
              EXPECT_NE("Counter", profile.getProperty("implementation_id")) << "round " << round;
            continue;
          }
        // Every component is gone once its deletion has returned.
        EXPECT_EQ(RTC::RTC_OK, manager().unload(modulePath.c_str())) << "round " << round;
      }
    RecordProperty("unloaded_while_creating", unloadedWhileBusy);
  }
} // namespace
