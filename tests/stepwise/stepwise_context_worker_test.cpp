// Member proxies and member records: the callback sequences of the state
// machine under the gates, and the worker's step and stop handshake.
#include "stepwise_context_fixture.h"

#include "detail/StepwiseMember.h"

#include <future>

namespace
{
  using namespace stepwise_context_test;
  using Comp = RTC::StepwiseExecutionContext::Comp;
  using SWPBase = RTC::StepwiseExecutionContext::SWPBase;

  const bool installed = (StepwiseManager::install(), true);

  // Builds a member record directly on the probe's component, with no master around it, so that
  // the test itself drives the proxy and the worker. Callers declare the probe first; locals are
  // destroyed in reverse order, so the record goes before the component it refers to.
  std::unique_ptr<Comp> recordFor(Probe& probe)
  {
    OpenRTM::DataFlowComponent_var dfc = OpenRTM::DataFlowComponent::_narrow(probe.ref());
    return std::unique_ptr<Comp>(new Comp(probe.ref(), dfc.in(), 7));
  }

  // One row of the table below. The three flags make the component's callbacks fail, role and mode
  // set the gates, and the script is played character by character.
  struct SequenceCase
  {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest demands.
    const char* name;
    bool failActivate;
    bool failExecute;
    bool failReset;
    SWPBase::Role role;
    SWPBase::ExecMode mode;
    // a: request ACTIVE, r: request INACTIVE, c: one cycle
    const char* script;
    // The complete expected order of callbacks caused by the script. The startup, shutdown and
    // rate_changed calls made afterwards are not listed here, since the test adds them for owners.
    std::vector<std::string> events;
    RTC::LifeCycleState final;
  };

  // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
  // SequenceCase. Without it a failure would print the raw bytes of the row.
  void PrintTo(const SequenceCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class ProxySequence : public ::testing::TestWithParam<SequenceCase>
  {
  };

  TEST_P(ProxySequence, CallbacksFollowTheStateMachineAndTheGates)
  {
    const SequenceCase& c = GetParam();
    Probe probe;
    probe.comp().failActivate = c.failActivate;
    probe.comp().failExecute = c.failExecute;
    probe.comp().failReset = c.failReset;
    std::unique_ptr<Comp> record = recordFor(probe);
    SWPBase& proxy = record->proxy();
    EXPECT_EQ(RTC::INACTIVE_STATE, proxy.currentState());
    proxy.setRole(c.role);
    proxy.setExecMode(c.mode);
    // Permission stays open in every row, so what a row withholds comes from its role, its mode or
    // its state alone.
    proxy.setExecPermitted(true);
    // The component's own context has already called startup while the probe was being set up.
    // Clearing here leaves only what this proxy calls.
    probe.comp().clearEvents();
    LogMark mark;
    // goTo only files a request, and the next runCycle carries it out. For "acccrc" the first
    // cycle calls activated, the next two each call execute and state_update, and the cycle after
    // the r calls deactivated.
    for (const char* step = c.script; *step != '\0'; ++step)
      {
        switch (*step)
          {
          case 'a':
            proxy.stateMachine().goTo(RTC::ACTIVE_STATE);
            break;
          case 'r':
            // The same request serves as the reset: from ERROR it leads to the reset callback,
            // from ACTIVE to deactivated.
            proxy.stateMachine().goTo(RTC::INACTIVE_STATE);
            break;
          default:
            proxy.runCycle();
            break;
          }
      }
    // Called on the proxy directly, whatever state the script ended in. An owner's component
    // receives all three, a participant's component none.
    proxy.on_startup();
    proxy.on_shutdown();
    proxy.on_rate_changed();
    std::vector<std::string> expected = c.events;
    if (c.role == SWPBase::ROLE_OWNER)
      expected.insert(expected.end(), {"startup", "shutdown", "rate_changed"});
    EXPECT_EQ(expected, probe.comp().events());
    EXPECT_EQ(c.final, proxy.currentState());
    // A participant's proxy must not even log the call, so the missing callback is a matter of its
    // role and not of a failed call.
    if (c.role == SWPBase::ROLE_PARTICIPANT)
      {
        EXPECT_EQ(0, mark.count("SWPBase", "call on_startup"));
      }
  }

  // In the failing rows an error takes a cycle of its own. With "acccc" and a failing execute,
  // cycle 1 calls activated, cycle 2 execute without a state_update, cycle 3 deactivated and then
  // aborting, cycle 4 error. A failed activation goes through deactivated and aborting in the same
  // way. After a failed reset the state remains ERROR, so the following cycle calls error again.
  // Participants pass through the same states, but only execute and state_update reach the
  // component.
  INSTANTIATE_TEST_SUITE_P(
    Cases, ProxySequence,
    ::testing::Values(SequenceCase{"NewProxyCyclesNothing",
                                   false,
                                   false,
                                   false,
                                   SWPBase::ROLE_OWNER,
                                   SWPBase::EXEC_MODE_DELIVER,
                                   "cc",
                                   {},
                                   RTC::INACTIVE_STATE},
                      SequenceCase{"ActivateExecuteDeactivate",
                                   false,
                                   false,
                                   false,
                                   SWPBase::ROLE_OWNER,
                                   SWPBase::EXEC_MODE_DELIVER,
                                   "acccrc",
                                   {"activated", "execute", "state_update", "execute",
                                    "state_update", "deactivated"},
                                   RTC::INACTIVE_STATE},
                      SequenceCase{"ExecutionWithheld",
                                   false,
                                   false,
                                   false,
                                   SWPBase::ROLE_OWNER,
                                   SWPBase::EXEC_MODE_WITHHOLD,
                                   "accc",
                                   {"activated"},
                                   RTC::ACTIVE_STATE},
                      SequenceCase{"FailedExecuteEndsInError",
                                   false,
                                   true,
                                   false,
                                   SWPBase::ROLE_OWNER,
                                   SWPBase::EXEC_MODE_DELIVER,
                                   "acccc",
                                   {"activated", "execute", "deactivated", "aborting", "error"},
                                   RTC::ERROR_STATE},
                      SequenceCase{"FailedActivationDeactivatesFirst",
                                   true,
                                   false,
                                   false,
                                   SWPBase::ROLE_OWNER,
                                   SWPBase::EXEC_MODE_DELIVER,
                                   "acc",
                                   {"activated", "deactivated", "aborting"},
                                   RTC::ERROR_STATE},
                      SequenceCase{"ResetLeavesError",
                                   false,
                                   true,
                                   false,
                                   SWPBase::ROLE_OWNER,
                                   SWPBase::EXEC_MODE_DELIVER,
                                   "acccrc",
                                   {"activated", "execute", "deactivated", "aborting", "reset"},
                                   RTC::INACTIVE_STATE},
                      SequenceCase{
                        "FailedResetStaysInError",
                        false,
                        true,
                        true,
                        SWPBase::ROLE_OWNER,
                        SWPBase::EXEC_MODE_DELIVER,
                        "acccrcc",
                        {"activated", "execute", "deactivated", "aborting", "reset", "error"},
                        RTC::ERROR_STATE},
                      SequenceCase{"ParticipantGetsOnlyExecution",
                                   false,
                                   false,
                                   false,
                                   SWPBase::ROLE_PARTICIPANT,
                                   SWPBase::EXEC_MODE_DELIVER,
                                   "accrc",
                                   {"execute", "state_update"},
                                   RTC::INACTIVE_STATE},
                      SequenceCase{"ParticipantErrorIsSilent",
                                   false,
                                   true,
                                   false,
                                   SWPBase::ROLE_PARTICIPANT,
                                   SWPBase::EXEC_MODE_DELIVER,
                                   "acccc",
                                   {"execute"},
                                   RTC::ERROR_STATE}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

  // The status check adopts a state reported by the member's own context:
  // it replaces a pending request, keeps prev and calls nothing.
  TEST(ProxyStates, AdoptedStateReplacesAPendingRequestWithoutCallbacks)
  {
    Probe probe;
    std::unique_ptr<Comp> record = recordFor(probe);
    SWPBase& proxy = record->proxy();
    proxy.setExecPermitted(true);
    probe.comp().clearEvents();
    // No cycle runs between the request and the adopted state, so the request is still pending
    // when setState overwrites it.
    proxy.stateMachine().goTo(RTC::ACTIVE_STATE);
    proxy.stateMachine().setState(RTC::ERROR_STATE);
    const SWPBase::States states = proxy.stateMachine().getStates();
    EXPECT_EQ(RTC::ERROR_STATE, states.curr);
    // The next state has to change too. If it still said ACTIVE, the following cycle would carry
    // out the outdated request.
    EXPECT_EQ(RTC::ERROR_STATE, states.next);
    EXPECT_EQ(RTC::INACTIVE_STATE, states.prev);
    EXPECT_EQ(0, probe.comp().count("activated"));
    EXPECT_EQ(0, probe.comp().count("aborting"));
  }

  // Gates that open execution, and an ACTIVE member.
  void makeExecutable(Comp& record)
  {
    // The single cycle runs on the caller's thread and only performs the activation. The execute
    // count is therefore still 0 when the first step is commanded.
    SWPBase& proxy = record.proxy();
    proxy.setExecMode(SWPBase::EXEC_MODE_DELIVER);
    proxy.setExecPermitted(true);
    proxy.stateMachine().goTo(RTC::ACTIVE_STATE);
    proxy.runCycle();
  }

  TEST(StepwiseWorker, RecordDestroyedRightAfterConstructionStopsItsWorker)
  {
    Probe probe;
    // Repeated 50 times because scheduling decides whether the worker is already waiting when the
    // stop arrives; both orders have to end cleanly.
    for (int i = 0; i < 50; ++i)
      recordFor(probe).reset(); // the stop command is kept until the worker takes it
    EXPECT_EQ(0, probe.comp().count("execute"));
  }

  TEST(StepwiseWorker, StepCommandExecutesOnceAndFinishes)
  {
    Probe probe;
    std::unique_ptr<Comp> record = recordFor(probe);
    makeExecutable(*record);
    EXPECT_EQ(1, record->individualStepCounter());
    record->commandStep();
    // Read without waiting: commandStep itself raises the counter, before the worker has to have
    // finished anything.
    EXPECT_EQ(2, record->individualStepCounter());
    // FINISHED_EXEC is set only after the callbacks have returned, so the counts below need no
    // further waiting.
    ASSERT_TRUE(eventually([&] { return record->execStatus() == RTC::FINISHED_EXEC; }));
    EXPECT_EQ(1, probe.comp().count("execute"));
    EXPECT_EQ(1, probe.comp().count("state_update"));
    // The finished status stays until it is reset here, which lets whoever commanded the step
    // collect it at leisure.
    record->resetExecStatus();
    EXPECT_EQ(RTC::READY_TO_EXEC, record->execStatus());
    EXPECT_FALSE(record->reportNoData()); // not executing: refused
    EXPECT_EQ(RTC::READY_TO_EXEC, record->execStatus());
  }

  TEST(StepwiseWorker, ExecInfoDuringAnExecutionMeasuresUpToTheCall)
  {
    Probe probe;
    std::unique_ptr<Comp> record = recordFor(probe);
    makeExecutable(*record);
    // Has to come before the command, or the worker could run through execute before the test
    // looks at it.
    probe.comp().holdExecution(true);
    record->commandStep();
    // The execution is known to have begun before the sleep starts, so both times must cover at
    // least the 20 ms slept, which is 20000000 ns.
    ASSERT_TRUE(eventually([&] { return probe.comp().count("execute") == 1; }));
    std::this_thread::sleep_for(20ms);
    RTC::StepwiseCompExecInfo during = record->getExecInfo();
    EXPECT_EQ(probe.namingName(), std::string(during.name.in()));
    EXPECT_EQ(RTC::EXECUTING, during.status);
    // The ull factor makes the sum 64 bits wide; in 32 bits the nanoseconds would overflow from 5
    // s on.
    EXPECT_GE(during.grosTime.sec * 1000000000ull + during.grosTime.nsec, 20000000ull);
    EXPECT_GE(during.netTime.sec * 1000000000ull + during.netTime.nsec, 20000000ull);

    // The report arrives while execute is held, so the worker runs the member a second time within
    // the same step. The status becomes FINISHED_EXEC only after that second run, hence the count
    // of 2.
    EXPECT_TRUE(record->reportNoData()); // accepted while executing: runs again
    probe.comp().holdExecution(false);
    ASSERT_TRUE(eventually([&] { return record->execStatus() == RTC::FINISHED_EXEC; }));
    EXPECT_EQ(2, probe.comp().count("execute"));
    RTC::StepwiseCompExecInfo after = record->getExecInfo();
    EXPECT_EQ(RTC::FINISHED_EXEC, after.status);
    EXPECT_GE(after.grosTime.sec * 1000000000ull + after.grosTime.nsec,
              after.netTime.sec * 1000000000ull + after.netTime.nsec);
  }

  TEST(StepwiseWorker, StopDuringAnExecutionFinishesItFirst)
  {
    Probe probe;
    std::unique_ptr<Comp> record = recordFor(probe);
    makeExecutable(*record);
    probe.comp().holdExecution(true);
    record->commandStep();
    ASSERT_TRUE(eventually([&] { return probe.comp().count("execute") == 1; }));
    // wait() blocks until the worker has ended, so it runs on another thread while this one keeps
    // control of the held execution. The timeout that follows shows that it does not return in the
    // middle of an execution.
    std::future<int> stopped = std::async(std::launch::async, [&] { return record->wait(); });
    EXPECT_EQ(std::future_status::timeout, stopped.wait_for(50ms));
    // Sent after the stop so that both are pending when execute returns. The stop wins: the count
    // stays at 1, where the same report without a stop leads to 2.
    record->reportNoData(); // a repetition is not started once the stop is pending
    probe.comp().holdExecution(false);
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(10s));
    // FINALIZED, unlike FINISHED_EXEC, says that the worker itself has ended and will take no
    // further step.
    EXPECT_EQ(RTC::FINALIZED, record->execStatus());
    EXPECT_EQ(1, probe.comp().count("execute"));
  }

  TEST(StepwiseWorker, ExecutionThatThrowsFlagsTheMemberAndFinishesTheStep)
  {
    Probe probe;
    std::unique_ptr<Comp> record = recordFor(probe);
    // Must come before the exit below, since the activation cycle still calls the living
    // component.
    makeExecutable(*record);
    // A reference that no longer reaches its component makes the call throw.
    ASSERT_TRUE(probe.exit());
    record->commandStep();
    // The step has to finish in spite of the exception, or whoever waits for this member's result
    // would wait forever.
    ASSERT_TRUE(eventually([&] { return record->execStatus() == RTC::FINISHED_EXEC; }));
    // The worker only raises a flag here; the record still exists afterwards and taking the member
    // out is left to others.
    EXPECT_TRUE(record->toBeRemoved());
  }

  TEST(StepwiseWorker, NamingNameIsTheOneValueOfNamingNames)
  {
    // Taken before either probe exists, so it also covers what their own contexts log while they
    // are being set up.
    LogMark mark;
    Probe probe;
    std::unique_ptr<Comp> record = recordFor(probe);
    EXPECT_EQ(probe.namingName(), record->namingName());
    // A single name is adopted without this log line; the list is logged in the case of two names
    // below.
    EXPECT_EQ(0, mark.count("Comp", "NamingNames[1]" + probe.namingName() + ","));

    // Two naming formats give the component two names, with %n replaced by its instance name.
    Probe twoNames("StepProbe?naming.formats=first/%n.rtc,second/%n.rtc");
    const std::string expected =
      "NamingNames[2]first/" + twoNames.instance() + ".rtc,second/" + twoNames.instance() + ".rtc,";
    // Checked before the test makes its own record for this probe, so the line must come from the
    // record in the probe's own context.
    EXPECT_TRUE(mark.has("Comp", expected));
    std::unique_ptr<Comp> unnamed = recordFor(twoNames);
    // With more than one value no name is picked: the record keeps an empty name instead of the
    // first entry.
    EXPECT_EQ("", unnamed->namingName());
    RTC::TargetCompList_var targets = twoNames.ec().get_target_components();
    // The unnamed member is still listed as a target, with an empty string in its place, so the
    // list length keeps matching the number of members.
    ASSERT_EQ(1u, targets->length());
    EXPECT_STREQ("", targets[0].in());
  }
} // namespace
