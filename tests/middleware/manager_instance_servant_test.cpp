// A manager built by Manager::instance(), without init(), publishes no
// servant even when its configuration asks for a master: only a program's
// own start-up (init with its command line) does.
#include <rtm/Manager.h>

#include "support/FreePort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
  // Points the configuration at a free loopback port and a reference file, starts the manager
  // through instance(), activateManager() and runManager(true), and then looks for both traces of
  // a published servant: the file and an object answering at the corbaloc address. Neither may be
  // there.
  TEST(ManagerInstance, BuiltWithoutInitPublishesNoServant)
  {
    TempDir dir;
    const int port = freeLoopbackPort();
    const std::string conf = dir.write("rtc.conf", "manager.is_master: YES\n"
                                                   "corba.master_manager: 127.0.0.1:" +
                                                     std::to_string(port) +
                                                     "\n"
                                                     "corba.endpoint: 127.0.0.1:\n"
                                                     "naming.enable: NO\n"
                                                     "logger.enable: NO\n"
                                                     "manager.refstring_path: " +
                                                     dir.file("manager.ref") + "\n");
    ::setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
    // The environment variable has to be set before this call, because the first instance() builds
    // the manager from it.
    RTC::Manager& manager = RTC::Manager::instance();
    ASSERT_TRUE(manager.activateManager());
    manager.runManager(true);

    EXPECT_FALSE(std::ifstream(dir.file("manager.ref")).good());
    const std::string url = "corbaloc::127.0.0.1:" + std::to_string(port) + "/manager";
    CORBA::Object_var obj = manager.getORB()->string_to_object(url.c_str());
    bool reached = false;
    try
      {
        // Converting the URL does not prove that anything listens; this call does contact the
        // object. A system exception leaves reached false, which is the expected outcome.
        reached = !obj->_non_existent();
      }
    catch (const CORBA::SystemException&)
      {
      }
    EXPECT_FALSE(reached) << url;
    manager.shutdown();
  }
} // namespace
