// Components created by an in-process manager: the owned context made by
// initialize(), exit and deletion, and shutting down a component that joined
// another component's context, in either order with that context's owner.
#include "component_fixtures.h"

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
  using namespace std::chrono_literals;
  using component_test::eventually;

  // Runs a real manager inside the test program, has it create ManagedProbe components through a
  // registered factory, and follows them from initialization to deletion. One manager serves all
  // the tests: it is started before the first and shut down after the last. The destroyed counter
  // is shared by all probes and is never reset, so a test notes its value before calling exit()
  // and waits for it to grow by the number of components it shut down. Contexts run on their own
  // threads, so progress is awaited with eventually().
  std::atomic<int> destroyed{0};

  class ManagedProbe : public RTC::DataFlowComponentBase
  {
  public:
    explicit ManagedProbe(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
    ~ManagedProbe() override { ++destroyed; }

    // These are atomic because callbacks run on a context's thread while the test reads them. They
    // disappear with the component, so deletion itself is counted in the variable outside the
    // class.
    std::atomic<int> initialized{0};
    std::atomic<int> finalized{0};
    std::atomic<int> executed{0};

  protected:
    RTC::ReturnCode_t onInitialize() override
    {
      ++initialized;
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t onFinalize() override
    {
      ++finalized;
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t onExecute(RTC::UniqueId) override
    {
      ++executed;
      return RTC::RTC_OK;
    }
  };

  class InProcessManager : public ::testing::Environment
  {
  public:
    void SetUp() override
    {
      // The two shutdown options keep the manager running when a test has deleted the last
      // component. Without them, later tests could find no working manager. The rate of 200 is the
      // one expected of owned contexts below.
      const char* argv[] = {"component_shutdown_test",
                            "-a",
                            "-o",
                            "naming.enable:NO",
                            "-o",
                            "logger.enable:NO",
                            "-o",
                            "manager.shutdown_on_nortcs:NO",
                            "-o",
                            "manager.shutdown_auto:NO",
                            "-o",
                            "corba.endpoints:127.0.0.1:",
                            "-o",
                            "exec_cxt.periodic.rate:200",
                            nullptr};
      // Leaves out the closing null pointer, as argc does by convention: the array has 15
      // elements, so argc is 14.
      int argc = sizeof(argv) / sizeof(argv[0]) - 1;
      manager = RTC::Manager::init(argc, const_cast<char**>(argv));
      ASSERT_TRUE(manager->activateManager());
      // With true, the call returns and the manager goes on serving requests on another thread.
      // Otherwise SetUp would block here.
      manager->runManager(true);
      const char* profile[] = {
        "implementation_id", "Probe", "type_name", "Probe", "description", "probe",
        "version",           "1.0.0", "vendor",    "test",  "category",    "test",
        "language",          "C++",   "",          ""};
      coil::Properties prop(profile);
      // createProbe() asks for a component by the name Probe, so this registration has to come
      // before the first test.
      ASSERT_TRUE(
        manager->registerFactory(prop, RTC::Create<ManagedProbe>, RTC::Delete<ManagedProbe>));
    }

    void TearDown() override { manager->shutdown(); }

    static RTC::Manager* manager;
  };

  RTC::Manager* InProcessManager::manager = nullptr;

  // Initializing a variable at namespace scope registers the environment before main() runs the
  // tests. GoogleTest takes ownership of it, so it must not be deleted here.
  const auto* const environment = ::testing::AddGlobalTestEnvironment(new InProcessManager);

  // Gives null if creation fails or yields another type, so callers check the pointer before use.
  // The component is deleted through the manager after exit(), not by the caller.
  ManagedProbe* createProbe()
  {
    return dynamic_cast<ManagedProbe*>(InProcessManager::manager->createComponent("Probe"));
  }

  // Returns a new reference that the caller has to release, normally by storing it in a _var. The
  // narrowed reference remains valid after the list is freed. A component that owns no context
  // gives nil.
  RTC::ExecutionContextService_ptr ownedContext(RTC::RTObject_ptr comp)
  {
    RTC::ExecutionContextList_var owned = comp->get_owned_contexts();
    if (owned->length() == 0)
      return RTC::ExecutionContextService::_nil();
    return RTC::ExecutionContextService::_narrow(owned[0]);
  }

  TEST(ComponentInitialization, CreatesStartsAndBindsTheOwnedContext)
  {
    ManagedProbe* comp = createProbe();
    ASSERT_NE(nullptr, comp);
    RTC::RTObject_var ref = RTC::RTObject::_duplicate(comp->getObjRef());
    EXPECT_EQ(1, comp->initialized);

    RTC::ExecutionContextService_var ec = ownedContext(ref);
    ASSERT_FALSE(CORBA::is_nil(ec));
    RTC::ExecutionContextProfile_var profile = ec->get_profile();
    EXPECT_EQ(RTC::PERIODIC, profile->kind);
    EXPECT_DOUBLE_EQ(200.0, profile->rate);
    EXPECT_TRUE(profile->owner->_is_equivalent(ref));
    EXPECT_TRUE(ec->is_running());
    EXPECT_EQ(0, ref->get_context_handle(ec));
    EXPECT_TRUE(ref->is_alive(ec));
    // Initialization adds the component to its running context but does not activate it. A test
    // that needs onExecute has to call activate_component first.
    EXPECT_EQ(RTC::INACTIVE_STATE, ec->get_component_state(ref));

    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ref->initialize()) << "initialized already";
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ref->finalize()) << "only exit finalizes";
    // The refused second initialize() must not have created another context.
    RTC::ExecutionContextList_var owned = ref->get_owned_contexts();
    EXPECT_EQ(1u, owned->length());

    // Deletion may follow after exit() has returned, so the counter is awaited and not read once.
    const int before = destroyed;
    EXPECT_EQ(RTC::RTC_OK, ref->exit());
    EXPECT_TRUE(eventually([&] { return destroyed == before + 1; }));
  }

  TEST(ComponentExit, FinalizesDeactivatesAndIsDeletedByTheManager)
  {
    ManagedProbe* comp = createProbe();
    ASSERT_NE(nullptr, comp);
    RTC::RTObject_var ref = RTC::RTObject::_duplicate(comp->getObjRef());
    RTC::ExecutionContextService_var ec = ownedContext(ref);
    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(ref));
    // Waiting for a first run makes sure that exit() meets a component that is really executing.
    ASSERT_TRUE(eventually([&] { return comp->executed > 0; }));
    const int before = destroyed;

    ASSERT_EQ(RTC::RTC_OK, ref->exit());
    EXPECT_EQ(1, comp->finalized);
    EXPECT_TRUE(ref->_non_existent()) << "the servant left the POA";
    EXPECT_TRUE(ec->_non_existent()) << "its own context is gone";
    EXPECT_TRUE(eventually([&] { return destroyed == before + 1; }));
  }

  // Component B joins A's context (and is active in both contexts); then
  // both exit, in either order. Every object must stay usable until its
  // last use and none may be touched after deletion (run under ASan).
  TEST(ComponentExit, ParticipantAndOwnerShutDownSafelyInEitherOrder)
  {
    // Each round creates a new pair, as both components are gone by the end of the previous one.
    for (bool ownerFirst : {true, false})
      {
        SCOPED_TRACE(ownerFirst ? "owner exits first" : "participant exits first");
        ManagedProbe* owner = createProbe();
        ManagedProbe* participant = createProbe();
        ASSERT_NE(nullptr, owner);
        ASSERT_NE(nullptr, participant);
        RTC::RTObject_var a = RTC::RTObject::_duplicate(owner->getObjRef());
        RTC::RTObject_var b = RTC::RTObject::_duplicate(participant->getObjRef());
        RTC::ExecutionContextService_var ecA = ownedContext(a);
        RTC::ExecutionContextService_var ecB = ownedContext(b);

        // Adding b to the context also registers that context with b. It is the first one b
        // joined, so its handle is 1000, while b's own context keeps 0.
        ASSERT_EQ(RTC::RTC_OK, ecA->add_component(b));
        EXPECT_EQ(1000, b->get_context_handle(ecA));
        ASSERT_EQ(RTC::RTC_OK, ecA->activate_component(a));
        ASSERT_EQ(RTC::RTC_OK, ecA->activate_component(b));
        ASSERT_EQ(RTC::RTC_OK, ecB->activate_component(b));
        // The participant counts its runs in both contexts together, so its threshold is one
        // higher than the owner's.
        ASSERT_TRUE(eventually([&] { return owner->executed > 0 && participant->executed > 1; }));
        const int before = destroyed;

        if (ownerFirst)
          {
            ASSERT_EQ(RTC::RTC_OK, a->exit());
            EXPECT_TRUE(eventually([&] {
              RTC::ExecutionContextList_var joined = b->get_participating_contexts();
              return joined->length() == 0;
            }))
              << "the destroyed context detached its participant";
            // Losing the joined context must not disturb b in its own, where it stays active until
            // its own exit.
            EXPECT_EQ(RTC::ACTIVE_STATE, ecB->get_component_state(b));
            ASSERT_EQ(RTC::RTC_OK, b->exit());
          }
        else
          {
            ASSERT_EQ(RTC::RTC_OK, b->exit());
            // By the time b's exit() returns, the owner's context must have dropped it, so these
            // checks do not wait. CREATED_STATE is the answer for a component the context does not
            // hold.
            RTC::ExecutionContextProfile_var profile = ecA->get_profile();
            EXPECT_EQ(0u, profile->participants.length());
            EXPECT_EQ(RTC::CREATED_STATE, ecA->get_component_state(b));
            EXPECT_TRUE(ecA->is_running()) << "the owner's context keeps running";
            // Requires at least three more runs after b has left, about 15 ms at 200 Hz, which
            // shows that the context still executes and does not merely report that it is running.
            const int executed = owner->executed;
            EXPECT_TRUE(eventually([&] { return owner->executed > executed + 2; }));
            ASSERT_EQ(RTC::RTC_OK, a->exit());
          }
        EXPECT_TRUE(eventually([&] { return destroyed == before + 2; }));
        // These variables still hold references, but a reference does not keep the servant alive.
        // _non_existent() asks whether the object behind it is still there.
        EXPECT_TRUE(ecA->_non_existent());
        EXPECT_TRUE(ecB->_non_existent());
      }
  }
} // namespace
