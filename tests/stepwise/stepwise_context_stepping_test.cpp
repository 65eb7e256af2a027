// Stepping in one process: a master whose owner and participant each own a
// stepwise context, the status check, counters, pause and step limits,
// no-data reports, and the end of a master while it steps.
#include "stepwise_context_fixture.h"

#include <algorithm>
#include <future>

namespace
{
  using namespace stepwise_context_test;
  using RTC::StepwiseExecutionContext;

  const bool installed = (StepwiseManager::install(), true);

  // Every case runs with the loop polling for the end of a step and with the
  // loop woken at its end: the two must step alike.
  class SteppingSystem : public ::testing::TestWithParam<const char*>
  {
  protected:
    void SetUp() override
    {
      service = master.service();
      ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(participant.ref()));
      ASSERT_EQ(RTC::WAITING_ALL_ACTIVATED, service->get_stepwise_status());
      ASSERT_EQ(RTC::RTC_OK, participant.ec().activate_component(participant.ref()));
      ASSERT_TRUE(participant.reaches(RTC::ACTIVE_STATE));
      // The owner is activated in the master itself, after it became master.
      ASSERT_EQ(RTC::RTC_OK, master.ec().activate_component(master.ref()));
      ASSERT_TRUE(eventually([&] { return status() == RTC::ALL_ACTIVATED; }));
    }

    RTC::StepwiseStatus status() { return service->get_stepwise_status(); }
    CORBA::Long counter() { return service->get_common_step_counter(); }
    CORBA::Long individual(Probe& probe)
    {
      return service->get_individual_step_counter(probe.namingName().c_str());
    }

    // Pauses and waits until the loop has seen it (the status check runs
    // again before every step, so the last step has ended by then).
    void pause()
    {
      service->pause_execution();
      ASSERT_TRUE(eventually([&] { return status() == RTC::PAUSING; }));
    }

    // Runs exactly `steps` steps from a pause and pauses again.
    void runSteps(CORBA::Long steps)
    {
      const CORBA::Long from = counter();
      service->set_step_counter_up_to_sus(steps);
      service->resume_execution();
      ASSERT_TRUE(
        eventually([&] { return status() == RTC::PAUSING && counter() == from + steps; }));
    }

    // The participant reports no data at every execution: the step in
    // progress never ends by itself.
    void holdStepForData()
    {
      participant.comp().reportNoData(service.in(), 1 << 30);
      const int runs = participant.comp().count("execute");
      ASSERT_TRUE(eventually([&] { return participant.comp().count("execute") > runs + 10; }));
    }

    // Waits (bounded) for what runs in `request`; the held step is let go
    // afterwards, so that a request that waits for it does not hang the test.
    template <class Request>
    RTC::ReturnCode_t answerDuringHeldStep(Request request)
    {
      std::future<RTC::ReturnCode_t> answer = std::async(std::launch::async, request);
      const bool answered = answer.wait_for(10s) == std::future_status::ready;
      participant.comp().reportNoData(service.in(), 0);
      EXPECT_TRUE(answered) << "the request waited for the held step";
      return answer.get();
    }

