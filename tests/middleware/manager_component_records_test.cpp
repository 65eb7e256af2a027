// The manager's record of each component: the order of registration, the
// queue of finalised components, what is kept for the end of the shut-down
// and what is forgotten once a component is destroyed.
#include "detail/ComponentRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

using RTC::FactoryBase;
using RTC::RTObject_impl;
using RTC::detail::ComponentRegistry;

namespace
{
  // Stand-ins for components and factories: the registry only compares
  // their addresses but where it names components, which no test here asks.
  struct Handles
  {
    alignas(std::max_align_t) unsigned char slots[8][64];

    RTObject_impl* component(int i) { return reinterpret_cast<RTObject_impl*>(slots[i]); }
    FactoryBase* factory(int i) { return reinterpret_cast<FactoryBase*>(slots[4 + i]); }
  };

  using Components = std::vector<RTObject_impl*>;
  using Kept = std::vector<std::pair<RTObject_impl*, FactoryBase*>>;

  class ComponentRecords : public ::testing::Test
  {
  protected:
    Handles handles;
    RTObject_impl* const a = handles.component(0);
    RTObject_impl* const b = handles.component(1);
    RTObject_impl* const c = handles.component(2);
    FactoryBase* const factory = handles.factory(0);
    ComponentRegistry registry;
  };

  TEST_F(ComponentRecords, ListsInTheOrderOfRegistrationOncePerComponent)
  {
    registry.addCreated(c, factory, "c0");
    ASSERT_TRUE(registry.enlist(a));
    ASSERT_TRUE(registry.enlist(b));
    EXPECT_FALSE(registry.enlist(a)) << "listed already";
    ASSERT_TRUE(registry.enlist(c)) << "created before a and b, registered after them";
    EXPECT_EQ(registry.listed(), (Components{a, b, c}));

    ASSERT_TRUE(registry.delist(a));
    EXPECT_FALSE(registry.delist(a)) << "not listed any more";
    ASSERT_TRUE(registry.enlist(a));
    EXPECT_EQ(registry.listed(), (Components{b, c, a}));
  }

  TEST_F(ComponentRecords, AComponentItsOwnerRegisteredIsForgottenWhenUnregistered)
  {
    registry.addCreated(a, factory, "made");
    registry.enlist(a);
    registry.enlist(b);
    registry.delist(a);
    registry.delist(b);
    EXPECT_TRUE(registry.knows(a)) << "made by a factory: known until destroyed";
    EXPECT_FALSE(registry.knows(b));
    EXPECT_TRUE(registry.noneListed());
    EXPECT_EQ(registry.forget(a), factory);
    EXPECT_FALSE(registry.knows(a));
  }

  TEST_F(ComponentRecords, AFinalisedComponentIsQueuedOnceAndTakenInTheOrderOfQueueing)
  {
    registry.enlist(a);
    registry.addCreated(b, factory, "b0");
    registry.enlist(b);
    EXPECT_TRUE(registry.queueFinalised(b));
    EXPECT_TRUE(registry.queueFinalised(a));
    EXPECT_FALSE(registry.queueFinalised(b)) << "finalised already";
    EXPECT_TRUE(registry.queueFinalised(c)) << "a component unknown until it was finalised";
    EXPECT_FALSE(registry.noneListedOrQueued());

    EXPECT_EQ(registry.takeQueued(), b);
    EXPECT_EQ(registry.takeQueued(), a);
    EXPECT_EQ(registry.takeQueued(), c);
    EXPECT_EQ(registry.takeQueued(), nullptr);
    EXPECT_FALSE(registry.hasQueued());
    EXPECT_TRUE(registry.isFinalised(a)) << "taken from the queue, still not destroyed";
    EXPECT_FALSE(registry.queueFinalised(a));
  }

  TEST_F(ComponentRecords, TheShutDownListsTheRegisteredThenTheQueuedOnes)
  {
    registry.enlist(a);
    registry.queueFinalised(c);
    registry.queueFinalised(b);
    registry.enlist(b);
    registry.queueFinalised(a);
    EXPECT_EQ(registry.listedAndQueued(), (Components{a, b, c}));
  }

