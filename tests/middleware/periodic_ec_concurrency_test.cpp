// The periodic and the externally triggered execution contexts driving
// their members from their own threads.
#include "component_fixtures.h"

#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
  using namespace std::chrono_literals;
  using component_test::ContextPtr;
  using component_test::eventually;
  using component_test::makeContext;
  using component_test::ProbeComponent;
  using RTC::ExtTrigExecutionContext;
  using RTC::PeriodicExecutionContext;

  // An owner bound to a periodic context running at 200 Hz.
  class PeriodicContext : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The rate is set before the owner is bound, so this call does not count as a rate change
      // for the owner; a later test expects exactly one after its own set_rate.
      ASSERT_EQ(RTC::RTC_OK, ec->set_rate(200.0));
      ASSERT_EQ(RTC::RTC_OK, ec->bindComponent(&owner));
      ASSERT_EQ(RTC::RTC_OK, ec->start());
    }

    // Runs before the fixture's members are destroyed. The result is ignored because a test may
    // have stopped the context itself, and stopping a context that is not running returns
    // PRECONDITION_NOT_MET.
    void TearDown() override { ec->stop(); }

    RTC::ExecutionContextService_ptr ref() { return ec->getObjRef(); }

    // Asks the context, not the component. A component that is not a member is reported as
    // CREATED_STATE, which the tests use as the sign that it has left.
    RTC::LifeCycleState state(ProbeComponent& comp) { return ec->get_component_state(comp.ref()); }

    // Activation and reset are carried out by the context's own thread after the call has
    // returned, so the state is polled; false means the wait ran out.
    bool reaches(ProbeComponent& comp, RTC::LifeCycleState wanted)
    {
      return eventually([&] { return state(comp) == wanted; });
    }

    // Declared before the context: the context is destroyed first.
    ProbeComponent owner{"Owner0"};
    // Not bound in SetUp: tests use it as a stranger to the context or add it as a participant.
    ProbeComponent other{"Other0"};
    ContextPtr<PeriodicExecutionContext> ec = makeContext<PeriodicExecutionContext>();
  };

  TEST(PeriodicContextProfile, NewContextIsAStoppedPeriodicContextWithoutMembers)
  {
    auto ec = makeContext<PeriodicExecutionContext>();
    EXPECT_EQ(RTC::PERIODIC, ec->get_kind());
    EXPECT_DOUBLE_EQ(1000000.0, ec->get_rate());
    EXPECT_FALSE(ec->is_running());
    RTC::ExecutionContextProfile_var profile = ec->get_profile();
    EXPECT_EQ(RTC::PERIODIC, profile->kind);
    EXPECT_TRUE(CORBA::is_nil(profile->owner));
    EXPECT_EQ(0u, profile->participants.length());

    // NaN needs its own case: it compares false with everything, so a plain "rate <= 0" test would
    // let it through. The refused values must leave the old rate in place.
    for (double bad : {0.0, -1.0, std::nan("")})
      EXPECT_EQ(RTC::BAD_PARAMETER, ec->set_rate(bad)) << bad;
    EXPECT_DOUBLE_EQ(1000000.0, ec->get_rate());
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->stop());
    EXPECT_EQ(RTC::BAD_PARAMETER, ec->bindComponent(nullptr));
  }

  TEST_F(PeriodicContext, OwnerProfileStartStopAndRateAreReported)
  {
    RTC::ExecutionContextProfile_var profile = ec->get_profile();
    EXPECT_TRUE(profile->owner->_is_equivalent(owner.ref()));
    EXPECT_DOUBLE_EQ(200.0, profile->rate);
    EXPECT_TRUE(ec->is_running());
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->start());
    // The refused second start must not reach the members again, so the count stays at one.
    EXPECT_EQ(1, owner.startups);
    // The bound owner gets handle 0, whereas a context joined through add_component gets handles
    // from 1000, as a later test checks.
    EXPECT_EQ(0, owner.lastHandle) << "the owner's handle";

    EXPECT_EQ(RTC::RTC_OK, ec->set_rate(100.0));
    EXPECT_DOUBLE_EQ(100.0, ec->get_rate());
    EXPECT_EQ(1, owner.rateChanges);

    EXPECT_EQ(RTC::RTC_OK, ec->stop());
    EXPECT_EQ(1, owner.shutdowns);
    EXPECT_FALSE(ec->is_running());
    EXPECT_EQ(RTC::RTC_OK, ec->start()) << "one thread serves every start";
  }

  TEST_F(PeriodicContext, ActivationCallsOnActivatedThenExecutesAtTheRate)
  {
    EXPECT_EQ(RTC::INACTIVE_STATE, state(owner));
    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(owner.ref()));
    ASSERT_TRUE(reaches(owner, RTC::ACTIVE_STATE));
    EXPECT_EQ(1, owner.activated);
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->activate_component(owner.ref()));

    ASSERT_TRUE(eventually([&] { return owner.executed > 0; }));
    // Counting starts after the first execution, so the delay of the activation is left out and
    // the difference covers just the sleep: 200 cycles a second for 0.5 s gives 100.
    const int before = owner.executed;
    std::this_thread::sleep_for(500ms);
    const int during = owner.executed - before;
    // 100 cycles are due in the window; the bounds only tell a loop that
    // does not run (or does not sleep) from one that keeps its period.
    EXPECT_GE(during, 10);
    EXPECT_LE(during, 400);

    ASSERT_EQ(RTC::RTC_OK, ec->deactivate_component(owner.ref()))
      << "returns once the member is INACTIVE";
    EXPECT_EQ(RTC::INACTIVE_STATE, state(owner));
    EXPECT_EQ(1, owner.deactivated);
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->deactivate_component(owner.ref()));
  }

  TEST_F(PeriodicContext, ExceptionInOnExecuteMovesToErrorAndResetBringsBackInactive)
  {
    // Reset is accepted in the ERROR state; an INACTIVE member refuses it.
    ASSERT_EQ(RTC::PRECONDITION_NOT_MET, ec->reset_component(owner.ref()));
    // Set before the activation so that the first execution already throws.
    owner.throwInExecute = true;
    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(owner.ref()));
    ASSERT_TRUE(reaches(owner, RTC::ERROR_STATE));
    // The ERROR state can be visible before the error callback has run in the loop, so its counter
    // is awaited separately.
    ASSERT_TRUE(eventually([&] { return owner.errors > 0; }));
    EXPECT_EQ(1, owner.aborted);
    EXPECT_EQ(1, owner.deactivated) << "leaving ACTIVE";

    // Cleared before the reset; otherwise the activation at the end would lead straight back to
    // ERROR.
    owner.throwInExecute = false;
    ASSERT_EQ(RTC::RTC_OK, ec->reset_component(owner.ref()));
    ASSERT_TRUE(reaches(owner, RTC::INACTIVE_STATE));
    EXPECT_EQ(1, owner.resets);

    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(owner.ref()));
    ASSERT_TRUE(reaches(owner, RTC::ACTIVE_STATE));
  }

  TEST_F(PeriodicContext, OperationsOnNonMembersAreRefused)
  {
    EXPECT_EQ(RTC::BAD_PARAMETER, ec->activate_component(other.ref()));
    EXPECT_EQ(RTC::BAD_PARAMETER, ec->deactivate_component(other.ref()));
    EXPECT_EQ(RTC::BAD_PARAMETER, ec->reset_component(other.ref()));
    EXPECT_EQ(RTC::BAD_PARAMETER, ec->remove_component(other.ref()));
    EXPECT_EQ(RTC::CREATED_STATE, state(other));
    EXPECT_EQ(RTC::BAD_PARAMETER, ec->add_component(RTC::LightweightRTObject::_nil()));
  }

  TEST_F(PeriodicContext, AddedComponentIsAttachedExecutedAndDetachedOnRemoval)
  {
    ASSERT_EQ(RTC::RTC_OK, ec->add_component(other.ref()));
    EXPECT_EQ(1000, other.get_context_handle(ref()));
    EXPECT_TRUE(other.is_alive(ref()));
    RTC::ExecutionContextProfile_var profile = ec->get_profile();
    // The owner is reported in the profile's owner field and not among the participants, so the
    // length is one although the context has two members.
    ASSERT_EQ(1u, profile->participants.length());
    EXPECT_TRUE(profile->participants[0]->_is_equivalent(other.ref()));
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->add_component(other.ref())) << "twice";

    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(other.ref()));
    ASSERT_TRUE(eventually([&] { return other.executed > 0; }));
    EXPECT_EQ(1000, other.lastHandle);

    ASSERT_EQ(RTC::RTC_OK, ec->remove_component(other.ref()));
    // Sampled straight after the removal returned. The comparison at the end holds only if
    // remove_component does not return while a cycle may still call the component.
    const int executedAtRemoval = other.executed;
    EXPECT_EQ(RTC::CREATED_STATE, state(other));
    // A handle of -1 means the component is not attached to that context.
    EXPECT_EQ(-1, other.get_context_handle(ref()));
    RTC::ExecutionContextList_var joined = other.get_participating_contexts();
    EXPECT_EQ(0u, joined->length());
    profile = ec->get_profile();
    EXPECT_EQ(0u, profile->participants.length());
    // The loop's cycles after the removal show in the owner's executions.
    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(owner.ref()));
    ASSERT_TRUE(eventually([&] { return owner.executed >= 10; }));
    EXPECT_EQ(executedAtRemoval, other.executed) << "no execution after removal returned";
  }

  TEST_F(PeriodicContext, MembersKeepTheirStateWhileOthersJoinAndLeave)
  {
    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(owner.ref()));
    ASSERT_TRUE(reaches(owner, RTC::ACTIVE_STATE));
    std::vector<std::unique_ptr<ProbeComponent>> joiners;
    for (int i = 0; i < 8; ++i)
      {
        joiners.emplace_back(new ProbeComponent("Joiner"));
        ASSERT_EQ(RTC::RTC_OK, ec->add_component(joiners.back()->ref()));
      }
    // Just one joiner is activated, so the member that must keep its state sits among inactive
    // ones.
    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(joiners[3]->ref()));
    ASSERT_TRUE(reaches(*joiners[3], RTC::ACTIVE_STATE));
    // Removes members on both sides of joiners[3]. With 0, 1 and 2 gone it moves from fourth to
    // first among the joiners, so a state tied to a position in the list would go wrong here.
    for (int i : {0, 1, 2, 5})
      ASSERT_EQ(RTC::RTC_OK, ec->remove_component(joiners[i]->ref()));

    EXPECT_EQ(RTC::ACTIVE_STATE, state(owner));
    EXPECT_EQ(RTC::ACTIVE_STATE, state(*joiners[3]));
    EXPECT_EQ(1, owner.activated) << "no member was activated twice";
    EXPECT_EQ(1, joiners[3]->activated);
    // Sampled after the removals, so at least three further executions show that the member still
    // runs in the changed list.
    const int executed = joiners[3]->executed;
    EXPECT_TRUE(eventually([&] { return joiners[3]->executed > executed + 2; }));
    // Removal must also work with the loop stopped, even for joiners[3], which was still active.
    // The remaining joiners have to leave here because the vector is destroyed before the
    // fixture's context.
    ec->stop();
    for (int i : {3, 4, 6, 7})
      ASSERT_EQ(RTC::RTC_OK, ec->remove_component(joiners[i]->ref()));
  }

  TEST_F(PeriodicContext, UnreachableMemberIsDropped)
  {
    ASSERT_EQ(RTC::RTC_OK, ec->add_component(other.ref()));
    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(other.ref()));
    ASSERT_TRUE(eventually([&] { return other.executed > 0; }));

    // The component's object disappears as a crashed peer's would.
    PortableServer::ObjectId_var id = testPOA()->reference_to_id(other.ref());
    // Only the CORBA object goes away; the C++ object lives on in the fixture. Calls through its
    // reference now fail, which is how the context notices the loss.
    testPOA()->deactivate_object(id.in());

    ASSERT_TRUE(reaches(other, RTC::CREATED_STATE));
    RTC::ExecutionContextProfile_var profile = ec->get_profile();
    EXPECT_EQ(0u, profile->participants.length());
    EXPECT_EQ(RTC::INACTIVE_STATE, state(owner)) << "the owner is not affected";
  }

  TEST_F(PeriodicContext, DestroyedContextDetachesFromItsParticipants)
  {
    // This context keeps its default rate, so its loop runs far faster than the fixture's.
    auto joined = makeContext<PeriodicExecutionContext>();
    ASSERT_EQ(RTC::RTC_OK, joined->add_component(other.ref()));
    ASSERT_EQ(RTC::RTC_OK, joined->start());
    ASSERT_EQ(RTC::RTC_OK, joined->activate_component(other.ref()));
    ASSERT_TRUE(eventually([&] { return other.executed > 0; }));
    ASSERT_EQ(1000, other.get_context_handle(joined->getObjRef()));

    // Destroyed while running and with an active member, without a stop or a removal first. The
    // component must be detached and its execution ended by the time this returns.
    joined.reset();
    RTC::ExecutionContextList_var contexts = other.get_participating_contexts();
    EXPECT_EQ(0u, contexts->length());
    const int executed = other.executed;
    // At the default rate even this short sleep would show further executions if the loop had
    // outlived its context.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(executed, other.executed);
  }

  TEST(ExtTrigContext, RunsOneCycleOfEveryMemberPerTick)
  {
    ProbeComponent comp;
    auto ec = makeContext<ExtTrigExecutionContext>();
    ASSERT_EQ(RTC::RTC_OK, ec->bindComponent(&comp));
    ec->tick(); // not running: ignored
    ASSERT_EQ(RTC::RTC_OK, ec->start());
    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(comp.ref()));

    // getObjRef yields the general service type, which has no tick, so it is narrowed. From here
    // on the ticks go through the reference as a remote caller's would.
    OpenRTM::ExtTrigExecutionContextService_var ref =
      OpenRTM::ExtTrigExecutionContextService::_narrow(ec->getObjRef());
    ref->tick(); // performs the activation
    ASSERT_TRUE(eventually([&] { return comp.activated == 1; }));
    // The first tick was used up by the activation, so it brought no execution: four ticks give
    // one activation and three executions.
    EXPECT_EQ(0, comp.executed);
    for (int i = 0; i < 3; ++i)
      ref->tick();
    // Ticks sent in a row must not be merged, so exactly three executions are expected. The wait
    // is needed because a tick may return before its cycle is over.
    ASSERT_TRUE(eventually([&] { return comp.executed == 3; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(3, comp.executed) << "no cycle without a tick";
    ec->stop();
  }
} // namespace
