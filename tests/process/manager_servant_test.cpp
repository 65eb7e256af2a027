// A host's manager as tools reach it: the RTM::Manager servant of a master
// under its naming name and object key, components created, run and
// deleted through it with rtctl, its refusals, slaves registered with the
// master, and the shut-down it is asked for.
#include <rtm/idl/ManagerSkel.h>

#include "process/rtctl_runner.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/NamingService.h"
#include "support/SilentServer.h"
#include "support/TestHost.h"
#include "support/TempDir.h"
#include "support/TestOrb.h"

#include <gtest/gtest.h>

#include <omniORB4/omniORB.h>

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace
{
  using namespace std::chrono_literals;
  using Stream = ChildProcess::Stream;

  // Guards against hangs only.
  const auto startTimeout = 30s;
  const auto shutdownTimeout = 5s;

  std::string hostContext()
  {
    return escapeNameComponent(localHostName()) + ".host_cxt";
  }

  std::string managerName()
  {
    return hostContext() + "/manager.mgr";
  }

  std::string readFile(const std::string& path)
  {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  bool fileExists(const std::string& path)
  {
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0;
  }

  std::string nvValue(const SDOPackage::NVList& list, const std::string& key)
  {
    for (CORBA::ULong i = 0; i < list.length(); ++i)
      {
        const char* value = nullptr;
        if (key == list[i].name.in() && (list[i].value >>= value))
          return value;
      }
    return "<absent>";
  }

  // The socket inodes among the open descriptors of process `pid`.
  std::set<std::string> socketInodes(pid_t pid)
  {
    std::set<std::string> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
      return inodes;
    while (const dirent* entry = ::readdir(dir))
      {
        char target[128] = {};
        const std::string link = folder + "/" + entry->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) <= 0)
          continue;
        const std::string text = target;
        if (text.rfind("socket:[", 0) == 0)
          inodes.insert(text.substr(8, text.size() - 9));
      }
    ::closedir(dir);
    return inodes;
  }

  // The local addresses ("HEXADDRESS:HEXPORT", as /proc/net/tcp{,6} show
  // them) of the TCP sockets that process `pid` listens on.
  std::vector<std::string> listeningAddresses(pid_t pid)
  {
    const std::set<std::string> inodes = socketInodes(pid);
    std::vector<std::string> addresses;
    for (const char* table : {"tcp", "tcp6"})
      {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line))
          {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode;
            const bool listening = state == "0A";
            if (listening && inodes.count(inode) != 0)
              addresses.push_back(local);
          }
      }
    return addresses;
  }

  // 127.0.0.0/8 as IPv4 (bytes in host order, so "..7F") or mapped into
  // IPv6, or ::1.
  bool isLoopback(const std::string& hexAddress)
  {
    const std::string address = hexAddress.substr(0, hexAddress.find(':'));
    if (address.size() == 8)
      return address.substr(6) == "7F";
    return address == "00000000000000000000000001000000" ||
           (address.compare(0, 20, "0000000000000000FFFF") == 0 && address.substr(30) == "7F");
  }

  // The host's log: rtc<pid>.log in its working folder.
  std::string hostLog(const ChildProcess& host)
  {
    return readFile(host.workdir() + "/rtc" + std::to_string(host.pid()) + ".log");
  }

  // Whether a WARNING line of the log holds every one of `parts`.
  bool warned(const ChildProcess& host, const std::vector<std::string>& parts)
  {
    std::istringstream lines(hostLog(host));
    for (std::string line; std::getline(lines, line);)
      {
        bool all = line.find("WARNING") != std::string::npos;
        for (const std::string& part : parts)
          all = all && line.find(part) != std::string::npos;
        if (all)
          return true;
      }
    return false;
  }

  // A test_rtc_host whose manager is a master listening on a port of its
  // own (never the default 2810), its reference file in its working folder.
  struct ManagerHost
  {
    ManagerHost(const NamingService& naming, std::vector<std::string> extraArgs = {})
      : port(freeLoopbackPort())
    {
      TestHostOptions options;
      options.extraArgs = {"-d", "-o", "corba.master_manager:127.0.0.1:" + std::to_string(port),
                           "-o", "manager.refstring_path:manager.ref"};
      options.extraArgs.insert(options.extraArgs.end(), extraArgs.begin(), extraArgs.end());
      host = startTestHost(naming, options);
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

    std::string referenceFile() const { return host->workdir() + "/manager.ref"; }

    int port;
    std::unique_ptr<ChildProcess> host;
  };

  // A master host has started once it has bound its manager and then its
  // component. A shutdown before the component is made fails the host's
  // creation of it, and the host ends with abort().
  ::testing::AssertionResult started(ManagerHost& master, const NamingService& naming)
  {
    for (const std::string& name : {managerName(), defaultComponentName("TestComp0")})
      if (!waitForBindingBy(*master.host, naming, name, startTimeout))
        return ::testing::AssertionFailure() << name << " is not bound: " << master.host->report();
    return ::testing::AssertionSuccess();
  }

  RTM::Manager_ptr resolveManager(const NamingService& naming)
  {
    CORBA::Object_var obj = naming.resolve(managerName());
    if (CORBA::is_nil(obj))
      return RTM::Manager::_nil();
    return RTM::Manager::_narrow(obj);
  }

  // The manager as a client that gives up on a call after `timeout`
  // reaches it: a host that hangs fails the test instead of holding it.
  RTM::Manager_ptr resolveManagerWithin(const NamingService& naming,
                                        std::chrono::milliseconds timeout)
  {
    RTM::Manager_var manager = resolveManager(naming);
    if (!CORBA::is_nil(manager))
      omniORB::setClientCallTimeout(manager, static_cast<CORBA::ULong>(timeout.count()));
    return manager._retn();
  }

  class ManagerServantTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      master.reset(new ManagerHost(naming));
      ASSERT_TRUE(started(*master, naming));
    }

    RtctlRun rtctl(std::vector<std::string> args)
    {
      return runRtctl(args, {{"RTCTL_NAMESERVER", naming.address()}});
    }

    RtctlRun mgr(const std::string& action, const std::vector<std::string>& arguments = {})
    {
      std::vector<std::string> args = {"mgr", action, managerName()};
      args.insert(args.end(), arguments.begin(), arguments.end());
      return rtctl(args);
    }

    NamingService naming;
    std::unique_ptr<ManagerHost> master;
  };

  TEST_F(ManagerServantTest, IsReachedUnderItsNamingNameAndItsObjectKey)
  {
    RTM::Manager_var named = resolveManager(naming);
    ASSERT_FALSE(CORBA::is_nil(named));
    EXPECT_TRUE(named->is_master());

    const std::string url = "corbaloc::" + master->address() + "/manager";
    CORBA::Object_var obj = testOrb()->string_to_object(url.c_str());
    RTM::Manager_var byKey = RTM::Manager::_narrow(obj);
    ASSERT_FALSE(CORBA::is_nil(byKey)) << url;
    EXPECT_TRUE(byKey->is_master());
    RTC::RTCList_var components = byKey->get_components();
    EXPECT_EQ(1u, components->length());

    // The reference file holds a reference to the same manager.
    const std::string ior = readFile(master->referenceFile());
    ASSERT_EQ(0u, ior.rfind("IOR:", 0)) << ior;
    CORBA::Object_var fromFile = testOrb()->string_to_object(ior.substr(0, ior.find('\n')).c_str());
    EXPECT_TRUE(fromFile->_is_equivalent(named));

    // The profile's keys are relative to "manager."; the configuration's
    // are full.
    RTM::ManagerProfile_var profile = named->get_profile();
    EXPECT_EQ("manager", nvValue(profile->properties, "instance_name"));
    EXPECT_EQ("YES", nvValue(profile->properties, "is_master"));
    RTM::NVList_var config = named->get_configuration();
    EXPECT_EQ(naming.address(), nvValue(config.in(), "corba.nameservers"));
    EXPECT_EQ("manager.ref", nvValue(config.in(), "manager.refstring_path"));
  }

  TEST_F(ManagerServantTest, ListsItsComponentsAndFactories)
  {
    const RtctlRun components = mgr("ls");
    ASSERT_EQ(0, components.status) << components.err;
    EXPECT_EQ("TestComp0  TestComp  " + localHostName() + ".host_cxt/TestComp0.rtc\n",
              components.out);

    const RtctlRun factories = mgr("factories");
    ASSERT_EQ(0, factories.status) << factories.err;
    EXPECT_EQ("RTC:test:test:TestComp:1.0.0  test component\n", factories.out);

    const RtctlRun modules = mgr("modules");
    ASSERT_EQ(0, modules.status) << modules.err;
    EXPECT_EQ("", modules.out);
  }

  TEST_F(ManagerServantTest, CreatesAComponentThatRegistersRunsAndIsDeletedThroughIt)
  {
    const RtctlRun created =
      mgr("create", {"RTC:test:test:TestComp:1.0.0?instance_name=made&conf.default.message=hi"});
    ASSERT_EQ(0, created.status) << created.err;
    const std::string name = defaultComponentName("made");
    EXPECT_EQ("made  " + localHostName() + ".host_cxt/made.rtc\n", created.out);
    ASSERT_TRUE(naming.isBound(name));
    EXPECT_TRUE(master->host->waitForLine("event: onInitialize made", startTimeout));

    // It runs: activated in its own context, it executes with the
    // configuration the creation argument gave it.
    const RtctlRun act = rtctl({"act", name});
    ASSERT_EQ(0, act.status) << act.err;
    EXPECT_TRUE(master->host->waitForLine("event: message made hi", startTimeout));

    const RtctlRun listed = mgr("ls");
    EXPECT_NE(std::string::npos, listed.out.find("made  TestComp  ")) << listed.out;

    const RtctlRun deleted = mgr("delete", {"made"});
    ASSERT_EQ(0, deleted.status) << deleted.err;
    EXPECT_EQ("RTC_OK\n", deleted.out);
    // Finalised (its context stopped, onFinalize called) before it is
    // destroyed, and its name gone.
    EXPECT_TRUE(master->host->waitForLine("event: onFinalize made", startTimeout));
    EXPECT_TRUE(master->host->waitForLine("event: destroyed made", startTimeout));
    EXPECT_TRUE(waitForUnbindingBy(*master->host, naming, name, startTimeout))
      << master->host->report();
    const RtctlRun after = mgr("ls");
    EXPECT_EQ(std::string::npos, after.out.find("made")) << after.out;
    // A master stays when components go.
    EXPECT_TRUE(master->host->running());
  }

  // Tools list while components are created and deleted: every listing
  // answers and the manager keeps serving.
  TEST_F(ManagerServantTest, ListingsAnswerWhileComponentsComeAndGo)
  {
    RTM::Manager_var manager = resolveManager(naming);
    ASSERT_FALSE(CORBA::is_nil(manager));
    std::atomic<bool> done{false};
    std::atomic<int> failedListings{0};
    std::thread lister([&] {
      while (!done)
        {
          try
            {
              RTC::ComponentProfileList_var profiles = manager->get_component_profiles();
              RTC::RTCList_var components = manager->get_components();
            }
          catch (const CORBA::SystemException&)
            {
              ++failedListings;
            }
        }
    });
    for (int i = 0; i < 30; ++i)
      {
        const std::string instance = "churn" + std::to_string(i);
        RTC::RTObject_var made =
          manager->create_component(("TestComp?instance_name=" + instance).c_str());
        EXPECT_FALSE(CORBA::is_nil(made)) << instance;
        EXPECT_EQ(RTC::RTC_OK, manager->delete_component(instance.c_str())) << instance;
      }
    done = true;
    lister.join();
    EXPECT_EQ(0, failedListings.load());
    RTC::RTCList_var left = manager->get_components();
    EXPECT_EQ(1u, left->length());
    EXPECT_TRUE(master->host->running());
  }

  struct Refusal
  {
    const char* label;
    std::vector<std::string> args; // after "mgr"; "@" stands for the manager's path
    std::string message;
  };

  void PrintTo(const Refusal& refusal, std::ostream* out)
  {
    *out << refusal.label;
  }

  class ManagerServantRefusal : public ManagerServantTest,
                                public ::testing::WithParamInterface<Refusal>
  {
  };

  // Each refusal exits 1 naming what failed, and the manager goes on
  // serving.
  TEST_P(ManagerServantRefusal, ExitsOneNamingTheFailureAndTheManagerServesOn)
  {
    std::vector<std::string> args = {"mgr"};
    for (const std::string& arg : GetParam().args)
      args.push_back(arg == "@" ? managerName() : arg);
    const RtctlRun refused = rtctl(args);
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find(GetParam().message)) << refused.err;

    const RtctlRun listed = mgr("ls");
    EXPECT_EQ(0, listed.status) << listed.err;
    EXPECT_NE(std::string::npos, listed.out.find("TestComp0")) << listed.out;
  }

  INSTANTIATE_TEST_SUITE_P(
    Cases, ManagerServantRefusal,
    ::testing::Values(
      Refusal{"DeleteOfAnUnknownName", {"delete", "@", "nosuch"}, "returned BAD_PARAMETER"},
      Refusal{"CreateOfAnUnknownType",
              {"create", "@", "NoSuchType"},
              "create_component of 'NoSuchType' on "},
      Refusal{"CreateWithTwoQuestionMarks", {"create", "@", "TestComp?a=b?c=d"}, "created nothing"},
      Refusal{"CreateOnAManagerNobodyRuns",
              {"create", "@", "TestComp?manager=127.0.0.1:1"},
              "created nothing"},
      Refusal{"CreateOnAnAddressWithoutPort",
              {"create", "@", "TestComp&manager=nohost"},
              "created nothing"},
      Refusal{"LoadOfAMissingFile",
              {"load", "@", "missing_module.so"},
              "load_module of 'missing_module.so' on "},
      Refusal{"UnloadOfAModuleNotLoaded",
              {"unload", "@", "missing_module.so"},
              "unload_module of 'missing_module.so' on "},
      Refusal{"AComponentPath", {"ls", defaultComponentName("TestComp0")}, "is not a manager"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

  // Keys that name programs, files, addresses or code are the host's own:
  // set remotely they are refused, named in a warning, and left as they
  // were; other keys are set.
  TEST_F(ManagerServantTest, HostOnlyKeysAreRefusedToRemoteCallers)
  {
    RTM::Manager_var manager = resolveManager(naming);
    ASSERT_FALSE(CORBA::is_nil(manager));
    const struct
    {
      const char* key;
      const char* value;
      RTC::ReturnCode_t code;
    } cases[] = {
      {"manager.modules.C++.profile_cmd", "/bin/sh", RTC::BAD_PARAMETER},
      {"manager.modules.C++.suffixes", "log", RTC::BAD_PARAMETER},
      {"manager.modules.load_path", "/", RTC::BAD_PARAMETER},
      {"manager.modules.abs_path_allowed", "YES", RTC::BAD_PARAMETER},
      {"manager.refstring_path", "/tmp/planted.ref", RTC::BAD_PARAMETER},
      {"Category.X.config_file", "/etc/shadow", RTC::BAD_PARAMETER},
      {"test.TestComp.config_file", "/etc/shadow", RTC::BAD_PARAMETER},
      {"logger.file_name", "/tmp/planted.log", RTC::BAD_PARAMETER},
      {"corba.args", "-ORBtraceLevel 40", RTC::BAD_PARAMETER},
      {"corba\\.nameservers", "192.0.2.1", RTC::BAD_PARAMETER},
      {"exec_cxt.periodic.type", "Planted", RTC::BAD_PARAMETER},
      {"test.TestComp.exec_cxt.periodic.type", "Planted", RTC::BAD_PARAMETER},
      {"naming.formats", "${HOME}/%n.rtc", RTC::BAD_PARAMETER},
      {"manager.naming_formats", "$(PATH).mgr", RTC::BAD_PARAMETER},
      {"manager.shutdown_on_nortcs", "NO", RTC::RTC_OK},
      {"exec_cxt.periodic.rate", "500", RTC::RTC_OK},
      {"test.TestComp.conf.default.message", "set", RTC::RTC_OK},
    };
    for (const auto& c : cases)
      {
        SCOPED_TRACE(c.key);
        RTM::NVList_var before = manager->get_configuration();
        EXPECT_EQ(c.code, manager->set_configuration(c.key, c.value));
        RTM::NVList_var after = manager->get_configuration();
        if (c.code == RTC::RTC_OK)
          {
            EXPECT_EQ(c.value, nvValue(after.in(), c.key));
            continue;
          }
        EXPECT_EQ(nvValue(before.in(), c.key), nvValue(after.in(), c.key));
        EXPECT_TRUE(warned(*master->host, {"\"" + std::string(c.key) + "\"", "refused"}))
          << hostLog(*master->host);
      }
    EXPECT_TRUE(master->host->running());
  }

  // A component configuration file named in create_component's options
  // is refused as set_configuration refuses it; other options are taken.
  TEST_F(ManagerServantTest, CreationOptionsNamingAFileAreRefused)
  {
    RTM::Manager_var manager = resolveManager(naming);
    ASSERT_FALSE(CORBA::is_nil(manager));
    const struct
    {
      const char* argument;
      const char* option; // the refused one; null: created
    } cases[] = {
      {"TestComp?config_file=/etc/passwd", "config_file"},
      {"TestComp?instance_name=x&test.x.config_file=/etc/passwd", "test.x.config_file"},
      {"RTC:test:test:TestComp:1.0.0?conf.config_file=/etc/passwd", "conf.config_file"},
      {"TestComp?naming.formats=${HOME}/%n.rtc", "naming.formats"},
      {"TestComp?instance_name=taken&exec_cxt.periodic.rate=100", nullptr},
    };
    for (const auto& c : cases)
      {
        SCOPED_TRACE(c.argument);
        RTC::RTObject_var made = manager->create_component(c.argument);
        EXPECT_EQ(c.option == nullptr, !CORBA::is_nil(made));
        if (c.option != nullptr)
          {
            EXPECT_TRUE(warned(*master->host, {"refused", "\"" + std::string(c.option) + "\""}))
              << hostLog(*master->host);
          }
      }
    EXPECT_EQ(RTC::RTC_OK, manager->delete_component("taken"));
  }

  // Newlines and terminal escapes a caller puts in a name reach the log
  // escaped: no line of the caller's making, no escape sequence.
  TEST_F(ManagerServantTest, OutsideTextIsLoggedEscaped)
  {
    RTM::Manager_var manager = resolveManager(naming);
    ASSERT_FALSE(CORBA::is_nil(manager));
    RTC::RTObject_var made = manager->create_component("NoSuch\nINJECTED line\x1b[2J");
    EXPECT_TRUE(CORBA::is_nil(made));
    const std::string log = hostLog(*master->host);
    EXPECT_NE(std::string::npos, log.find("NoSuch\\nINJECTED line\\x1b[2J")) << log;
    EXPECT_EQ(std::string::npos, log.find("\nINJECTED")) << log;
    EXPECT_EQ(std::string::npos, log.find('\x1b')) << log;
  }

  TEST_F(ManagerServantTest, ShutdownEndsTheHostAndWithdrawsItsNameAndReferenceFile)
  {
    ASSERT_TRUE(fileExists(master->referenceFile()));
    const RtctlRun shutdown = mgr("shutdown");
    ASSERT_EQ(0, shutdown.status) << shutdown.err;
    EXPECT_EQ("RTC_OK\n", shutdown.out);
    EXPECT_EQ(0, master->host->waitExit(shutdownTimeout)) << master->host->text(Stream::Stderr);
    EXPECT_TRUE(master->host->waitForLine("event: onFinalize TestComp0", 0ms));
    EXPECT_FALSE(naming.isBound(managerName()));
    EXPECT_FALSE(naming.isBound(defaultComponentName("TestComp0")));
    EXPECT_FALSE(fileExists(master->referenceFile()));
  }

#ifdef TEST_MODULE_DIR
  // A module loaded through the servant: its factory is listed and
  // creates a component that runs; the module cannot be unloaded while
  // that component lives, and can once it is deleted, which also takes
  // its factory away until a creation of its type loads it again.
  TEST(ManagerServantModules, LoadCreateDeleteUnload)
  {
    NamingService naming;
    ManagerHost master(naming, {"-o", std::string("manager.modules.load_path:") + TEST_MODULE_DIR,
                                "-o", "manager.modules.C++.load_paths:"});
    ASSERT_TRUE(waitForBindingBy(*master.host, naming, managerName(), startTimeout))
      << master.host->report();
    const auto rtctl = [&](const std::string& action,
                           const std::vector<std::string>& arguments = {}) {
      std::vector<std::string> args = {"mgr", action, managerName()};
      args.insert(args.end(), arguments.begin(), arguments.end());
      return runRtctl(args, {{"RTCTL_NAMESERVER", naming.address()}});
    };
    const std::string modulePath = std::string(TEST_MODULE_DIR) + "/Counter.so";

    // Found in the module folder before it is loaded, with its type.
    const RtctlRun loadable = rtctl("loadable");
    ASSERT_EQ(0, loadable.status) << loadable.err;
    EXPECT_NE(std::string::npos,
              loadable.out.find(modulePath + "  RTC:example:Example:Counter:1.0.0\n"))
      << loadable.out;

    const RtctlRun loaded = rtctl("load", {"Counter.so"});
    ASSERT_EQ(0, loaded.status) << loaded.err;
    EXPECT_EQ(modulePath + "\n", rtctl("modules").out);
    EXPECT_NE(std::string::npos, rtctl("factories").out.find("RTC:example:Example:Counter:1.0.0"));

    const RtctlRun created = rtctl("create", {"Counter"});
    ASSERT_EQ(0, created.status) << created.err;
    const std::string name = defaultComponentName("Counter0");
    ASSERT_TRUE(naming.isBound(name)) << created.out;
    const RtctlRun act = runRtctl({"act", name}, {{"RTCTL_NAMESERVER", naming.address()}});
    EXPECT_EQ(0, act.status) << act.err;

    const RtctlRun refused = rtctl("unload", {modulePath});
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("returned PRECONDITION_NOT_MET")) << refused.err;
    EXPECT_EQ(modulePath + "\n", rtctl("modules").out);

    ASSERT_EQ(0, rtctl("delete", {"Counter0"}).status);
    EXPECT_TRUE(waitForUnbindingBy(*master.host, naming, name, startTimeout))
      << master.host->report();
    const RtctlRun unloaded = rtctl("unload", {modulePath});
    EXPECT_EQ(0, unloaded.status) << unloaded.err;
    EXPECT_EQ("", rtctl("modules").out);
    EXPECT_EQ(std::string::npos, rtctl("factories").out.find("Counter"));
    // A creation of the type loads the module again from the module folder.
    const RtctlRun again = rtctl("create", {"Counter"});
    EXPECT_EQ(0, again.status) << again.err;
    EXPECT_EQ(modulePath + "\n", rtctl("modules").out);

    // The manager still serves and ends cleanly.
    ASSERT_EQ(0, rtctl("shutdown").status);
    EXPECT_EQ(0, master.host->waitExit(shutdownTimeout)) << master.host->text(Stream::Stderr);
  }
#endif

#ifdef TEST_MODULE_DIR
  // A remote load_module names a file of the load path (never an absolute
  // path or one with "..", though this host allows absolute paths in its
  // own lists), of a regular file, whose init function is its own. Each
  // refusal is logged with its reason and the host serves on.
  TEST(ManagerServantModules, RemoteLoadsStayInsideTheLoadPathAndCallOnlyAModulesOwnInit)
  {
    NamingService naming;
    TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.file("Fifo.so").c_str(), 0600));
    ManagerHost master(
      naming, {"-o", std::string("manager.modules.load_path:") + TEST_MODULE_DIR + "," + dir.path(),
               "-o", "manager.modules.abs_path_allowed:YES"});
    ASSERT_TRUE(started(master, naming));
    // Longer than any answer takes; a host that hangs fails here.
    RTM::Manager_var manager = resolveManagerWithin(naming, 20s);
    ASSERT_FALSE(CORBA::is_nil(manager));
    Dl_info libc{};
    ASSERT_NE(0, ::dladdr(reinterpret_cast<void*>(&::abort), &libc));
    const struct
    {
      std::string pathname;
      const char* initfunc;
      std::string reason;
    } cases[] = {
      {libc.dli_fname, "abort", "may not name an absolute path"},
      {std::string(TEST_MODULE_DIR) + "/Counter.so", "", "may not name an absolute path"},
      {"/proc/self/fd/0", "", "may not name an absolute path"},
      {"../test-modules/Counter.so", "", "may not name a path with \"..\""},
      {"Counter.so", "abort", "\"abort\" is not a function of the module"},
      {"Fifo.so", "", "not a regular file"},
    };
    for (const auto& c : cases)
      {
        SCOPED_TRACE(c.pathname + " " + c.initfunc);
        EXPECT_EQ(RTC::BAD_PARAMETER, manager->load_module(c.pathname.c_str(), c.initfunc));
        EXPECT_NE(std::string::npos, hostLog(*master.host).find(c.reason));
        RTM::ModuleProfileList_var loaded = manager->get_loaded_modules();
        EXPECT_EQ(0u, loaded->length());
        RTC::RTCList_var components = manager->get_components();
        EXPECT_EQ(1u, components->length());
      }
    EXPECT_EQ(RTC::RTC_OK, manager->load_module("Counter.so", ""));
    ASSERT_EQ(RTC::RTC_OK, manager->shutdown());
    EXPECT_EQ(0, master.host->waitExit(shutdownTimeout)) << master.host->text(Stream::Stderr);
  }

  std::vector<pid_t> pidsIn(const std::string& file)
  {
    std::vector<pid_t> pids;
    std::istringstream lines(readFile(file));
    for (pid_t pid = 0; lines >> pid;)
      pids.push_back(pid);
    return pids;
  }

  bool isRtcprof(pid_t pid)
  {
    return readFile("/proc/" + std::to_string(pid) + "/cmdline").find("rtcprof") !=
           std::string::npos;
  }

  // The listing of loadable modules meets module files on which rtcprof
  // never ends: it answers within its bound, an ordinary creation goes on
  // meanwhile, a file is read once per version, and no rtcprof outlives
  // the host.
  TEST(ManagerServantModules, TheModuleListingIsBoundedRememberedAndHoldsNoCreationUp)
  {
    NamingService naming;
    TempDir dir;
    const std::string started = dir.file("started");
    const auto copy = [&](const std::string& from, const std::string& name) {
      std::ifstream in(from, std::ios::binary);
      std::ofstream(dir.file(name), std::ios::binary) << in.rdbuf();
    };
    const int hanging = 4;
    for (int i = 0; i < hanging; ++i)
      copy(HANGING_MODULE, "Hanging" + std::to_string(i) + ".so");
    copy(std::string(TEST_MODULE_DIR) + "/Counter.so", "Counter.so");
    TestHostOptions options;
    options.child.env["HANGING_MODULE_LOG"] = started;
    options.extraArgs = {"-d",
                         "-o",
                         "corba.master_manager:127.0.0.1:" + std::to_string(freeLoopbackPort()),
                         "-o",
                         "manager.modules.load_path:" + dir.path(),
                         "-o",
                         "manager.modules.C++.load_paths:" + dir.path()};
    auto host = startTestHost(naming, options);
    ASSERT_TRUE(waitForBindingBy(*host, naming, managerName(), startTimeout)) << host->report();
    // Shorter than rtcprof's time on these files one after another; a
    // listing that is not bounded as a whole fails here.
    RTM::Manager_var manager = resolveManagerWithin(naming, 20s);
    ASSERT_FALSE(CORBA::is_nil(manager));

    // A future of std::async waits for its call however the test ends.
    std::future<bool> unknownCreated = std::async(std::launch::async, [&] {
      RTC::RTObject_var made = manager->create_component("NoSuchType");
      return !CORBA::is_nil(made);
    });
    ASSERT_TRUE(
      test_support::eventuallyFrom({host.get()}, [&] { return !pidsIn(started).empty(); }));
    // The listing runs: an ordinary creation does not wait for it.
    RTC::RTObject_var during = manager->create_component("TestComp?instance_name=during");
    EXPECT_FALSE(CORBA::is_nil(during));
    EXPECT_EQ(std::future_status::timeout, unknownCreated.wait_for(0s));
    EXPECT_FALSE(unknownCreated.get());
    const std::size_t readOnce = pidsIn(started).size();
    EXPECT_EQ(static_cast<std::size_t>(hanging), readOnce);

    // Remembered: the files are not read again, the sound one is listed.
    RTM::ModuleProfileList_var listed = manager->get_loadable_modules();
    ASSERT_EQ(1u, listed->length());
    EXPECT_EQ("Counter", nvValue(listed[0].properties, "implementation_id"));
    EXPECT_EQ(readOnce, pidsIn(started).size());

    // A new file is read; the host ended meanwhile ends its rtcprof.
    copy(HANGING_MODULE, "Later.so");
    std::future<void> later = std::async(std::launch::async, [&] {
      try
        {
          RTM::ModuleProfileList_var modules = manager->get_loadable_modules();
        }
      catch (const CORBA::SystemException&)
        {
          // the host went while it listed
        }
    });
    ASSERT_TRUE(test_support::eventuallyFrom(
      {host.get()}, [&] { return pidsIn(started).size() == readOnce + 1; }));
    ASSERT_TRUE(host->signal(SIGTERM));
    EXPECT_EQ(0, host->waitExit(shutdownTimeout)) << host->text(Stream::Stderr);
    later.wait();
    for (pid_t pid : pidsIn(started))
      {
        EXPECT_TRUE(test_support::eventually([&] { return !isRtcprof(pid); }, 5s))
          << "rtcprof " << pid << " outlived the host";
        if (isRtcprof(pid))
          ::kill(pid, SIGKILL);
      }
  }
