// Membership of a stepwise context: binding the owner, adding and removing
// participants (master and demotion), and the per-component operations.
#include "stepwise_context_fixture.h"

#include <algorithm>

namespace
{
  using namespace stepwise_context_test;
  using RTC::StepwiseExecutionContext;

  // The comma operator runs install() during static initialisation, ahead of the tests, and then
  // yields true. The constant exists only to give that call a place.
  const bool installed = (StepwiseManager::install(), true);

  // Lists the members that were added, in the profile's order. The owner is not among them, unlike
  // in get_target_components().
  std::vector<std::string> participantsOf(StepwiseExecutionContext& ec)
  {
    RTC::ExecutionContextProfile_var profile = ec.get_profile();
    std::vector<std::string> names;
    for (CORBA::ULong i = 0; i < profile->participants.length(); ++i)
      {
        RTC::ComponentProfile_var cp = profile->participants[i]->get_component_profile();
        names.push_back(cp->instance_name.in());
      }
    return names;
  }

  TEST(StepwiseMembership, AddingMakesAMasterAndRemovingDemotesIt)
  {
    // Each probe owns a context of its own, but only the first one's is exercised; second and
    // third merely join it.
    Probe master, second, third;
    StepwiseExecutionContext& ec = master.ec();
    RTC::StepwiseExecutionContextService_var service = master.service();
    EXPECT_EQ(RTC::NOT_MASTER, service->get_stepwise_status());

    ASSERT_EQ(RTC::RTC_OK, ec.add_component(second.ref()));
    // The first participant turns the context into a master, which shows as an additional IsMaster
    // property.
    EXPECT_EQ((std::vector<std::string>{"IOR", "IsMaster"}), propertyNames(ec));
    RTC::ExecutionContextProfile_var profile = ec.get_profile();
    EXPECT_EQ("True", NVUtil::toString(profile->properties, "IsMaster"));
    EXPECT_EQ(std::vector<std::string>{second.instance()}, participantsOf(ec));
    // The master waits because neither the owner nor the participant has been activated.
    EXPECT_EQ(RTC::WAITING_ALL_ACTIVATED, service->get_stepwise_status());
    RTC::ExecutionContextList_var joined = second.ref()->get_participating_contexts();
    ASSERT_EQ(1u, joined->length());
    EXPECT_TRUE(joined[0]->_is_equivalent(ec.getObjRef()));

    ASSERT_EQ(RTC::RTC_OK, ec.add_component(third.ref()));
    // A further participant must not append a second IsMaster entry.
    EXPECT_EQ((std::vector<std::string>{"IOR", "IsMaster"}), propertyNames(ec));
    RTC::TargetCompList_var targets = ec.get_target_components();
    // The owner comes first and the participants follow in the order they were added, so index 2
    // is third.
    ASSERT_EQ(3u, targets->length());
    EXPECT_EQ(master.namingName(), std::string(targets[0].in()));
    EXPECT_EQ(third.namingName(), std::string(targets[2].in()));

    // A master keeps running through stop().
    EXPECT_EQ(RTC::RTC_OK, ec.stop());
    EXPECT_TRUE(ec.is_running());

    ASSERT_EQ(RTC::RTC_OK, ec.remove_component(second.ref()));
    // One participant is left, so the context stays a master; only the last removal demotes it.
    EXPECT_EQ(RTC::WAITING_ALL_ACTIVATED, service->get_stepwise_status());
    EXPECT_EQ(std::vector<std::string>{third.instance()}, participantsOf(ec));
    // Assigning to the _var frees the earlier list before it takes the new one.
    joined = second.ref()->get_participating_contexts();
    EXPECT_EQ(0u, joined->length());

    ASSERT_EQ(RTC::RTC_OK, ec.remove_component(third.ref()));
    EXPECT_EQ(RTC::NOT_MASTER, service->get_stepwise_status());
    // Demotion takes the IsMaster property away altogether; it is not left behind with another
    // value.
    EXPECT_EQ(std::vector<std::string>{"IOR"}, propertyNames(ec));
    EXPECT_TRUE(participantsOf(ec).empty());
    // The component is no longer a member, so a second removal is refused.
    EXPECT_EQ(RTC::BAD_PARAMETER, ec.remove_component(third.ref()));

    // Demoted: stop() stops again.
    EXPECT_EQ(RTC::RTC_OK, ec.stop());
    EXPECT_FALSE(ec.is_running());
  }

  TEST(StepwiseMembership, AddRefusesWhatIsNoComponent)
  {
    Probe master;
    EXPECT_EQ(RTC::BAD_PARAMETER, master.ec().add_component(RTC::LightweightRTObject::_nil()));
    // The refusal must come before any promotion: an IsMaster entry here would mean that the
    // failed call had already made this context a master.
    EXPECT_EQ(std::vector<std::string>{"IOR"}, propertyNames(master.ec()));
  }

