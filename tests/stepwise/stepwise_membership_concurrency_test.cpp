// Membership changes racing with the operations that walk the member list
// without the control lock, and a context destroyed under service requests.
#include "stepwise_context_fixture.h"

#include <thread>

namespace
{
  using namespace stepwise_context_test;

  // Initialising this constant at namespace scope is what runs install() before the tests; the
  // comma operator drops its result and leaves true.
  const bool installed = (StepwiseManager::install(), true);

  // One thread adds and removes the four other components while a second runs context operations
  // and by-name service calls against the same member list. Each round removes all that it added,
  // so the state checked at the end must be that of a context with its master alone.
  TEST(StepwiseMembershipConcurrency, WalksAndLookupsSurviveMembershipChanges)
  {
    Probe master;
    std::vector<std::unique_ptr<Probe>> others;
    for (int i = 0; i < 4; ++i)
      others.emplace_back(new Probe);
    RTC::StepwiseExecutionContext& ec = master.ec();
    RTC::StepwiseExecutionContextService_var service = master.service();
    // The names are collected before the threads start, so the walker only reads finished strings.
    std::vector<std::string> names;
    for (auto& other : others)
      names.push_back(other->namingName());

    // Cleared by the membership thread after its last round, which is what ends the walker.
    std::atomic<bool> changing{true};
    std::thread membership([&] {
      for (int round = 0; round < 40; ++round)
        {
          // All four join before the first one leaves, so the list swings between one and five
          // members in each of the 40 rounds. The return codes can be checked because no other
          // thread adds or removes components here.
          for (auto& other : others)
            EXPECT_EQ(RTC::RTC_OK, ec.add_component(other->ref()));
          for (auto& other : others)
            EXPECT_EQ(RTC::RTC_OK, ec.remove_component(other->ref()));
        }
      changing = false;
    });
    std::thread walker([&] {
      while (changing)
        {
          for (auto& other : others)
            {
              // Results are ignored here: whether the component is a member at this instant
              // depends on timing, so no particular return code can be expected.
              ec.get_component_state(other->ref());
              ec.activate_component(other->ref());
              ec.reset_component(other->ref());
            }
          ec.set_rate(1000.0);
          ec.start();
          RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
          for (const std::string& name : names)
            {
              service->get_individual_step_counter(name.c_str());
              service->reset_individual_step_counter(name.c_str());
              service->notify_no_data(name.c_str());
            }
          service->change_state(RTC::INACTIVE_STATE);
          service->get_common_step_counter();
        }
    });
    membership.join();
    walker.join();

    EXPECT_EQ(RTC::NOT_MASTER, service->get_stepwise_status());
    // An exact comparison: a property left behind by any of the 160 additions would make it fail.
    EXPECT_EQ(std::vector<std::string>{"IOR"}, propertyNames(ec));
    RTC::TargetCompList_var targets = ec.get_target_components();
    ASSERT_EQ(1u, targets->length());
    EXPECT_EQ(master.namingName(), std::string(targets[0].in()));
  }

  // Here the system is really stepping while a third component joins and leaves and a control
  // thread pauses, limits and resumes it.
  TEST(StepwiseMembershipConcurrency, SteppingSurvivesMembershipChangesAndControlRequests)
  {
    Probe master, participant, joiner;
    RTC::StepwiseExecutionContext& ec = master.ec();
    RTC::StepwiseExecutionContextService_var service = master.service();
    ASSERT_EQ(RTC::RTC_OK, ec.add_component(participant.ref()));
    // The participant and the joiner are activated through their own contexts, the joiner even
    // before it is a member; the master is activated separately through the shared context.
    for (Probe* probe : {&participant, &joiner})
      ASSERT_EQ(RTC::RTC_OK, probe->ec().activate_component(probe->ref()));
    ASSERT_EQ(RTC::RTC_OK, ec.activate_component(master.ref()));
    // The threads start only once the service reports every member active, so the races hit a
    // running system and not its start-up.
    ASSERT_TRUE(eventually([&] { return service->get_stepwise_status() == RTC::ALL_ACTIVATED; }));
    const std::string names[] = {master.namingName(), participant.namingName(),
                                 joiner.namingName()};

    std::atomic<bool> changing{true};
    std::thread membership([&] {
      for (int round = 0; round < 30; ++round)
        {
          EXPECT_EQ(RTC::RTC_OK, ec.add_component(joiner.ref()));
          // Keeps the joiner a member for a moment, so that steps and control requests can meet
          // the longer list.
          std::this_thread::sleep_for(2ms);
          // Even rounds remove through the context, odd ones by name through the service. The
          // service call returns nothing, and the last round, 29, is odd, so the final count of
          // two members also checks that path.
          if (round % 2 == 0)
            EXPECT_EQ(RTC::RTC_OK, ec.remove_component(joiner.ref()));
          else
            service->remove_from_target(joiner.namingName().c_str());
        }
      changing = false;
    });
    std::thread control([&] {
      while (changing)
        {
          service->pause_execution();
          service->set_step_counter_up_to_sus(2);
          service->resume_execution();
          for (const std::string& name : names)
            {
              // The joiner's name is used whether or not it is a member just then, so lookups of
              // an absent name are exercised too.
              service->notify_no_data(name.c_str());
              service->get_individual_step_counter(name.c_str());
            }
          RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
          RTC::TargetCompList_var targets = service->get_target_components();
          service->reset_step_counter_up_to_sus();
          service->resume_execution();
        }
    });
    membership.join();
    control.join();

    // Stepping goes on with the two members that stayed.
    service->reset_step_counter_up_to_sus();
    service->resume_execution();
    const CORBA::Long from = service->get_common_step_counter();
    // Asks for at least four further steps: from 10, the counter has to reach 14.
    EXPECT_TRUE(eventually([&] { return service->get_common_step_counter() > from + 3; }));
    RTC::TargetCompList_var targets = service->get_target_components();
    EXPECT_EQ(2u, targets->length());
  }

  TEST(StepwiseMembershipConcurrency, ContextDestroyedUnderServiceRequestsStopsAnswering)
  {
    auto probe = std::make_unique<Probe>();
    Probe participant;
    ASSERT_EQ(RTC::RTC_OK, probe->ec().add_component(participant.ref()));
    RTC::StepwiseExecutionContextService_var service = probe->service();
    const std::string name = participant.namingName();

    std::atomic<bool> gone{false};
    // Counts passes in which all four service calls returned, over all callers together.
    std::atomic<int> rounds{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i)
      {
        callers.emplace_back([&] {
          // Bounds each caller, so that the joins below return even if no call ever throws; gone
          // then stays false and the test fails.
          const auto deadline = std::chrono::steady_clock::now() + 20s;
          while (std::chrono::steady_clock::now() < deadline)
            {
              try
                {
                  service->notify_no_data(name.c_str());
                  RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
                  service->get_individual_step_counter(name.c_str());
                  service->get_stepwise_status();
                  ++rounds;
                }
              catch (const CORBA::SystemException&)
                {
                  // Any system exception ends a caller, since a call caught in the middle of the
                  // exit may fail in another way. The exact OBJECT_NOT_EXIST is demanded only
                  // after the exit and the joins.
                  gone = true;
                  return;
                }
            }
        });
      }
    // The exit lands while the callers are calling.
    EXPECT_TRUE(eventually([&] { return rounds >= 6; }));
    EXPECT_TRUE(probe->exit());
    for (std::thread& caller : callers)
      caller.join();
    EXPECT_TRUE(gone);
    EXPECT_THROW(service->get_common_step_counter(), CORBA::OBJECT_NOT_EXIST);
  }
} // namespace
