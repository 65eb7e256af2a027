// Loading and unloading shared modules through a manager that runs inside
// the test process: the example component as Counter.so and an
// execution-context module, found through manager.modules.load_path, with
// absolute paths not allowed.
#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include "in_process_manager.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  using namespace std::chrono_literals;

  // Starts one manager with two load folders and a preload list, then loads, unloads and creates
  // components and checks the return code, the module list and the log. The helpers ask the
  // manager or read the log again on each call, so they show the current state. The manager is
  // shared by all tests, so each one leaves it as it found it: ModuleContext.so loaded and
  // Counter.so not loaded. Components have to be gone before their module can be unloaded, which
  // is why tests delete and wait first.
  const std::string moduleDir = TEST_MODULE_DIR;

  RTC::Manager& manager()
  {
    return RTC::Manager::instance();
  }

  class ModuleEnvironment : public ::testing::Environment
  {
  public:
    void SetUp() override
    {
      m_dir.reset(new TempDir("manager-modules"));
      m_dir->write("NotAModule.so", "this is text, not a shared object\n");
      // Handed to dlopen, a FIFO would block it for ever.
      ASSERT_EQ(0, ::mkfifo(m_dir->file("Fifo.so").c_str(), 0600));
      // A configured profile command is never run by the listing.
      const std::string command =
        m_dir->write("profile_cmd", "#!/bin/sh\necho ran >> " + commandRunMarker() +
                                      "\necho implementation_id: Injected\n");
      ASSERT_EQ(0, ::chmod(command.c_str(), 0700));
      // A module whose file name does not give its init function's name.
      std::ifstream counter(moduleDir + "/Counter.so", std::ios::binary);
      std::ofstream(m_dir->file("Renamed.so"), std::ios::binary) << counter.rdbuf();
      ASSERT_TRUE(component_test::startInProcessManager(
        "manager_modules_test",
        {"-o", "manager.modules.load_path:" + moduleDir + ", " + m_dir->path(), "-o",
         "manager.modules.abs_path_allowed:NO",
         // The listing scans the load path alone.
         "-o", "manager.modules.C++.load_paths:", "-o",
         "manager.modules.C++.profile_cmd:" + command, "-o",
         "manager.modules.preload:Missing.so, ModuleContext.so, Counter.so(NoSuchInit)", "-o",
         "logger.file_name:" + logFile()}));
    }

    void TearDown() override
    {
      manager().shutdown();
      // Only after the shut-down, since the manager's log file lies in this folder.
      m_dir.reset();
    }

    static std::string logFile() { return m_dir->file("manager.log"); }
    static std::string commandRunMarker() { return m_dir->file("profile_cmd.ran"); }

  private:
    // Static so that logFile() can be called from the tests. It is set only between SetUp and
    // TearDown, and logFile() must not be called outside that time.
    static std::unique_ptr<TempDir> m_dir;
  };

  std::unique_ptr<TempDir> ModuleEnvironment::m_dir;

  const auto registered = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

  // Reads the whole file again on each call, so lines written since the last call are seen. A file
  // that cannot be opened gives an empty text.
  std::string logText()
  {
    std::ifstream in(ModuleEnvironment::logFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Whether an ERROR line of the log contains every one of `parts`.
  bool errorLogged(const std::vector<std::string>& parts)
  {
    std::istringstream lines(logText());
    for (std::string line; std::getline(lines, line);)
      {
        if (line.find("ERROR") == std::string::npos)
          continue;
        // The parts may stand in any order but must share one line; parts spread over two ERROR
        // lines do not count.
        bool all = true;
        for (const std::string& part : parts)
          all = all && line.find(part) != std::string::npos;
        if (all)
          return true;
      }
    return false;
  }

  // Paths in the order the manager lists its modules, which lets a test compare the whole list
  // before and after a call.
  std::vector<std::string> loadedPaths()
  {
    std::vector<std::string> paths;
    for (const coil::Properties& module : manager().getLoadedModules())
      paths.push_back(module.getProperty("file_path"));
    return paths;
  }

  // Compares the implementation_id alone, so a factory of any vendor or version counts.
  bool hasFactory(const std::string& type)
  {
    for (const coil::Properties& profile : manager().getFactoryProfiles())
      if (profile.getProperty("implementation_id") == type)
        return true;
    return false;
  }

  // Compares exact strings, so the path has to be spelled as the manager lists it.
  bool isLoaded(const std::string& path)
  {
    const std::vector<std::string> paths = loadedPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }

  // Gives the spelling under which the manager lists a module from the first load folder, which is
  // also the one unload() accepts.
  std::string modulePath(const std::string& file)
  {
    return moduleDir + "/" + file;
  }

  // Deletes the component and waits until the manager has destroyed it.
  void deleteAndWait(RTC::RTObject_impl* comp)
  {
    // Copied before the deletion, because comp may no longer exist while the wait below still
    // needs the name.
    const std::string name = comp->getInstanceName();
    manager().deleteComponent(comp);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(test_support::eventually(
      [&] { return manager().getComponent(name.c_str()) == nullptr; }, 10s, 5ms));
  }

  TEST(ManagerModules, PreloadLoadsTheListedModulesAndLogsTheOthers)
  {
    // Comparing the whole list shows that the good module was loaded and that neither bad entry
    // left anything behind.
    EXPECT_EQ(std::vector<std::string>{modulePath("ModuleContext.so")}, loadedPaths());
    EXPECT_TRUE(errorLogged({"\"Missing.so\"", "not found in manager.modules.load_path"}));
    EXPECT_TRUE(errorLogged({modulePath("Counter.so"), "no init function \"NoSuchInit\""}));
  }

  // One refused load: the arguments, the expected return code and the texts that must appear
  // together on an ERROR line.
  struct BadModuleCase
  {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* label;
    std::string name;
    std::string initFunction;
    RTC::ReturnCode_t code;
    std::vector<std::string> logged; // parts of the ERROR line
  };

  class BadModule : public ::testing::TestWithParam<BadModuleCase>
  {
  };

  // Every refusal leaves the module list as it was and names the file and
  // the reason.
  TEST_P(BadModule, IsRefusedWithItsReason)
  {
    const BadModuleCase& c = GetParam();
    // Taken just before the call, so the comparison holds whatever modules happen to be loaded.
    const std::vector<std::string> before = loadedPaths();
    EXPECT_EQ(c.code, manager().load(c.name.c_str(), c.initFunction.c_str()));
    EXPECT_EQ(before, loadedPaths());
    EXPECT_TRUE(errorLogged(c.logged)) << logText();
  }

  INSTANTIATE_TEST_SUITE_P(
    ManagerModules, BadModule,
    ::testing::Values(
      BadModuleCase{"MissingFile",
                    "Nowhere.so",
                    "",
                    RTC::BAD_PARAMETER,
                    {"\"Nowhere.so\"", "not found in manager.modules.load_path", moduleDir}},
      BadModuleCase{"EmptyName", "", "", RTC::BAD_PARAMETER, {"empty module name"}},
      BadModuleCase{"NoInitFunction",
                    "Counter.so",
                    "NoSuchInit",
                    RTC::RTC_ERROR,
                    {modulePath("Counter.so"), "no init function \"NoSuchInit\""}},
      BadModuleCase{"DerivedInitFunctionMissing",
                    "Renamed.so",
                    "",
                    RTC::RTC_ERROR,
                    {"Renamed.so", "no init function \"RenamedInit\""}},
      BadModuleCase{"NotASharedObject",
                    "NotAModule.so",
                    "",
                    RTC::RTC_ERROR,
                    {"NotAModule.so", "dlopen failed", "NotAModule.so"}},
      BadModuleCase{"InitFunctionOfADependency",
                    "Counter.so",
                    "abort",
                    RTC::BAD_PARAMETER,
                    {modulePath("Counter.so"), "\"abort\" is not a function of the module"}},
      BadModuleCase{"Fifo", "Fifo.so", "", RTC::BAD_PARAMETER, {"Fifo.so", "not a regular file"}},
      BadModuleCase{"AbsolutePathNotAllowed",
                    moduleDir + "/Counter.so",
                    "",
                    RTC::PRECONDITION_NOT_MET,
                    {moduleDir + "/Counter.so", "absolute paths are not allowed"}},
      BadModuleCase{"ParentFolderNotAllowed",
                    "../test-modules/Counter.so",
                    "",
                    RTC::PRECONDITION_NOT_MET,
                    {"\"../test-modules/Counter.so\"", "leads outside the load path"}},
      BadModuleCase{"Url",
                    "http://localhost/Counter.so",
                    "",
                    RTC::PRECONDITION_NOT_MET,
                    {"http://localhost/Counter.so", "URL is not allowed"}}),
    [](const ::testing::TestParamInfo<BadModuleCase>& info) {
      return std::string(info.param.label);
    });

  TEST(ManagerModules, UnloadOfAPathNotLoadedIsRefused)
  {
    // Only the exact path getLoadedModules() gives is known.
    EXPECT_EQ(RTC::BAD_PARAMETER, manager().unload("ModuleContext.so"));
    EXPECT_TRUE(errorLogged({"\"ModuleContext.so\" not unloaded", "no module is loaded"}));
    // The refused call must leave the module in place.
    EXPECT_EQ(std::vector<std::string>{modulePath("ModuleContext.so")}, loadedPaths());
  }

  // The module's init function runs once however often it is loaded; while
  // a component it made lives it stays; once unloaded its factory is gone
  // and a new load maps the file again.
  TEST(ManagerModules, ComponentModuleIsKeptWhileItsComponentLives)
  {
    const std::string path = modulePath("Counter.so");
    ASSERT_EQ(RTC::RTC_OK, manager().load("Counter.so", ""));
    // A repeated load succeeds without adding a second entry, and a single unload further down is
    // enough to remove the module.
    EXPECT_EQ(RTC::RTC_OK, manager().load("Counter.so", ""));
    const std::vector<std::string> listed = loadedPaths();
    EXPECT_EQ(1, std::count(listed.begin(), listed.end(), path)) << "listed once";

    RTC::RTObject_impl* comp = manager().createComponent("Counter");
    ASSERT_NE(nullptr, comp);
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, manager().unload(path.c_str()));
    // The message has to name the component that holds the module, so that a user knows what to
    // delete.
    EXPECT_TRUE(errorLogged({path, "not unloaded", "still live", comp->getInstanceName()}));
    EXPECT_TRUE(isLoaded(path));

    deleteAndWait(comp);
    ASSERT_EQ(RTC::RTC_OK, manager().unload(path.c_str()));
    EXPECT_FALSE(isLoaded(path));
    EXPECT_FALSE(hasFactory("Counter")) << "the factory left with its module";

    ASSERT_EQ(RTC::RTC_OK, manager().load("Counter.so", ""));
    // Creation works only if the second load ran the init function again, since the unload removed
    // the factory.
    RTC::RTObject_impl* again = manager().createComponent("Counter");
    ASSERT_NE(nullptr, again);
    deleteAndWait(again);
    EXPECT_EQ(RTC::RTC_OK, manager().unload(path.c_str()));
  }

  // A component of another module that runs in the module's context type
  // keeps the context module loaded.
  TEST(ManagerModules, ContextModuleIsKeptWhileAComponentRunsInItsContext)
  {
    const std::string contextPath = modulePath("ModuleContext.so");
    ASSERT_EQ(RTC::RTC_OK, manager().load("Counter.so", ""));
    // The component comes from Counter.so but its context from ModuleContext.so, so one object
    // depends on two modules.
    RTC::RTObject_impl* comp =
      manager().createComponent("Counter?exec_cxt.periodic.type=ModuleContext");
    ASSERT_NE(nullptr, comp);
    RTC::ExecutionContextList_var contexts = comp->get_owned_contexts();
    ASSERT_EQ(1u, contexts->length());
    // Puts the component to work in the context, so the unload is tried while the context is in
    // use.
    EXPECT_EQ(RTC::RTC_OK, contexts[0]->activate_component(comp->getObjRef()));

    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, manager().unload(contextPath.c_str()));
    EXPECT_TRUE(errorLogged({contextPath, "still live", comp->getInstanceName()}));

    deleteAndWait(comp);
    // Succeeds only because deleting the component also released the context it owned.
    EXPECT_EQ(RTC::RTC_OK, manager().unload(contextPath.c_str()));
    EXPECT_EQ(nullptr, manager().createContext("ModuleContext"))
      << "the context type left with its module";
    EXPECT_EQ(RTC::RTC_OK, manager().unload(modulePath("Counter.so").c_str()));
    // Restores the preloaded state that the other tests compare against.
    EXPECT_EQ(RTC::RTC_OK, manager().load("ModuleContext.so", ""));
  }

  // Each module file of the folders once, with the profile rtcprof reads
  // from it; files that are no component module are left out.
  TEST(ManagerModules, LoadableModulesAreTheComponentModulesOfTheFolders)
  {
    const std::vector<coil::Properties> loadable = manager().getLoadableModules();
    ASSERT_EQ(1u, loadable.size());
    EXPECT_EQ("Counter", loadable[0].getProperty("implementation_id"));
    EXPECT_EQ("example", loadable[0].getProperty("vendor"));
    EXPECT_EQ("1", loadable[0].getProperty("conf.default.step"));
    EXPECT_EQ("Counter.so", loadable[0].getProperty("module_file_name"));
    EXPECT_EQ(moduleDir + "/Counter.so", loadable[0].getProperty("module_file_path"));
    EXPECT_EQ(1u, manager().getLoadableModules().size()) << "the same on a second call";
    // The layer's rtcprof read the profile, not the configured command.
    EXPECT_NE(0, ::access(ModuleEnvironment::commandRunMarker().c_str(), F_OK));
  }

  // A type no factory makes is found among the loadable modules, whose
  // module is then loaded.
  TEST(ManagerModules, UnknownTypeIsCreatedFromTheLoadableModuleThatMakesIt)
  {
    const std::string path = modulePath("Counter.so");
    // With the module already loaded, its factory would serve the request and the search would not
    // be tested.
    ASSERT_FALSE(isLoaded(path));
    // The version field after the last colon is empty, which leaves the version open.
    RTC::RTObject_impl* comp = manager().createComponent("RTC:example:Example:Counter:");
    ASSERT_NE(nullptr, comp);
    EXPECT_TRUE(isLoaded(path));
    deleteAndWait(comp);
    EXPECT_EQ(RTC::RTC_OK, manager().unload(path.c_str()));
    // The module is unloaded again at this point, so the request goes through the same search and
    // fails on the vendor field alone.
    EXPECT_EQ(nullptr, manager().createComponent("RTC:other:Example:Counter:"))
      << "a vendor no module has";
    // A failed search must not leave the module loaded.
    EXPECT_FALSE(isLoaded(path));
  }
} // namespace
