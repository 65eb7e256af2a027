// Context handles: owned contexts count from 0, joined ones from 1000, a
// freed slot is reused, and detach refuses every handle it does not hold.
#include "component_fixtures.h"

#include <rtm/PeriodicExecutionContext.h>

#include <gtest/gtest.h>

namespace
{
  using component_test::ContextPtr;
  using component_test::makeContext;
  using component_test::ProbeComponent;
  using RTC::PeriodicExecutionContext;

  // Checks how a component numbers the execution contexts it owns and those it has joined, and
  // what it answers for handles and references it does not know. The fixture supplies one
  // component and five contexts, none of them registered at the start. Each test binds or attaches
  // the ones it needs and leaves others out as unknown contexts. Lookups then run both ways, from
  // reference to handle and from handle to reference. As handles depend on the order of
  // registration, the order of calls within a test is part of what it checks.
  class ComponentHandles : public ::testing::Test
  {
  protected:
    RTC::ExecutionContext_ptr ref(const ContextPtr<PeriodicExecutionContext>& ec)
    {
      return ec->getObjRef();
    }

    // Members are destroyed in reverse order, so the contexts below are released while the
    // component still exists.
    ProbeComponent comp;
    ContextPtr<PeriodicExecutionContext> own0 = makeContext<PeriodicExecutionContext>();
    ContextPtr<PeriodicExecutionContext> own1 = makeContext<PeriodicExecutionContext>();
    ContextPtr<PeriodicExecutionContext> joined0 = makeContext<PeriodicExecutionContext>();
    ContextPtr<PeriodicExecutionContext> joined1 = makeContext<PeriodicExecutionContext>();
    ContextPtr<PeriodicExecutionContext> joined2 = makeContext<PeriodicExecutionContext>();
  };

  TEST_F(ComponentHandles, OwnedFromZeroJoinedFromThousandAndFreedSlotsReused)
  {
    EXPECT_EQ(0, comp.bindContext(ref(own0)));
    EXPECT_EQ(1, comp.bindContext(ref(own1)));
    EXPECT_EQ(1000, comp.attach_context(ref(joined0)));
    EXPECT_EQ(1001, comp.attach_context(ref(joined1)));

    EXPECT_EQ(0, comp.get_context_handle(ref(own0)));
    EXPECT_EQ(1, comp.get_context_handle(ref(own1)));
    EXPECT_EQ(1001, comp.get_context_handle(ref(joined1)));
    EXPECT_EQ(-1, comp.get_context_handle(ref(joined2)));

    // get_context hands back a reference that the _var releases. The comparison uses
    // _is_equivalent because two references to one object need not be the same pointer.
    RTC::ExecutionContext_var byHandle = comp.get_context(1001);
    EXPECT_TRUE(byHandle->_is_equivalent(ref(joined1)));
    RTC::ExecutionContext_var owned = comp.get_context(0);
    EXPECT_TRUE(owned->_is_equivalent(ref(own0)));

    // A joined handle is 1000 plus the slot index. Detaching 1000 empties slot 0 but does not
    // close the gap, so joined1 stays in slot 1 with handle 1001.
    ASSERT_EQ(RTC::RTC_OK, comp.detach_context(1000));
    EXPECT_TRUE(CORBA::is_nil(RTC::ExecutionContext_var(comp.get_context(1000))));
    EXPECT_FALSE(comp.is_alive(ref(joined0)));
    EXPECT_EQ(1001, comp.get_context_handle(ref(joined1)))
      << "a freed slot keeps the later handles unchanged";
    // The list leaves out the empty slot: two slots exist, but one context is reported.
    RTC::ExecutionContextList_var joined = comp.get_participating_contexts();
    EXPECT_EQ(1u, joined->length());

    // joined2 takes the empty slot 0 and gets 1000. With slots 0 and 1 both filled, joined0 then
    // gets 1002, not the handle it had before.
    EXPECT_EQ(1000, comp.attach_context(ref(joined2))) << "the freed slot is reused";
    EXPECT_EQ(1002, comp.attach_context(ref(joined0)));

    RTC::ExecutionContextList_var ownedList = comp.get_owned_contexts();
    EXPECT_EQ(2u, ownedList->length());
  }

  TEST_F(ComponentHandles, DetachRefusesHandlesItDoesNotHold)
  {
    comp.bindContext(ref(own0));
    ASSERT_EQ(1000, comp.attach_context(ref(joined0)));
    ASSERT_EQ(1001, comp.attach_context(ref(joined1)));
    ASSERT_EQ(RTC::RTC_OK, comp.detach_context(1001));

    // At this point slot 0 is filled and slot 1 is empty. So 1001 has an index within the slots
    // but nothing in it, while 1002 has index 2, just past them. Handle 0 is valid for own0, yet
    // detach refuses it because it is not a joined context.
    const struct
    {
      RTC::UniqueId handle;
      const char* what;
    } refused[] = {
      {-1, "negative"},       {0, "an owned context"},          {999, "below the joined range"},
      {1001, "a freed slot"}, {1002, "one past the last slot"}, {5000, "far beyond the slots"},
    };
    for (const auto& c : refused)
      EXPECT_EQ(RTC::BAD_PARAMETER, comp.detach_context(c.handle)) << c.what;

    // This succeeds only if the refused calls above left joined0 attached.
    EXPECT_EQ(RTC::RTC_OK, comp.detach_context(1000));
    EXPECT_EQ(RTC::BAD_PARAMETER, comp.detach_context(1000)) << "twice";
  }

  TEST_F(ComponentHandles, IsAliveOnlyForContextsItBelongsTo)
  {
    comp.bindContext(ref(own0));
    comp.attach_context(ref(joined0));
    EXPECT_TRUE(comp.is_alive(ref(own0)));
    EXPECT_TRUE(comp.is_alive(ref(joined0)));
    EXPECT_FALSE(comp.is_alive(ref(joined1)));
    EXPECT_FALSE(comp.is_alive(RTC::ExecutionContext::_nil()));
  }

  TEST_F(ComponentHandles, NilOrForeignObjectsGetNoHandle)
  {
    EXPECT_EQ(-1, comp.attach_context(RTC::ExecutionContext::_nil()));
    EXPECT_EQ(-1, comp.bindContext(RTC::ExecutionContext::_nil()));
    // The refused nil references must not have taken up a slot, so the first handle of both ranges
    // still finds nothing.
    EXPECT_TRUE(CORBA::is_nil(RTC::ExecutionContext_var(comp.get_context(0))));
    EXPECT_TRUE(CORBA::is_nil(RTC::ExecutionContext_var(comp.get_context(1000))));
    EXPECT_TRUE(CORBA::is_nil(RTC::ExecutionContext_var(comp.get_context(-5))));
  }

  TEST(ComponentLifeCycle, WithoutInitializationFinalizeAndExitAreRefused)
  {
    ProbeComponent comp;
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, comp.finalize());
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, comp.exit());
    EXPECT_EQ(RTC::RTC_ERROR, comp.initialize()) << "no manager to create a context";
  }
} // namespace