    // Read by the contexts as they are built, so set first.
    ManagerSetting stepEnd{stepEndKey, GetParam()};
    Probe master;
    Probe participant;
    RTC::StepwiseExecutionContextService_var service;
  };

  INSTANTIATE_TEST_SUITE_P(StepEnd, SteppingSystem, ::testing::Values("poll", "wake"));

  TEST_P(SteppingSystem, EveryMemberExecutesOncePerStepFromItsOwnWorker)
  {
    EXPECT_TRUE(eventually([&] { return counter() > 5; }));
    pause();
    const CORBA::Long steps = counter() - 1;
    EXPECT_EQ(steps, master.comp().count("execute"));
    EXPECT_EQ(steps, participant.comp().count("execute"));
    EXPECT_EQ(steps, master.comp().count("state_update"));
    EXPECT_EQ(steps + 1, individual(master));
    EXPECT_EQ(steps + 1, individual(participant));
    EXPECT_EQ(-1, service->get_individual_step_counter("no such member"));
    // The participant's life cycle stays with its own context.
    EXPECT_EQ(1, participant.comp().count("activated"));
    EXPECT_EQ(0, participant.comp().count("startup") - 1);
    RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
    EXPECT_DOUBLE_EQ(static_cast<double>(counter()), info->execcount);
    ASSERT_EQ(2u, info->compExecInfo.length());
    EXPECT_EQ(master.namingName(), std::string(info->compExecInfo[0].name.in()));
    EXPECT_EQ(RTC::READY_TO_EXEC, info->compExecInfo[1].status);
  }

  TEST_P(SteppingSystem, StepLimitRunsExactlyThatManyStepsThenPauses)
  {
    pause();
    service->reset_common_step_counter();
    EXPECT_EQ(1, counter());
    EXPECT_EQ(1, individual(participant));
    runSteps(4);
    ASSERT_EQ(5, counter());
    const int executed = participant.comp().count("execute");

    runSteps(3); // steps at 5, 6 and 7
    EXPECT_EQ(8, counter());
    EXPECT_EQ(executed + 3, participant.comp().count("execute"));

    // At the limit a resume pauses again at once.
    service->resume_execution();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(RTC::PAUSING, status());
    EXPECT_EQ(8, counter());

    // A limit of zero more steps runs none.
    service->set_step_counter_up_to_sus(0);
    service->resume_execution();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(8, counter());

    service->reset_step_counter_up_to_sus();
    service->resume_execution();
    EXPECT_TRUE(eventually([&] { return counter() > 10; }));
    EXPECT_EQ(RTC::ALL_ACTIVATED, status());
  }

  TEST_P(SteppingSystem, NoDataReportsExecuteTheMemberAgainWithinTheStep)
  {
    pause();
    const int masterRuns = master.comp().count("execute");
    const int participantRuns = participant.comp().count("execute");
    participant.comp().reportNoData(service.in(), 3);
    runSteps(1);
    EXPECT_EQ(masterRuns + 1, master.comp().count("execute"));
    EXPECT_EQ(participantRuns + 4, participant.comp().count("execute"));
  }

  TEST_P(SteppingSystem, DeactivatedParticipantStopsTheStepping)
  {
    LogMark mark;
    ASSERT_EQ(RTC::RTC_OK, participant.ec().deactivate_component(participant.ref()));
    EXPECT_TRUE(eventually([&] { return status() == RTC::WAITING_ALL_ACTIVATED; }));
    const CORBA::Long stopped = counter();
    const int executed = participant.comp().count("execute");
    const LogMark waiting;
    ASSERT_TRUE(cyclesRanSince(waiting, master.logger()));
    EXPECT_EQ(stopped, counter());
    EXPECT_EQ(executed, participant.comp().count("execute"));
    EXPECT_EQ(RTC::INACTIVE_STATE, master.ec().get_component_state(participant.ref()));

    ASSERT_EQ(RTC::RTC_OK, participant.ec().activate_component(participant.ref()));
    EXPECT_TRUE(eventually([&] { return counter() > stopped + 2; }));
    EXPECT_TRUE(mark.has(master.logger(), "owner and participants all activate."));
  }

  TEST_P(SteppingSystem, PauseWhileWaitingForActivationPausesOnceAllAreActive)
  {
    ASSERT_EQ(RTC::RTC_OK, participant.ec().deactivate_component(participant.ref()));
    ASSERT_TRUE(eventually([&] { return status() == RTC::WAITING_ALL_ACTIVATED; }));
    service->pause_execution();
    EXPECT_EQ(RTC::WAITING_ALL_ACTIVATED, status());
    ASSERT_EQ(RTC::RTC_OK, participant.ec().activate_component(participant.ref()));
    EXPECT_TRUE(eventually([&] { return status() == RTC::PAUSING; }));
  }

  TEST_P(SteppingSystem, FailedParticipantExecutionIsHandedToItsOwnContext)
  {
    LogMark mark;
    participant.comp().failExecute = true;
    EXPECT_TRUE(participant.reaches(RTC::ERROR_STATE));
    EXPECT_TRUE(eventually([&] { return participant.comp().count("error") > 0; }));
    EXPECT_TRUE(eventually([&] { return status() == RTC::WAITING_ALL_ACTIVATED; }));
    EXPECT_TRUE(mark.has(master.logger(), "Component state changed."));
    EXPECT_TRUE(mark.has(participant.logger(), "called change state."));
    const std::vector<std::string> events = participant.comp().events();
    const auto deactivated = std::find(events.begin(), events.end(), "deactivated");
    ASSERT_NE(events.end(), deactivated);
    EXPECT_EQ("aborting", *(deactivated + 1));
    EXPECT_EQ(1, participant.comp().count("deactivated"));
    EXPECT_TRUE(eventually(
      [&] { return master.ec().get_component_state(participant.ref()) == RTC::ERROR_STATE; }));
  }

  // The owner's own context is the master: its transitions are carried out
  // by the master's loop, which never waits for itself.
  TEST_P(SteppingSystem, FailedOwnerExecutionMovesTheOwnerToErrorWithoutHanging)
  {
    master.comp().failExecute = true;
    EXPECT_TRUE(master.reaches(RTC::ERROR_STATE));
    EXPECT_TRUE(eventually([&] { return status() == RTC::WAITING_ALL_ACTIVATED; }));
    EXPECT_EQ(1, master.comp().count("aborting"));
    master.comp().failExecute = false;
    ASSERT_EQ(RTC::RTC_OK, master.ec().reset_component(master.ref()));
    ASSERT_TRUE(master.reaches(RTC::INACTIVE_STATE));
    ASSERT_EQ(RTC::RTC_OK, master.ec().activate_component(master.ref()));
    EXPECT_TRUE(eventually([&] { return status() == RTC::ALL_ACTIVATED; }));
  }

  TEST_P(SteppingSystem, OwnerDeactivationInTheMasterCompletes)
  {
    EXPECT_EQ(RTC::RTC_OK, master.ec().deactivate_component(master.ref()));
    EXPECT_EQ(RTC::INACTIVE_STATE, master.state());
    EXPECT_TRUE(eventually([&] { return status() == RTC::WAITING_ALL_ACTIVATED; }));
  }

  TEST_P(SteppingSystem, RemovedTargetLeavesAtOnceAndTheMasterIsDemotedLater)
  {
    service->remove_from_target(participant.namingName().c_str());
    RTC::TargetCompList_var targets = service->get_target_components();
    ASSERT_EQ(1u, targets->length());
    EXPECT_EQ(master.namingName(), std::string(targets[0].in()));
    EXPECT_TRUE(eventually([&] { return status() == RTC::NOT_MASTER; }));
    EXPECT_EQ(std::vector<std::string>{"IOR"}, propertyNames(master.ec()));
    service->remove_from_target("no such member");
  }

  TEST_P(SteppingSystem, QueriesDuringAStepAnswerWithoutTheControlLock)
  {
    pause();
    participant.comp().holdExecution(true);
    service->set_step_counter_up_to_sus(1);
    service->resume_execution();
    ASSERT_TRUE(eventually([&] {
      RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
      return info->compExecInfo[1].status == RTC::EXECUTING;
    }));
    EXPECT_EQ(RTC::ALL_ACTIVATED, status());
    const CORBA::Long during = counter();
    EXPECT_EQ(during + 1, individual(participant));
    service->reset_individual_step_counter(participant.namingName().c_str());
    EXPECT_EQ(1, individual(participant));
    RTC::TargetCompList_var targets = service->get_target_components();
    EXPECT_EQ(2u, targets->length());
    // A pause shows once the step in progress has ended.
    service->pause_execution();
    EXPECT_EQ(RTC::ALL_ACTIVATED, status());
    participant.comp().holdExecution(false);
    EXPECT_TRUE(eventually([&] { return status() == RTC::PAUSING; }));
    EXPECT_EQ(during + 1, counter());
  }

  TEST_P(SteppingSystem, MasterEndsWhileStepping)
  {
    EXPECT_TRUE(eventually([&] { return counter() > 3; }));
    EXPECT_TRUE(master.exit());
    EXPECT_THROW(service->get_common_step_counter(), CORBA::OBJECT_NOT_EXIST);
  }

  // A member leaving (as when its process shuts down) and the owner's
  // deactivation (as when the master's process shuts down) wait for the
  // step in progress; the step ends after the executions running then, even
  // if a member still waits for data that can no longer come.
  TEST_P(SteppingSystem, RemovingAMemberEndsAStepHeldForData)
  {
    ASSERT_NO_FATAL_FAILURE(holdStepForData());
    EXPECT_EQ(RTC::RTC_OK, answerDuringHeldStep(
                             [&] { return master.ec().remove_component(participant.ref()); }));
    EXPECT_EQ(RTC::NOT_MASTER, status());
  }

  TEST_P(SteppingSystem, DeactivatingTheOwnerEndsAStepHeldForData)
  {
    ASSERT_EQ(RTC::RTC_OK, master.ec().set_rate(1000.0)); // the deactivation waits up to 10 s
    ASSERT_NO_FATAL_FAILURE(holdStepForData());
    EXPECT_EQ(RTC::RTC_OK,
              answerDuringHeldStep([&] { return master.ec().deactivate_component(master.ref()); }));
    EXPECT_EQ(RTC::INACTIVE_STATE, master.state());
  }

  // A paused master takes up a transition requested in it (the status check
  // runs before the pause is taken again), and a master demoted while paused
  // cycles its owner again.
  TEST_P(SteppingSystem, PausedMasterStillFollowsRequestsAndRemovals)
  {
    pause();
    EXPECT_EQ(RTC::RTC_OK, master.ec().deactivate_component(master.ref()));
    EXPECT_TRUE(eventually([&] { return status() == RTC::WAITING_ALL_ACTIVATED; }));
    ASSERT_EQ(RTC::RTC_OK, master.ec().activate_component(master.ref()));
    ASSERT_TRUE(
      eventually([&] { return status() == RTC::ALL_ACTIVATED; })); // the pause was cleared
    pause();

    ASSERT_EQ(RTC::RTC_OK, master.ec().remove_component(participant.ref()));
    EXPECT_EQ(RTC::NOT_MASTER, status());
    EXPECT_EQ(RTC::RTC_OK, master.ec().deactivate_component(master.ref()));
  }

  TEST_P(SteppingSystem, MasterEndsWhilePaused)
  {
    pause();
    EXPECT_TRUE(master.exit());
  }

  // A member that never gets its data keeps its step going; the master still
  // ends.
  TEST_P(SteppingSystem, MasterEndsWhileAMemberNeverGetsItsData)
  {
    ASSERT_EQ(RTC::RTC_OK, master.ec().set_rate(100000.0)); // short deactivation waits
    participant.comp().reportNoData(service.in(), 1 << 30);
    const int runs = participant.comp().count("execute");
    ASSERT_TRUE(eventually([&] { return participant.comp().count("execute") > runs + 10; }));
    EXPECT_TRUE(master.exit());
  }

  TEST(SteppingParticipant, ReportsAndStateRequestsOnAParticipantContext)
  {
    Probe owner;
    RTC::StepwiseExecutionContextService_var service = owner.service();
    ASSERT_EQ(RTC::RTC_OK, owner.ec().activate_component(owner.ref()));
    ASSERT_TRUE(owner.reaches(RTC::ACTIVE_STATE));

    // Not executing: the report is not taken, so no later step can stall on it.
    service->notify_no_data(owner.namingName().c_str());
    RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
    EXPECT_DOUBLE_EQ(1.0, info->execcount);
    ASSERT_EQ(1u, info->compExecInfo.length());
    EXPECT_EQ(RTC::READY_TO_EXEC, info->compExecInfo[0].status);

    // The state the owner already has: no transition, no action.
    owner.comp().clearEvents();
    const LogMark changed;
    service->change_state(RTC::ACTIVE_STATE);
    ASSERT_TRUE(cyclesRanSince(changed, owner.logger()));
    EXPECT_TRUE(owner.comp().events().empty());

    service->change_state(RTC::INACTIVE_STATE);
    EXPECT_TRUE(owner.reaches(RTC::INACTIVE_STATE));
    EXPECT_EQ(1, owner.comp().count("deactivated"));
  }
} // namespace
