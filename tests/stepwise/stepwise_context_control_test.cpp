// Control of a master while it runs: status, membership and control calls
// answer while a member's own context is slow or holds the master's status
// check, removals detach the master from the member, and a component that
// its own periodic context executes is not stepped as well.
#include "stepwise_context_fixture.h"
#include "stepwise_servants.h"

#include <future>

namespace
{
  using namespace stepwise_context_test;

  const bool installed = (StepwiseManager::install(), true);

  // Longer than any of the calls below takes while the master's loop goes
  // on: a guard against a call that waits for the loop, not a measure.
  const auto answerGuard = 20s;

  using stepwise_test::HeldReadsContext;

  // Lets the held reads go when it goes, before the calls that may wait for
  // them are awaited.
  struct ReleaseOnExit
  {
    HeldReadsContext& context;
    ~ReleaseOnExit() { context.release(); }
  };

  // An own context that answers every state read ACTIVE, 20 ms late.
  class SlowContext : public stepwise_test::ProfiledContext
  {
  public:
    RTC::LifeCycleState get_component_state(RTC::LightweightRTObject_ptr) override
    {
      std::this_thread::sleep_for(20ms);
      return RTC::ACTIVE_STATE;
    }
  };

  std::size_t targetCount(RTC::StepwiseExecutionContextService_ptr service)
  {
    RTC::TargetCompList_var targets = service->get_target_components();
    return targets->length();
  }

  CORBA::ULong participatingCount(Probe& probe)
  {
    RTC::ExecutionContextList_var contexts = probe.ref()->get_participating_contexts();
    return contexts->length();
  }

  struct ControlCall
  {
    const char* name;
    std::function<void(Probe& master, Probe& fast, Probe& joiner)> call;
  };