  // A member added again would get a second record and a second worker
  // executing it at the same time; its own owner added to a master would
  // leave the master waiting for a member that never answers.
  TEST(StepwiseMembership, AddRefusesAComponentThatIsAMemberAlready)
  {
    // Set before the probes exist, because the loop thread may write its first line while the
    // constructor is still running.
    LogMark started;
    Probe owner, participant;
    StepwiseExecutionContext& ec = owner.ec();
    // The loop thread names the context's logger after the owner first.
    ASSERT_TRUE(eventually([&] { return started.has(owner.logger(), "svc()"); }));
    ASSERT_EQ(RTC::RTC_OK, ec.add_component(participant.ref()));
    struct Case
    {
      const char* name;
      Probe* comp;
    };
    const Case cases[] = {{"the participant again", &participant}, {"the owner", &owner}};
    for (const Case& c : cases)
      {
        SCOPED_TRACE(c.name);
        // A new mark for each row, so the message logged for one row cannot satisfy the check of
        // the next.
        LogMark mark;
        EXPECT_EQ(RTC::BAD_PARAMETER, ec.add_component(c.comp->ref()));
        EXPECT_TRUE(mark.has(owner.logger(), "add_component(): " + c.comp->namingName() +
                                               " is already a member of this context; refused."));
        RTC::TargetCompList_var targets = ec.get_target_components();
        // The owner and the one participant: the refused call has added no record.
        EXPECT_EQ(2u, targets->length());
        EXPECT_EQ(std::vector<std::string>{participant.instance()}, participantsOf(ec));
      }
    // Not attached a second time either.
    RTC::ExecutionContextList_var joined = participant.ref()->get_participating_contexts();
    EXPECT_EQ(1u, joined->length());
    RTC::ExecutionContextList_var owned = owner.ref()->get_participating_contexts();
    // The owner is bound to this context as its owned one, so it must not appear as a
    // participating one as well.
    EXPECT_EQ(0u, owned->length());

    // Stepping is not wedged: removing the participant demotes the master.
    ASSERT_EQ(RTC::RTC_OK, ec.remove_component(participant.ref()));
    EXPECT_EQ(RTC::NOT_MASTER, owner.service()->get_stepwise_status());
  }

  // Selects the call made in the switch below, so that a single table can cover four different
  // methods.
  enum class Op
  {
    Activate,
    Deactivate,
    Reset,
    State
  };

  struct OperationCase
  {
    const char* name;
    Op op;
    int target; // 0 owner, 1 participant, 2 outsider
    int result; // a ReturnCode_t, or a LifeCycleState for Op::State
  };

  // Calls on a participant return RTC_OK without doing anything, as its own context drives it.
  // Outsiders are refused for activation and reset, while deactivating one returns RTC_OK.
  TEST(StepwiseMembership, PerComponentOperationsActOnTheOwnerOnly)
  {
    // The rows share three probes. None of them changes a state, so each result holds whatever ran
    // before it.
    const OperationCase cases[] = {
      {"activate participant", Op::Activate, 1, RTC::RTC_OK},
      {"activate outsider", Op::Activate, 2, RTC::BAD_PARAMETER},
      {"deactivate outsider", Op::Deactivate, 2, RTC::RTC_OK},
      {"deactivate participant", Op::Deactivate, 1, RTC::RTC_OK},
      {"deactivate inactive owner", Op::Deactivate, 0, RTC::PRECONDITION_NOT_MET},
      {"reset outsider", Op::Reset, 2, RTC::BAD_PARAMETER},
      {"reset participant", Op::Reset, 1, RTC::RTC_OK},
      {"reset owner not in error", Op::Reset, 0, RTC::PRECONDITION_NOT_MET},
      {"state of outsider", Op::State, 2, RTC::CREATED_STATE},
      {"state of participant", Op::State, 1, RTC::INACTIVE_STATE},
      {"state of owner", Op::State, 0, RTC::INACTIVE_STATE},
    };
    Probe owner, participant, outsider;
    StepwiseExecutionContext& ec = owner.ec();
    ASSERT_EQ(RTC::RTC_OK, ec.add_component(participant.ref()));
    // The order must match the target numbers in OperationCase: 0 owner, 1 participant, 2
    // outsider.
    Probe* targets[] = {&owner, &participant, &outsider};
    for (const OperationCase& c : cases)
      {
        SCOPED_TRACE(c.name);
        RTC::RTObject_ptr comp = targets[c.target]->ref();
        switch (c.op)
          {
          case Op::Activate:
            EXPECT_EQ(c.result, ec.activate_component(comp));
            break;
          case Op::Deactivate:
            EXPECT_EQ(c.result, ec.deactivate_component(comp));
            break;
          case Op::Reset:
            EXPECT_EQ(c.result, ec.reset_component(comp));
            break;
          case Op::State:
            // The result column is a plain int, so the state compares with it by its enumerator
            // value.
            EXPECT_EQ(c.result, ec.get_component_state(comp));
            break;
          }
      }
    // The first row's activation returned RTC_OK, yet the participant is still inactive and its
    // callback has not run.
    EXPECT_EQ(RTC::INACTIVE_STATE, ec.get_component_state(participant.ref()));
    EXPECT_EQ(0, participant.comp().count("activated"));
  }

