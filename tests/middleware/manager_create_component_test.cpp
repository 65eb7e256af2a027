// Creating, numbering, configuring and deleting components through a
// manager that runs inside the test process.
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include "in_process_manager.h"
#include "support/NamingService.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
  // Instance names of destroyed Probes.
  std::mutex destroyedMutex;
  // A multiset, because an instance name can come back: Counted1 is created, deleted and created
  // again, and both destructions have to count when TearDown compares the size with constructed.
  std::multiset<std::string> destroyed;
  // Raised in the Probe constructor and compared with the number of recorded destructions once the
  // manager has shut down.
  std::atomic<int> constructed{0};

  // Takes the lock because the manager may destroy a component on another thread. A name stays
  // recorded once it is in the set, so the answer says nothing about a later component that reuses
  // the name.
  bool wasDestroyed(const std::string& instance)
  {
    std::lock_guard<std::mutex> guard(destroyedMutex);
    return destroyed.count(instance) != 0;
  }

  // Component that counts its construction and records its destruction by instance name. The other
  // test components derive from it, so they are covered by the same balance check in TearDown.
  class Probe : public RTC::DataFlowComponentBase
  {
  public:
    // The count goes up only after the base constructor has succeeded, which is exactly when
    // ~Probe is bound to run later.
    explicit Probe(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) { ++constructed; }
    ~Probe() override
    {
      std::lock_guard<std::mutex> guard(destroyedMutex);
      // The base class is still intact in this destructor body, so the instance name can still be
      // read.
      destroyed.insert(getInstanceName());
    }
  };

  class ThrowingProbe : public Probe
  {
  public:
    explicit ThrowingProbe(RTC::Manager* manager) : Probe(manager)
    {
      // The Probe part is complete by now, so unwinding runs ~Probe and the two counts stay equal
      // although no ThrowingProbe ever existed.
      throw std::runtime_error("refused");
    }
  };

  // Constructs normally and fails only at initialisation, so the manager holds a complete object
  // that it has to dispose of.
  class FailingInitProbe : public Probe
  {
  public:
    using Probe::Probe;

  protected:
    RTC::ReturnCode_t onInitialize() override { return RTC::RTC_ERROR; }
  };

  // Builds a registration profile in which implementation_id and type_name are both the given
  // type.
  coil::Properties profileFor(const std::string& type,
                              const std::map<std::string, std::string>& extra = {})
  {
    coil::Properties profile;
    profile.setProperty("implementation_id", type);
    profile.setProperty("type_name", type);
    profile.setProperty("description", "probe");
    profile.setProperty("version", "1.0.0");
    profile.setProperty("vendor", "test");
    profile.setProperty("category", "test");
    profile.setProperty("activity_type", "PERIODIC");
    profile.setProperty("kind", "DataFlowComponent");
    profile.setProperty("max_instance", "1");
    profile.setProperty("language", "C++");
    profile.setProperty("lang_type", "compile");
    // Applied last, so an extra entry replaces a default: {"version", "2.0.0"} overrides the 1.0.0
    // set above.
    for (const auto& kv : extra)
      profile.setProperty(kv.first, kv.second);
    return profile;
  }

  // Registers T under the given type name and returns the manager's verdict, false when the type
  // is already registered.
  template <class T>
  bool registerType(const std::string& type, const std::map<std::string, std::string>& extra = {})
  {
    coil::Properties profile = profileFor(type, extra);
    return RTC::Manager::instance().registerFactory(profile, RTC::Create<T>, RTC::Delete<T>);
  }

  RTC::Manager& manager()
  {
    return RTC::Manager::instance();
  }

  // One manager per test process, configured through a file with
  // per-type and per-instance sub-trees for the "Layered" type.
  class ManagerEnvironment : public ::testing::Environment
  {
  public:
    // The value left in a key names the last layer that wrote it. l3 is set by the type's file
    // alone, l4 also by the type's tree, l5 by the instance's file as well, and l6 by the
    // instance's tree on top of those.
    void SetUp() override
    {
      m_dir.reset(new TempDir("manager-create"));
      m_typeFile = m_dir->write("layered-type.conf",
                                "l3: type-file\nl4: type-file\nl5: type-file\nl6: type-file\n");
      m_instanceFile =
        m_dir->write("layered-instance.conf", "l5: instance-file\nl6: instance-file\n");
      std::string conf = m_dir->write("rtc.conf", "exec_cxt.periodic.rate: 200\n"
                                                  "test.Layered.config_file: " +
                                                    m_typeFile +
                                                    "\n"
                                                    "test.Layered.l4: type-tree\n"
                                                    "test.Layered.l5: type-tree\n"
                                                    "test.Layered.l6: type-tree\n"
                                                    "test.Layered0.config_file: " +
                                                    m_instanceFile +
                                                    "\n"
                                                    "test.Layered0.l6: instance-tree\n");
      // The log goes into the temporary folder too, so that folder has to outlive the manager.
      ASSERT_TRUE(component_test::startInProcessManager(
        "manager_create_component_test",
        {"-f", conf, "-o", "logger.file_name:" + m_dir->file("manager.log")}));
    }

    void TearDown() override
    {
      // Comes before the guard is taken: ~Probe locks the same mutex, so holding it here would
      // block the destructions that the shut-down waits for.
      manager().shutdown();
      // Every component is destroyed by the end of the shut-down, those that
      // failed to initialise included.
      std::lock_guard<std::mutex> guard(destroyedMutex);
      EXPECT_EQ(constructed.load(), static_cast<int>(destroyed.size()));
      m_dir.reset();
    }

    static std::string typeFile() { return m_typeFile; }
    static std::string instanceFile() { return m_instanceFile; }

  private:
    std::unique_ptr<TempDir> m_dir;
    // The paths are static so that tests can read them without a pointer to the environment
    // object, which googletest owns.
    static std::string m_typeFile;
    static std::string m_instanceFile;
  };

  std::string ManagerEnvironment::m_typeFile;
  std::string ManagerEnvironment::m_instanceFile;

  // The variable exists only to run the call during static initialisation, before the tests start.
  const auto registered = ::testing::AddGlobalTestEnvironment(new ManagerEnvironment);

  TEST(ManagerCreateComponent, PropertiesAreLayeredFromProfileToInstanceSettings)
  {
    std::map<std::string, std::string> extra;
    // l0 appears in no later layer and so must keep the profile's value, while the others are
    // overwritten by the creation arguments or by a configuration layer above them.
    for (const char* key : {"l0", "l2", "l3", "l4", "l5", "l6"})
      extra[key] = "profile";
    // Differs from the 200 in rtc.conf, so the result shows which of the two wins.
    extra["exec_cxt.periodic.rate"] = "100";
    ASSERT_TRUE(registerType<Probe>("Layered", extra));

    RTC::RTObject_impl* comp =
      manager().createComponent("Layered?l2=arg&l3=arg&l4=arg&l5=arg&l6=arg");
    ASSERT_NE(nullptr, comp);
    // The number matters here: the instance settings in rtc.conf are written for Layered0.
    EXPECT_STREQ("Layered0", comp->getInstanceName());
    const coil::Properties& props = comp->getProperties();
    const std::map<std::string, std::string> expected = {
      {"l0", "profile"},
      {"l2", "arg"},
      {"l3", "type-file"},
      {"l4", "type-tree"},
      {"l5", "instance-file"},
      {"l6", "instance-tree"},
      // Inherited from the manager over the profile.
      {"exec_cxt.periodic.rate", "200"},
      {"config_file", ManagerEnvironment::typeFile() + ", " + ManagerEnvironment::instanceFile()},
      {"naming.formats", "%h.host_cxt/%n.rtc"},
      {"naming.names", localHostName() + ".host_cxt/Layered0.rtc"},
    };
    for (const auto& kv : expected)
      EXPECT_EQ(kv.second, props.getProperty(kv.first)) << "key " << kv.first;

    // The owned context runs at the configured rate.
    RTC::ExecutionContextList_var contexts = comp->get_owned_contexts();
    ASSERT_EQ(1u, contexts->length());
    // Checks that the rate reached the running context and not just the property set.
    EXPECT_DOUBLE_EQ(200.0, contexts[0]->get_rate());

    // Creation arguments win over inherited keys; the next instance sees
    // only the type layers.
    RTC::RTObject_impl* second = manager().createComponent(
      "Layered?exec_cxt.periodic.rate=300&naming.formats=%n.a, %n.b,%n.a");
    ASSERT_NE(nullptr, second);
    // The argument's 300 beats the manager's 200, which in turn beat the profile's 100 for the
    // first instance.
    EXPECT_EQ("300", second->getProperties().getProperty("exec_cxt.periodic.rate"));
    EXPECT_EQ("type-tree", second->getProperties().getProperty("l6"));
    // There is no test.Layered1 tree, so only the type's file is listed.
    EXPECT_EQ(ManagerEnvironment::typeFile(), second->getProperties().getProperty("config_file"));
    // The repeated %n.a is dropped and the separator becomes a comma and a space. With %n standing
    // for Layered1, two names remain.
    EXPECT_EQ("%n.a, %n.b", second->getProperties().getProperty("naming.formats"));
    EXPECT_EQ((std::vector<std::string>{"Layered1.a", "Layered1.b"}), second->getNamingNames());
  }

  TEST(ManagerCreateComponent, InstanceNumbersAreTheLowestFree)
  {
    ASSERT_TRUE(registerType<Probe>("Counted"));
    std::vector<RTC::RTObject_impl*> comps;
    for (int i = 0; i < 3; ++i)
      comps.push_back(manager().createComponent("Counted"));
    for (int i = 0; i < 3; ++i)
      {
        ASSERT_NE(nullptr, comps[i]);
        EXPECT_EQ("Counted" + std::to_string(i), comps[i]->getInstanceName());
      }

    manager().deleteComponent("Counted1");
    // Checked without waiting, since deleteComponent() has to have destroyed the component when it
    // returns. It must also come before the name is used again below.
    EXPECT_TRUE(wasDestroyed("Counted1"));
    EXPECT_EQ(nullptr, manager().getComponent("Counted1"));

    // With 0 and 2 still alive, the gap at 1 is filled first, and the next component then gets 3.
    RTC::RTObject_impl* again = manager().createComponent("Counted");
    ASSERT_NE(nullptr, again);
    EXPECT_STREQ("Counted1", again->getInstanceName());
    EXPECT_EQ(again, manager().getComponent("Counted1"));
    RTC::RTObject_impl* next = manager().createComponent("Counted");
    ASSERT_NE(nullptr, next);
    EXPECT_STREQ("Counted3", next->getInstanceName());
  }

  TEST(ManagerCreateComponent, BadArgumentsAndUnknownTypesGiveNull)
  {
    ASSERT_TRUE(registerType<Probe>("Strict"));
    // In order: a second question mark, an identifier with one field too few, a prefix other than
    // RTC, an unregistered type, a wrong vendor, a wrong version and an empty string.
    const char* refused[] = {
      "Strict?a=1?b=2",
      "RTC:test:Strict:1.0.0",
      "XYZ:test:test:Strict:1.0.0",
      "NoSuchType",
      "RTC:othervendor::Strict:",
      "RTC:test:test:Strict:9.9",
      "",
    };
    for (const char* args : refused)
      EXPECT_EQ(nullptr, manager().createComponent(args)) << "\"" << args << "\"";
    // The complete identifier with matching fields works, so the refusals above come from the
    // arguments and not from the registration.
    EXPECT_NE(nullptr, manager().createComponent("RTC:test:test:Strict:1.0.0"));
  }

  TEST(ManagerCreateComponent, ThrowingConstructorGivesNull)
  {
    ASSERT_TRUE(registerType<ThrowingProbe>("Throwing"));
    EXPECT_EQ(nullptr, manager().createComponent("Throwing"));
  }

  TEST(ManagerCreateComponent, FailingInitialisationGivesNull)
  {
    ASSERT_TRUE(registerType<FailingInitProbe>("FailingInit"));
    EXPECT_EQ(nullptr, manager().createComponent("FailingInit"));
    // FailingInit0 is the name a first instance would have had; a component that failed to
    // initialise must not be findable under it.
    EXPECT_EQ(nullptr, manager().getComponent("FailingInit0"));
  }

  TEST(ManagerFactories, SecondRegistrationOfATypeIsRefused)
  {
    EXPECT_TRUE(registerType<Probe>("Twice"));
    EXPECT_FALSE(registerType<Probe>("Twice"));
    // Another version of the type is another type.
    EXPECT_TRUE(registerType<Probe>("Twice", {{"version", "2.0.0"}}));

    // Only registration is tested, so neither function is expected to run. The cast gives the
    // lambda a pointer return type instead of nullptr_t.
    RTC::ECNewFunc anyNew = [] { return static_cast<RTC::ExecutionContextBase*>(nullptr); };
    RTC::ECDeleteFunc anyDelete = [](RTC::ExecutionContextBase*) {};
    // This name is already taken in a started manager, so the refusal also covers contexts the
    // test did not register itself.
    EXPECT_FALSE(manager().registerECFactory("PeriodicExecutionContext", anyNew, anyDelete));
    EXPECT_TRUE(manager().registerECFactory("NullContext", anyNew, anyDelete));
    EXPECT_FALSE(manager().registerECFactory("NullContext", anyNew, anyDelete));
    EXPECT_EQ(nullptr, manager().createContext("NoSuchContext?rate=10"));
  }

  TEST(ManagerCreateComponent, ExitedComponentIsDeletedByTheManager)
  {
    ASSERT_TRUE(registerType<Probe>("Exiting"));
    RTC::RTObject_impl* comp = manager().createComponent("Exiting");
    ASSERT_NE(nullptr, comp);
    // The duplicate gives the _var a reference of its own to release. After exit() the manager may
    // delete the component at any moment, so comp is not touched again.
    RTC::RTObject_var ref = RTC::RTObject::_duplicate(comp->getObjRef());
    EXPECT_EQ(RTC::RTC_OK, ref->exit());

    // The deletion happens some time after exit() returns, so the test polls every 10 ms for up to
    // 10 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!wasDestroyed("Exiting0") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(wasDestroyed("Exiting0"));
    EXPECT_EQ(nullptr, manager().getComponent("Exiting0"));
  }
} // namespace