  // While the status check waits for a member's own context, every call
  // that tools and components make answers: none waits for the loop.
  TEST(StepwiseControl, CallsAnswerWhileTheStatusCheckWaitsForAMember)
  {
    stepwise_test::Served<HeldReadsContext> held(RTC::Manager::instance().getPOA(), 60s);
    Probe master, fast, slow, joiner;
    RTC::ExecutionContextService_var heldRef = held.ref();
    slow.comp().ownContextElsewhere(heldRef.in());
    RTC::StepwiseExecutionContextService_var service = master.service();
    ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(fast.ref()));
    ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(slow.ref()));
    ASSERT_TRUE(eventually([&] { return held->readWaiting(); }));

    const ControlCall calls[] = {
      {"get_stepwise_status",
       [&](Probe&, Probe&, Probe&) {
         EXPECT_EQ(RTC::WAITING_ALL_ACTIVATED, service->get_stepwise_status());
       }},
      {"get_target_components",
       [&](Probe&, Probe&, Probe&) { EXPECT_EQ(3u, targetCount(service)); }},
      {"get_every_component_status",
       [&](Probe&, Probe&, Probe&) {
         RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
         EXPECT_EQ(3u, info->compExecInfo.length());
       }},
      {"set_step_counter_up_to_sus",
       [&](Probe&, Probe&, Probe&) { service->set_step_counter_up_to_sus(5); }},
      {"reset_step_counter_up_to_sus",
       [&](Probe&, Probe&, Probe&) { service->reset_step_counter_up_to_sus(); }},
      {"reset_common_step_counter",
       [&](Probe&, Probe&, Probe&) { service->reset_common_step_counter(); }},
      {"pause_execution", [&](Probe&, Probe&, Probe&) { service->pause_execution(); }},
      {"resume_execution", [&](Probe&, Probe&, Probe&) { service->resume_execution(); }},
      {"activate_component",
       [&](Probe& m, Probe&, Probe&) {
         EXPECT_EQ(RTC::RTC_OK, m.ec().activate_component(m.ref()));
       }},
      {"add_component",
       [&](Probe& m, Probe&, Probe& j) { EXPECT_EQ(RTC::RTC_OK, m.ec().add_component(j.ref())); }},
      {"remove_component",
       [&](Probe& m, Probe&, Probe& j) {
         EXPECT_EQ(RTC::RTC_OK, m.ec().remove_component(j.ref()));
       }},
      {"remove_from_target",
       [&](Probe&, Probe& f, Probe&) {
         service->remove_from_target(f.namingName().c_str());
         EXPECT_EQ(2u, targetCount(service));
       }},
    };
    std::vector<std::future<void>> pending;
    ReleaseOnExit releaseOnExit{*held};
    for (const ControlCall& c : calls)
      {
        pending.push_back(std::async(std::launch::async, [&] { c.call(master, fast, joiner); }));
        ASSERT_EQ(std::future_status::ready, pending.back().wait_for(answerGuard))
          << c.name << " waited for the held status check";
        pending.back().get();
      }
    EXPECT_TRUE(held->readWaiting()) << "the status check no longer waited";
  }

  // At full rate, with participants whose own contexts answer late, members
  // keep joining and leaving and the control calls keep landing; the
  // stepping goes on.
  TEST(StepwiseControl, MembershipAndControlLandWhileSteppingWithSlowMembers)
  {
    stepwise_test::Served<SlowContext> slowContext(RTC::Manager::instance().getPOA());
    Probe master, first, second, joiner;
    RTC::ExecutionContextService_var slowRef = slowContext.ref();
    first.comp().ownContextElsewhere(slowRef.in());
    second.comp().ownContextElsewhere(slowRef.in());
    ASSERT_EQ(RTC::RTC_OK, joiner.ec().activate_component(joiner.ref()));
    RTC::StepwiseExecutionContextService_var service = master.service();
    ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(first.ref()));
    ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(second.ref()));
    ASSERT_EQ(RTC::RTC_OK, master.ec().activate_component(master.ref()));
    ASSERT_TRUE(eventually([&] { return service->get_stepwise_status() == RTC::ALL_ACTIVATED; }));

    const std::function<void()> rounds[] = {
      [&] { EXPECT_EQ(RTC::RTC_OK, master.ec().add_component(joiner.ref())); },
      [&] { EXPECT_NE(RTC::NOT_MASTER, service->get_stepwise_status()); },
      [&] { EXPECT_EQ(3u + 1u, targetCount(service)); },
      [&] { EXPECT_EQ(RTC::RTC_OK, master.ec().remove_component(joiner.ref())); },
      [&] { service->set_step_counter_up_to_sus(1000000); },
      [&] { service->reset_step_counter_up_to_sus(); },
      [&] { service->resume_execution(); },
    };
    for (int round = 0; round < 10; ++round)
      for (const std::function<void()>& call : rounds)
        {
          std::future<void> done = std::async(std::launch::async, call);
          ASSERT_EQ(std::future_status::ready, done.wait_for(answerGuard)) << "round " << round;
          done.get();
        }
    const CORBA::Long from = service->get_common_step_counter();
    EXPECT_TRUE(eventually([&] { return service->get_common_step_counter() > from + 3; }));
  }

  // remove_component and remove_from_target both detach the master from the
  // member: the member no longer counts it among its participating
  // contexts, and adding it again gives exactly one entry.
  TEST(StepwiseControl, RemovalDetachesTheMasterFromTheMember)
  {
    struct Removal
    {
      const char* name;
      std::function<void(Probe& master, Probe& participant)> remove;
    };
    const Removal removals[] = {
      {"remove_component",
       [](Probe& m, Probe& p) { EXPECT_EQ(RTC::RTC_OK, m.ec().remove_component(p.ref())); }},
      {"remove_from_target",
       [](Probe& m, Probe& p) {
         RTC::StepwiseExecutionContextService_var service = m.service();
         service->remove_from_target(p.namingName().c_str());
       }},
    };
    for (const Removal& removal : removals)
      {
        SCOPED_TRACE(removal.name);
        Probe master, participant;
        ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(participant.ref()));
        EXPECT_EQ(1u, participatingCount(participant));
        removal.remove(master, participant);
        EXPECT_EQ(0u, participatingCount(participant));
        RTC::ExecutionContextProfile_var profile = master.ec().get_profile();
        EXPECT_EQ(0u, profile->participants.length());

        ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(participant.ref()));
        EXPECT_EQ(1u, participatingCount(participant));
        profile = master.ec().get_profile();
        EXPECT_EQ(1u, profile->participants.length());
      }
  }

  // A component that its own periodic context executes would run in two
  // loops at once: the master refuses it and names that context.
  TEST(StepwiseControl, AddRefusesAComponentItsOwnPeriodicContextRuns)
  {
    Probe master;
    RTC::RTObject_impl* created = RTC::Manager::instance().createComponent(
      "StepProbe?exec_cxt.periodic.type=PeriodicExecutionContext&exec_cxt.periodic.rate=200");
    ASSERT_NE(nullptr, created);
    const std::string instance = created->getInstanceName();
    RTC::RTObject_var periodic = RTC::RTObject::_duplicate(created->getObjRef());
    RTC::ExecutionContextList_var owned = periodic->get_owned_contexts();
    ASSERT_EQ(1u, owned->length());
    ASSERT_EQ(RTC::PERIODIC, owned[0]->get_kind());
    ASSERT_EQ(RTC::RTC_OK, owned[0]->activate_component(periodic.in()));
    RTC::StepwiseExecutionContextService_var service = master.service();

    LogMark mark;
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, master.ec().add_component(periodic.in()));
    EXPECT_EQ(1u, targetCount(service));
    RTC::ExecutionContextList_var participating = periodic->get_participating_contexts();
    EXPECT_EQ(0u, participating->length());
    EXPECT_EQ(RTC::NOT_MASTER, service->get_stepwise_status());
    // By the master's logger, under whichever name its loop has given it.
    const std::string refusal = "ERROR: stepwise_ec";
    const std::string reason =
      "add_component(): refused " + instance + ": its own running PERIODIC context at 200 Hz";
    int refusals = 0;
    for (const std::string& line : mark.lines())
      refusals += line.find(refusal) != std::string::npos && line.find(reason) != std::string::npos;
    EXPECT_EQ(1, refusals);

    periodic->exit();
    EXPECT_TRUE(eventually([&] {
      std::lock_guard<std::mutex> guard(destroyedProbes().mutex);
      return destroyedProbes().names.count(instance) != 0;
    }));
  }
} // namespace
