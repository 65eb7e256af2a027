// The stepwise context as an object: defaults, rate, start and stop, the
// loop thread, the profile, and destruction.
#include "stepwise_context_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
  using namespace stepwise_context_test;
  using RTC::StepwiseExecutionContext;

  // The comma operator discards whatever install() returns and yields true, so the call runs while
  // this variable is initialised, ahead of the tests below.
  const bool installed = (StepwiseManager::install(), true);

  // A context made by the factory, without a component.
  struct BareContext
  {
    BareContext() : ec(RTC::createStepwiseExecutionContext()) {}
    // Doing the deletion here means that a test left early by a failed ASSERT still gives its
    // context back to the factory.
    ~BareContext() { RTC::deleteStepwiseExecutionContext(ec); }
    StepwiseExecutionContext& operator*() { return *dynamic_cast<StepwiseExecutionContext*>(ec); }
    RTC::ExecutionContextBase* ec;
  };

  // Goes the way a remote client would: the IOR text in the profile is turned back into an object
  // reference and narrowed to the stepwise interface. The caller owns the result, which is why the
  // call sites put it into a _var.
  RTC::StepwiseExecutionContextService_ptr serviceOf(const RTC::ExecutionContextProfile& profile)
  {
    const std::string ior = NVUtil::toString(profile.properties, "IOR");
    CORBA::Object_var obj = RTC::Manager::instance().getORB()->string_to_object(ior.c_str());
    return RTC::StepwiseExecutionContextService::_narrow(obj.in());
  }

  TEST(StepwiseContextObject, NewContextIsAStoppedOtherKindContextPublishingItsService)
  {
    BareContext bare;
    StepwiseExecutionContext& ec = *bare;
    EXPECT_EQ(RTC::OTHER, ec.get_kind());
    EXPECT_DOUBLE_EQ(1000000.0, ec.get_rate());
    EXPECT_FALSE(ec.is_running());

    RTC::ExecutionContextProfile_var profile = ec.get_profile();
    EXPECT_TRUE(CORBA::is_nil(profile->owner.in()));
    EXPECT_EQ(0u, profile->participants.length());
    ASSERT_EQ(std::vector<std::string>{"IOR"}, propertyNames(ec));

    RTC::StepwiseExecutionContextService_var service = serviceOf(profile.in());
    ASSERT_FALSE(CORBA::is_nil(service.in()));
    EXPECT_EQ(RTC::NOT_MASTER, service->get_stepwise_status());
    RTC::TargetCompList_var targets = service->get_target_components();
    EXPECT_EQ(0u, targets->length());
    RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
    // The step counter starts at 1, not 0, so the number of steps already run is the counter minus
    // one.
    EXPECT_DOUBLE_EQ(1.0, info->execcount);
    EXPECT_EQ(0u, info->compExecInfo.length());

    // The context's own reference is another object than its service.
    RTC::StepwiseExecutionContextService_var notService =
      RTC::StepwiseExecutionContextService::_narrow(ec.getObjRef());
    EXPECT_TRUE(CORBA::is_nil(notService.in()));
  }

  // The key read when a context is built: a value that names neither way is
  // refused in the log, and the context polls.
  TEST(StepwiseContextObject, StepEndKeyChoosesHowTheLoopLearnsOfAStepsEnd)
  {
    const std::string woken =
      "exec_cxt.stepwise.step_end: the loop is woken when every member has finished a step";
    const std::string refusedPrefix = "exec_cxt.stepwise.step_end: 'sometimes' is neither";
    const struct
    {
      const char* value;
      bool wakes;
      bool refused;
    } cases[] = {{"wake", true, false},
                 {" Wake ", true, false},
                 {"poll", false, false},
                 {"", false, false},
                 {"sometimes", false, true}};
    for (const auto& c : cases)
      {
        LogMark mark;
        {
          ManagerSetting setting(stepEndKey, c.value);
          BareContext bare;
        }
        EXPECT_EQ(c.wakes, mark.has("stepwise_ec", woken)) << "'" << c.value << "'";
        EXPECT_EQ(c.refused, mark.countStartingWith("stepwise_ec", refusedPrefix) == 1)
          << "'" << c.value << "'";
      }
  }

  TEST(StepwiseContextObject, ProfileIsAnIndependentCopy)
  {
    BareContext bare;
    RTC::ExecutionContextProfile_var copy = (*bare).get_profile();
    // Both edits touch only the caller's profile. If get_profile handed out the context's own
    // data, the IOR property would be gone and the rate would read 5 in the checks that follow.
    copy->properties.length(0);
    copy->rate = 5.0;
    EXPECT_EQ(std::vector<std::string>{"IOR"}, propertyNames(*bare));
    EXPECT_DOUBLE_EQ(1000000.0, (*bare).get_rate());
  }

  TEST(StepwiseContextObject, DestroyedContextAndServiceAnswerNoMore)
  {
    RTC::ExecutionContextBase* ec = RTC::createStepwiseExecutionContext();
    // A _var releases one reference when it goes out of scope, so it is given a count of its own.
    // It is also used after the context has been deleted.
    RTC::ExecutionContextService_var ref =
      RTC::ExecutionContextService::_duplicate(ec->getObjRef());
    RTC::ExecutionContextProfile_var profile = ref->get_profile();
    RTC::StepwiseExecutionContextService_var service = serviceOf(profile.in());
    // Shows that the reference works before the deletion, so the exceptions further down can only
    // come from the context being gone.
    ASSERT_EQ(RTC::NOT_MASTER, service->get_stepwise_status());

    RTC::deleteStepwiseExecutionContext(ec); // never started: no thread to wait for

    EXPECT_THROW(service->get_stepwise_status(), CORBA::OBJECT_NOT_EXIST);
    EXPECT_THROW(service->notify_no_data("x"), CORBA::OBJECT_NOT_EXIST);
    EXPECT_THROW(ref->get_rate(), CORBA::OBJECT_NOT_EXIST);
  }

  TEST(StepwiseContextObject, ContextWithoutOwnerRunsAndEndsItsLoop)
  {
    // Declared outside the inner block because the last check asks it about the destructor's log
    // line.
    LogMark mark;
    {
      BareContext bare;
      ASSERT_EQ(RTC::RTC_OK, (*bare).start());
      // Waits for the loop thread's own log line, so that stop() meets a loop that is really
      // running.
      EXPECT_TRUE(eventually([&] { return mark.has("stepwise_ec", "svc()"); }));
      EXPECT_EQ(RTC::RTC_OK, (*bare).stop());
      // Left running on purpose: the closing brace then has to end a started context together with
      // its loop thread.
      EXPECT_EQ(RTC::RTC_OK, (*bare).start());
    }
    EXPECT_TRUE(mark.has("stepwise_ec", "~StepwiseExecutionContext()"));
  }

  struct RateCase
  {
    double rate;
    RTC::ReturnCode_t result;
    const char* actualRate; // the DEBUG line, for accepted rates
  };

  TEST(StepwiseContextObject, SetRateAcceptsOnlyPositiveRates)
  {
    // The period is 1/rate, split into whole seconds and microseconds. 10 gives 0.1 s, hence
    // 100000 usec; 0.5 gives 2 s; 3000 gives 333.33 usec, cut to 333. NaN has its own row because
    // every ordered comparison with it is false, so a test for "rate <= 0" alone would let it
    // through.
    const RateCase cases[] = {
      {10.0, RTC::RTC_OK, "Actual rate: 0 [sec], 100000 [usec]"},
      {0.5, RTC::RTC_OK, "Actual rate: 2 [sec], 0 [usec]"},
      {3000.0, RTC::RTC_OK, "Actual rate: 0 [sec], 333 [usec]"},
      {0.0, RTC::BAD_PARAMETER, nullptr},
      {-1.0, RTC::BAD_PARAMETER, nullptr},
      {std::numeric_limits<double>::quiet_NaN(), RTC::BAD_PARAMETER, nullptr},
    };
    Probe probe;
    for (const RateCase& c : cases)
      {
        SCOPED_TRACE(c.rate);
        // One probe serves all rows, so the rate and the callback count are read afresh for each.
        // The refused rows must keep 3000, the last accepted rate, and must not notify the
        // component.
        const double before = probe.ec().get_rate();
        const int notified = probe.comp().count("rate_changed");
        LogMark mark;
        EXPECT_EQ(c.result, probe.ec().set_rate(c.rate));
        const bool accepted = c.result == RTC::RTC_OK;
        EXPECT_DOUBLE_EQ(accepted ? c.rate : before, probe.ec().get_rate());
        EXPECT_EQ(notified + (accepted ? 1 : 0), probe.comp().count("rate_changed"));
        // Refused rows carry a null actualRate, which must not reach the string concatenation
        // below.
        if (accepted)
          {
            const std::vector<std::string> lines = mark.lines();
            const bool logged =
              std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(std::string(": ") + c.actualRate) != std::string::npos;
              });
            EXPECT_TRUE(logged);
          }
      }
  }

  // A period that rounds to zero stops the sleeping for good: with a later
  // period of 100 ms the loop still runs its 1002 plain iterations at once,
  // and reports its timing without ever sleeping.
  TEST(StepwiseContextObject, ZeroPeriodNeverSleepsAgain)
  {
    Probe probe;
    LogMark mark;
    // A rate of 1e9 means a period of one nanosecond, or 0.001 usec, which becomes zero in whole
    // microseconds.
    ASSERT_EQ(RTC::RTC_OK, probe.ec().set_rate(1e9));
    ASSERT_EQ(RTC::RTC_OK, probe.ec().set_rate(10.0));
    // With sleeping, 1002 iterations of 100 ms would take about 100 s, so a report within the 30 s
    // limit already shows that the loop did not sleep.
    EXPECT_TRUE(
      eventually([&] { return mark.has(probe.logger(), "Period:    0.100000 [s]"); }, 30s));
    EXPECT_FALSE(mark.has(probe.logger(), "sleeping..."));
  }

  TEST(StepwiseContextObject, StartAndStopToggleRunningWithOneLoopThread)
  {
    // Taken before the probe exists, so that the log line of the very first loop start is counted
    // at the end.
    LogMark mark;
    Probe probe; // started by the component's initialisation
    StepwiseExecutionContext& ec = probe.ec();
    EXPECT_TRUE(ec.is_running());
    // A refused start must not notify the component either, so the startup count stays at 1.
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec.start());
    EXPECT_EQ(1, probe.comp().count("startup"));

    EXPECT_EQ(RTC::RTC_OK, ec.stop());
    EXPECT_FALSE(ec.is_running());
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec.stop());
    EXPECT_EQ(1, probe.comp().count("shutdown"));

    EXPECT_EQ(RTC::RTC_OK, ec.start());
    EXPECT_TRUE(ec.is_running());
    EXPECT_EQ(2, probe.comp().count("startup"));

    // The restarted loop serves the owner again, on the same thread.
    ASSERT_EQ(RTC::RTC_OK, ec.activate_component(probe.ref()));
    EXPECT_TRUE(probe.reaches(RTC::ACTIVE_STATE));
    // One entry line across both starts: stop() only suspends the loop, and the second start()
    // wakes the same thread.
    EXPECT_EQ(1, mark.count(probe.logger(), "svc()"));
  }

  TEST(StepwiseContextObject, OwnerAloneIsActivatedButNeverExecuted)
  {
    Probe probe;
    ASSERT_EQ(RTC::RTC_OK, probe.ec().activate_component(probe.ref()));
    ASSERT_TRUE(probe.reaches(RTC::ACTIVE_STATE));
    EXPECT_TRUE(eventually([&] { return probe.comp().count("activated") == 1; }));
    const LogMark activated;
    ASSERT_TRUE(cyclesRanSince(activated, probe.logger()));
    EXPECT_EQ(0, probe.comp().count("execute"));
    EXPECT_EQ(0, probe.comp().count("state_update"));
  }

  TEST(StepwiseContextObject, ComponentsWithStartedOrEmptiedContextsAreDestroyed)
  {
    Probe active;
    ASSERT_EQ(RTC::RTC_OK, active.ec().activate_component(active.ref()));
    ASSERT_TRUE(active.reaches(RTC::ACTIVE_STATE));
    EXPECT_TRUE(active.exit());

    Probe ownerRemoved;
    // Taking the owner out of its own context brings it back to CREATED. It must still be able to
    // exit although its context no longer has any member.
    ASSERT_EQ(RTC::RTC_OK, ownerRemoved.ec().remove_component(ownerRemoved.ref()));
    EXPECT_EQ(RTC::CREATED_STATE, ownerRemoved.state());
    EXPECT_TRUE(ownerRemoved.exit());

    Probe stopped;
    ASSERT_EQ(RTC::RTC_OK, stopped.ec().stop());
    EXPECT_TRUE(stopped.exit());
  }
} // namespace