#endif

  // A host that is no master registers with the master that answers at
  // corba.master_manager; the master lists the slave's components with its
  // own and forgets a slave that ends or dies.
  TEST_F(ManagerServantTest, ListsTheComponentsOfItsSlavesUntilTheyGo)
  {
    RTM::Manager_var manager = resolveManager(naming);
    ASSERT_FALSE(CORBA::is_nil(manager));
    for (int signum : {SIGTERM, SIGKILL})
      {
        TestHostOptions options;
        options.extraArgs = {"-o", "corba.master_manager:" + master->address(),
                             "-o", "naming.formats:slave_%n.rtc",
                             "-o", "manager.refstring_path:manager.ref"};
        auto slave = startTestHost(naming, options);
        ASSERT_TRUE(waitForBindingBy(*slave, naming, "slave_TestComp0.rtc", startTimeout))
          << slave->report();
        ASSERT_TRUE(test_support::eventuallyFrom(
          {master->host.get(), slave.get()},
          [&] {
            RTM::ManagerList_var slaves = manager->get_slave_managers();
            return slaves->length() == 1;
          },
          startTimeout));
        RTC::ComponentProfileList_var profiles = manager->get_component_profiles();
        ASSERT_EQ(2u, profiles->length());
        EXPECT_STREQ("TestComp0", profiles[1].instance_name);
        EXPECT_EQ("slave_TestComp0.rtc", nvValue(profiles[1].properties, "naming.names"));

        ASSERT_TRUE(slave->signal(signum));
        slave->waitExit(shutdownTimeout);
        // An ended slave leaves the list itself; a killed one is dropped
        // when it fails to answer.
        EXPECT_TRUE(test_support::eventuallyFrom(
          {master->host.get()},
          [&] {
            RTC::RTCList_var components = manager->get_components();
            RTM::ManagerList_var slaves = manager->get_slave_managers();
            return components->length() == 1 && slaves->length() == 0;
          },
          startTimeout))
          << "signal " << signum;
      }
  }

  // Where the listings of fake slaves meet: each call waits until
  // `expected` calls run at once, or until released. A master that asks
  // its slaves one after another never gets the first answer (its call
  // times out).
  class Rendezvous
  {
  public:
    explicit Rendezvous(int expected) : m_expected(expected) {}

    void arrive()
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (++m_running >= m_expected)
        m_met = true;
      m_changed.notify_all();
      m_changed.wait_for(lock, startTimeout, [this] { return m_met; });
      --m_running;
    }

    void release()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_met = true;
      m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_expected;
    int m_running = 0;
    bool m_met = false;
  };

  // A manager served by the test process whose listings meet at a
  // rendezvous and then answer empty lists; the ORB answers _non_existent.
  class FakeSlave : public virtual POA_RTM::Manager,
                    public virtual PortableServer::RefCountServantBase
  {
  public:
    explicit FakeSlave(std::shared_ptr<Rendezvous> rendezvous) : m_rendezvous(std::move(rendezvous))
    {
    }

    RTC::RTCList* get_components() override
    {
      m_rendezvous->arrive();
      return new RTC::RTCList();
    }
    RTC::ComponentProfileList* get_component_profiles() override
    {
      m_rendezvous->arrive();
      return new RTC::ComponentProfileList();
    }

    RTC::ReturnCode_t load_module(const char*, const char*) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t unload_module(const char*) override { return RTC::RTC_OK; }
    RTM::ModuleProfileList* get_loadable_modules() override { return new RTM::ModuleProfileList(); }
    RTM::ModuleProfileList* get_loaded_modules() override { return new RTM::ModuleProfileList(); }
    RTM::ModuleProfileList* get_factory_profiles() override { return new RTM::ModuleProfileList(); }
    RTC::RTObject_ptr create_component(const char*) override { return RTC::RTObject::_nil(); }
    RTC::ReturnCode_t delete_component(const char*) override { return RTC::RTC_OK; }
    RTM::ManagerProfile* get_profile() override { return new RTM::ManagerProfile(); }
    RTM::NVList* get_configuration() override { return new RTM::NVList(); }
    RTC::ReturnCode_t set_configuration(const char*, const char*) override { return RTC::RTC_OK; }
    CORBA::Boolean is_master() override { return false; }
    RTM::ManagerList* get_master_managers() override { return new RTM::ManagerList(); }
    RTC::ReturnCode_t add_master_manager(RTM::Manager_ptr) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t remove_master_manager(RTM::Manager_ptr) override { return RTC::RTC_OK; }
    RTM::ManagerList* get_slave_managers() override { return new RTM::ManagerList(); }
    RTC::ReturnCode_t add_slave_manager(RTM::Manager_ptr) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t remove_slave_manager(RTM::Manager_ptr) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t fork() override { return RTC::RTC_OK; }
    RTC::ReturnCode_t shutdown() override { return RTC::RTC_OK; }
    RTC::ReturnCode_t restart() override { return RTC::RTC_OK; }
    CORBA::Object_ptr get_service(const char*) override { return CORBA::Object::_nil(); }

  private:
    std::shared_ptr<Rendezvous> m_rendezvous;
  };

  // `count` fake slaves activated in the test's POA, released and
  // deactivated at the end.
  class FakeSlaves
  {
  public:
    FakeSlaves(int count, int expectedAtOnce)
      : m_rendezvous(std::make_shared<Rendezvous>(expectedAtOnce))
    {
      for (int i = 0; i < count; ++i)
        {
          FakeSlave* servant = new FakeSlave(m_rendezvous);
          m_ids.push_back(testPOA()->activate_object(servant));
          CORBA::Object_var obj = testPOA()->id_to_reference(m_ids.back());
          m_refs.push_back(RTM::Manager::_narrow(obj));
          servant->_remove_ref();
        }
    }
    ~FakeSlaves()
    {
      m_rendezvous->release();
      for (const PortableServer::ObjectId_var& id : m_ids)
        testPOA()->deactivate_object(id);
    }
    FakeSlaves(const FakeSlaves&) = delete;
    FakeSlaves& operator=(const FakeSlaves&) = delete;

    const std::vector<RTM::Manager_var>& refs() const { return m_refs; }

  private:
    std::shared_ptr<Rendezvous> m_rendezvous;
    std::vector<PortableServer::ObjectId_var> m_ids;
    std::vector<RTM::Manager_var> m_refs;
  };

  // The master asks all its slaves at once: four slaves that each answer
  // only once all four are asked are all answered and all kept.
  TEST_F(ManagerServantTest, AsksItsSlavesAtOnce)
  {
    RTM::Manager_var manager = resolveManager(naming);
    ASSERT_FALSE(CORBA::is_nil(manager));
    // Fewer than the ORB's connections per server: the fakes share one
    // address.
    const int count = 4;
    FakeSlaves slaves(count, count);
    for (const RTM::Manager_var& slave : slaves.refs())
      ASSERT_EQ(RTC::RTC_OK, manager->add_slave_manager(slave));

    RTC::RTCList_var components = manager->get_components();
    EXPECT_EQ(1u, components->length());
    RTC::ComponentProfileList_var profiles = manager->get_component_profiles();
    EXPECT_EQ(1u, profiles->length());
    RTM::ManagerList_var listed = manager->get_slave_managers();
    EXPECT_EQ(static_cast<CORBA::ULong>(count), listed->length());
  }

  // The slave list is bounded, since every listing asks each slave in a
  // thread of its own.
  TEST_F(ManagerServantTest, KeepsAtMostThirtyTwoSlaves)
  {
    RTM::Manager_var manager = resolveManager(naming);
    ASSERT_FALSE(CORBA::is_nil(manager));
    FakeSlaves slaves(33, 1);
    for (std::size_t i = 0; i < 32; ++i)
      ASSERT_EQ(RTC::RTC_OK, manager->add_slave_manager(slaves.refs()[i])) << i;
    EXPECT_EQ(RTC::OUT_OF_RESOURCES, manager->add_slave_manager(slaves.refs()[32]));
    RTM::ManagerList_var listed = manager->get_slave_managers();
    EXPECT_EQ(32u, listed->length());
  }

  // A slave that takes the call but never answers holds the master's
  // listing up for a bounded time only and is dropped; a manager is
  // (re-)added only once it answers.
  TEST_F(ManagerServantTest, TakesOnlySlavesThatAnswer)
  {
    RTM::Manager_var manager = resolveManager(naming);
    ASSERT_FALSE(CORBA::is_nil(manager));
    FakeSlaves hanging(2, 3); // the listings never meet
    for (const RTM::Manager_var& slave : hanging.refs())
      ASSERT_EQ(RTC::RTC_OK, manager->add_slave_manager(slave));
    EXPECT_EQ(RTC::BAD_PARAMETER, manager->add_slave_manager(hanging.refs()[0]));

    RTC::RTCList_var components = manager->get_components();
    EXPECT_EQ(1u, components->length());
    RTM::ManagerList_var slaves = manager->get_slave_managers();
    EXPECT_EQ(0u, slaves->length());
    EXPECT_EQ(RTC::BAD_PARAMETER, manager->remove_slave_manager(hanging.refs()[0]));

    SilentServer silent;
    CORBA::Object_var silentObj =
      testOrb()->string_to_object(("corbaloc::" + silent.address() + "/manager").c_str());
    CORBA::Object_var selfByKey =
      testOrb()->string_to_object(("corbaloc::" + master->address() + "/manager").c_str());
    struct AddCase
    {
      const char* what;
      RTM::Manager_ptr slave;
      RTC::ReturnCode_t expected;
    };
    const AddCase cases[] = {
      {"never answers", RTM::Manager::_unchecked_narrow(silentObj), RTC::PRECONDITION_NOT_MET},
      {"no reference", RTM::Manager::_nil(), RTC::BAD_PARAMETER},
      {"itself", RTM::Manager::_duplicate(manager), RTC::BAD_PARAMETER},
      {"itself by object key", RTM::Manager::_unchecked_narrow(selfByKey), RTC::BAD_PARAMETER},
      {"dropped, answers again", RTM::Manager::_duplicate(hanging.refs()[0]), RTC::RTC_OK},
    };
    for (const AddCase& c : cases)
      {
        RTM::Manager_var slave = c.slave;
        EXPECT_EQ(c.expected, manager->add_slave_manager(slave)) << c.what;
      }
    slaves = manager->get_slave_managers();
    EXPECT_EQ(1u, slaves->length());
  }

  // The reference file is only ever created: a file already there keeps
  // its content, a symbolic link is not written through, and neither is
  // removed when the manager ends.
  TEST(ManagerServantReferenceFile, AnExistingFileOrLinkIsLeftAsItIs)
  {
    NamingService naming;
    TempDir dir;
    const std::string existing = dir.write("existing.ref", "kept\n");
    const std::string target = dir.write("target", "untouched\n");
    const std::string link = dir.file("link.ref");
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    for (const std::string& path : {existing, link})
      {
        ManagerHost master(naming, {"-o", "manager.refstring_path:" + path});
        ASSERT_TRUE(started(master, naming)) << path;
        RTM::Manager_var manager = resolveManager(naming);
        ASSERT_FALSE(CORBA::is_nil(manager));
        ASSERT_EQ(RTC::RTC_OK, manager->shutdown());
        EXPECT_EQ(0, master.host->waitExit(shutdownTimeout)) << master.host->text(Stream::Stderr);
        ASSERT_TRUE(waitForBinding(naming, managerName(), false, startTimeout));
      }
    EXPECT_EQ("kept\n", readFile(existing));
    EXPECT_EQ("untouched\n", readFile(target));
    char linked[256] = {};
    EXPECT_GT(::readlink(link.c_str(), linked, sizeof linked - 1), 0);
  }

  // Without the servant nothing is published: -a on a master, or a host
  // that is no master and finds none.
  TEST(ManagerServantAbsent, NothingIsPublishedWithoutTheServantOrAMaster)
  {
    NamingService naming;
    ManagerHost withoutServant(naming, {"-a"});
    ASSERT_TRUE(waitForBindingBy(*withoutServant.host, naming, defaultComponentName("TestComp0"),
                                 startTimeout))
      << withoutServant.host->report();

    const int slavePort = freeLoopbackPort();
    TestHostOptions options;
    options.extraArgs = {
      "-o", "corba.master_manager:127.0.0.1:" + std::to_string(freeLoopbackPort()),
      "-o", "corba.endpoint:127.0.0.1:" + std::to_string(slavePort),
      "-o", "naming.formats:lone_%n.rtc",
      "-o", "manager.refstring_path:manager.ref"};
    auto lone = startTestHost(naming, options);
    ASSERT_TRUE(waitForBindingBy(*lone, naming, "lone_TestComp0.rtc", startTimeout))
      << lone->report();

    EXPECT_FALSE(naming.isBound(managerName()));
    EXPECT_FALSE(fileExists(withoutServant.referenceFile()));
    EXPECT_FALSE(fileExists(lone->workdir() + "/manager.ref"));
    for (const std::string& address :
         {withoutServant.address(), "127.0.0.1:" + std::to_string(slavePort)})
      {
        CORBA::Object_var obj =
          testOrb()->string_to_object(("corbaloc::" + address + "/manager").c_str());
        bool reached = false;
        try
          {
            reached = !obj->_non_existent();
          }
        catch (const CORBA::SystemException&)
          {
          }
        EXPECT_FALSE(reached) << address;
      }
  }
  // A master listens where its endpoint keys say and nowhere else: its
  // manager's port on the host of corba.master_manager, the ORB's other
  // endpoints on the hosts they name.
  TEST(ManagerServantEndpoints, AMasterListensOnlyOnTheHostsItWasGiven)
  {
    NamingService naming;
    const std::vector<std::vector<std::string>> extraArgs = {
      {"-o", "corba.endpoints:127.0.0.1:"},
      {"-o", "corba.endpoints:localhost:", "-o", "corba.endpoint:localhost:"},
    };
    for (const std::vector<std::string>& args : extraArgs)
      {
        ManagerHost master(naming, args);
        ASSERT_TRUE(started(master, naming));
        const std::vector<std::string> listening = listeningAddresses(master.host->pid());
        EXPECT_FALSE(listening.empty());
        for (const std::string& address : listening)
          EXPECT_TRUE(isLoopback(address)) << address << " with " << args.back();

        const std::string url = "corbaloc::" + master.address() + "/manager";
        CORBA::Object_var obj = testOrb()->string_to_object(url.c_str());
        RTM::Manager_var manager = RTM::Manager::_narrow(obj);
        ASSERT_FALSE(CORBA::is_nil(manager)) << url;
        EXPECT_TRUE(manager->is_master());
        ASSERT_EQ(RTC::RTC_OK, manager->shutdown());
        EXPECT_EQ(0, master.host->waitExit(shutdownTimeout)) << master.host->text(Stream::Stderr);
        ASSERT_TRUE(waitForBinding(naming, managerName(), false, startTimeout));
      }
  }
} // namespace