  // What keep() makes of a component, by what happened to it before, and
  // whether the end of the shut-down destroys it.
  TEST_F(ComponentRecords, KeptComponentsAreDestroyedAtTheEndOfTheShutDownOnlyIfStillAlive)
  {
    struct Case
    {
      const char* what;
      void (*before)(ComponentRegistry&, RTObject_impl*);
      bool destroyedAtTheEnd;
    };
    const Case cases[] = {
      {"its configuration failed", [](ComponentRegistry&, RTObject_impl*) {}, true},
      {"its initialisation failed, and its exit finalised it",
       [](ComponentRegistry& r, RTObject_impl* comp) { r.queueFinalised(comp); }, true},
      {"still in use once finalised",
       [](ComponentRegistry& r, RTObject_impl* comp) {
         r.queueFinalised(comp);
         r.takeQueued();
       },
       true},
      {"destroyed by the cleanup before it was kept",
       [](ComponentRegistry& r, RTObject_impl* comp) {
         r.queueFinalised(comp);
         r.takeQueued();
         r.forget(comp);
       },
       false},
    };
    for (const Case& each : cases)
      {
        SCOPED_TRACE(each.what);
        ComponentRegistry fresh;
        fresh.addCreated(a, factory, "a0");
        each.before(fresh, a);
        fresh.keep(a);
        EXPECT_FALSE(fresh.hasQueued());
        const Kept expected = each.destroyedAtTheEnd ? Kept{{a, factory}} : Kept{};
        EXPECT_EQ(fresh.takeKept(), expected);
        EXPECT_TRUE(fresh.takeKept().empty()) << "destroyed once";
      }
  }

  TEST_F(ComponentRecords, AKeptComponentFinalisedLaterIsDestroyedOnceAndNoLongerKept)
  {
    registry.addCreated(a, factory, "a0");
    registry.keep(a);
    ASSERT_TRUE(registry.queueFinalised(a));
    ASSERT_EQ(registry.takeQueued(), a);
    EXPECT_EQ(registry.forget(a), factory);
    EXPECT_TRUE(registry.takeKept().empty());
    EXPECT_FALSE(registry.knows(a));
  }

  TEST_F(ComponentRecords, AfterTheShutDownRegisteredComponentsStayListedAsTheirOwnersOnes)
  {
    registry.addCreated(a, factory, "a0");
    registry.enlist(a);
    registry.addCreated(b, factory, "b0");
    registry.keep(b);
    EXPECT_EQ(registry.takeKept(), (Kept{{b, factory}}));
    EXPECT_EQ(registry.listed(), (Components{a}));
    registry.delist(a);
    EXPECT_FALSE(registry.knows(a)) << "its factory is forgotten";
  }

  TEST_F(ComponentRecords, NamesTheComponentsAModuleMadeOrRunsAsTheyWereConfigured)
  {
    FactoryBase* const other = handles.factory(1);
    registry.addCreated(a, factory, "a0");
    registry.describe(a, "alpha", "PeriodicExecutionContext");
    registry.addCreated(b, other, "b0");
    registry.describe(b, "beta", "ModuleContext");
    registry.addCreated(c, other, "gamma");
    registry.enlist(handles.component(3));

    using Names = std::vector<std::string>;
    EXPECT_EQ(registry.madeWith({factory}, {}), (Names{"alpha"}));
    EXPECT_EQ(registry.madeWith({}, {"ModuleContext"}), (Names{"beta"}));
    EXPECT_EQ(registry.madeWith({other}, {"PeriodicExecutionContext"}),
              (Names{"alpha", "beta", "gamma"}))
      << "the component its owner registered comes of no module";
  }

  TEST_F(ComponentRecords, TheMaintenanceWaitEndsWhenAComponentIsQueuedAndAfterItIsStopped)
  {
    using Clock = ComponentRegistry::Clock;
    EXPECT_TRUE(registry.waitForQueued(Clock::now() + std::chrono::milliseconds(1)));
    registry.queueFinalised(a);
    EXPECT_TRUE(registry.waitForQueued(Clock::time_point::max())) << "queued already";
    registry.takeQueued();
    registry.stopWaiting();
    EXPECT_FALSE(registry.waitForQueued(Clock::time_point::max()));
  }
} // namespace