  TEST(StepwiseMembership, OwnerActivationTakesEffectOnALaterCycle)
  {
    Probe owner;
    StepwiseExecutionContext& ec = owner.ec();
    ASSERT_EQ(RTC::RTC_OK, ec.activate_component(owner.ref()));
    // Activation only files a request and returns, so the state has to be polled until a cycle of
    // the loop carries it out.
    ASSERT_TRUE(owner.reaches(RTC::ACTIVE_STATE));
    // Refused because the owner is active already.
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec.activate_component(owner.ref()));
    EXPECT_EQ(RTC::RTC_OK, ec.deactivate_component(owner.ref()));
    // No polling here: unlike activation, deactivation waits for the change and returns RTC_OK
    // only after it has happened.
    EXPECT_EQ(RTC::INACTIVE_STATE, owner.state());
    EXPECT_EQ(1, owner.comp().count("deactivated"));
  }

  TEST(StepwiseMembership, DeactivationTimesOutWhileNothingCyclesTheOwner)
  {
    Probe owner;
    StepwiseExecutionContext& ec = owner.ec();
    ASSERT_EQ(RTC::RTC_OK, ec.activate_component(owner.ref()));
    ASSERT_TRUE(owner.reaches(RTC::ACTIVE_STATE));
    // With no participants the context is no master, so stop() does halt the loop, and nothing is
    // left to carry out the request.
    ASSERT_EQ(RTC::RTC_OK, ec.stop());
    // A rate of 100000 Hz is a period of 10 us. At the fixture's 1000 Hz each wait would last 10
    // ms, and about a thousand of them some ten seconds instead of a tenth of a second.
    ASSERT_EQ(RTC::RTC_OK, ec.set_rate(100000.0)); // ten periods: 100 us per wait
    LogMark mark;
    EXPECT_EQ(RTC::RTC_ERROR, ec.deactivate_component(owner.ref()));
    EXPECT_TRUE(mark.has(owner.logger(), "The component is not responding."));
    EXPECT_TRUE(mark.has(owner.logger(), "The component could not be deactivated."));
    EXPECT_TRUE(mark.has(owner.logger(), "Sleep time is 100.000000 [us]"));
    // An exact count, so a change to the number of waits, or to how often this line is logged,
    // fails here.
    EXPECT_EQ(1002, mark.countStartingWith(owner.logger(), "Waiting to be the INACTIVE state "));
    EXPECT_EQ(RTC::ACTIVE_STATE, owner.state());

    // The request stays pending and is carried out once the loop runs again.
    ASSERT_EQ(RTC::RTC_OK, ec.start());
    EXPECT_TRUE(owner.reaches(RTC::INACTIVE_STATE));
    // Exactly one callback: the timed-out request is carried out once and not repeated.
    EXPECT_EQ(1, owner.comp().count("deactivated"));
  }

  TEST(StepwiseMembership, BindComponentAcceptsHandlesUpToOneThousand)
  {
    Probe probe;
    StepProbe& comp = probe.comp();
    // The component's handles 1 to 999 taken by its own context again.
    for (int handle = 1; handle < 1000; ++handle)
      ASSERT_EQ(handle, comp.bindContext(probe.ec().getObjRef()));
    // Made directly instead of through the manager, so neither has an owner until bindComponent()
    // and both are deleted by hand at the end.
    RTC::ExecutionContextBase* lastAccepted = RTC::createStepwiseExecutionContext();
    RTC::ExecutionContextBase* firstRefused = RTC::createStepwiseExecutionContext();
    auto& accepting = *dynamic_cast<StepwiseExecutionContext*>(lastAccepted);
    auto& refusing = *dynamic_cast<StepwiseExecutionContext*>(firstRefused);

    LogMark mark;
    // The null is refused without using up a handle: the next bind still gets 1000.
    EXPECT_EQ(RTC::BAD_PARAMETER, accepting.bindComponent(nullptr));
    EXPECT_EQ(RTC::RTC_OK, accepting.bindComponent(&comp));
    EXPECT_TRUE(mark.has("stepwise_ec", "bindContext returns id = 1000"));
    // The component does hand out 1001, but the context rejects it as out of range and reports an
    // error.
    EXPECT_EQ(RTC::RTC_ERROR, refusing.bindComponent(&comp));
    EXPECT_TRUE(mark.has("stepwise_ec", "bindContext returns invalid id: 1001"));

    RTC::ExecutionContextProfile_var accepted = accepting.get_profile();
    EXPECT_TRUE(accepted->owner->_is_equivalent(probe.ref()));
    RTC::ExecutionContextProfile_var refused = refusing.get_profile();
    // A refused bind leaves nothing half done: the context has no owner and no members.
    EXPECT_TRUE(CORBA::is_nil(refused->owner.in()));
    RTC::TargetCompList_var members = refusing.get_target_components();
    EXPECT_EQ(0u, members->length());

    RTC::deleteStepwiseExecutionContext(lastAccepted);
    RTC::deleteStepwiseExecutionContext(firstRefused);
  }
} // namespace
