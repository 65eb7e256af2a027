// State machine cycles: action order, pending transitions, state accessors.
#include <rtm/StateMachine.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

  // The numbers appear in the recorded events: ACTIVE is 2 and FAILED is 3, so "exit 2" leaves
  // ACTIVE and "entry 3" enters FAILED. Reordering the states breaks the expected strings.
  enum Life
  {
    CREATED,
    INACTIVE,
    ACTIVE,
    FAILED,
    NUM_STATES
  };

  using Holder = RTC_Utils::StateHolder<Life>;

  // Records every action as "<action> <state>" and can request a state from
  // inside one chosen action, as a component callback that fails would.
  class Recorder
  {
  public:
    using Machine = RTC_Utils::StateMachine<Life, Recorder>;

    // INACTIVE gets no actions, so a cycle resting there records nothing. FAILED gets no pre-do or
    // post-do, so a cycle resting there records just "do 3".
    Recorder() : machine(NUM_STATES)
    {
      machine.setListener(this);
      machine.setEntryAction(ACTIVE, &Recorder::onEntry);
      machine.setPreDoAction(ACTIVE, &Recorder::onPreDo);
      machine.setDoAction(ACTIVE, &Recorder::onDo);
      machine.setPostDoAction(ACTIVE, &Recorder::onPostDo);
      machine.setExitAction(ACTIVE, &Recorder::onExit);
      machine.setEntryAction(FAILED, &Recorder::onEntry);
      machine.setDoAction(FAILED, &Recorder::onDo);
      machine.setExitAction(FAILED, &Recorder::onExit);
      machine.setStartState({INACTIVE, INACTIVE, INACTIVE});
    }

    // One cycle; returns the actions it ran.
    std::vector<std::string> cycle()
    {
      events.clear();
      machine.worker();
      return events;
    }

    Machine machine;
    std::vector<std::string> events;
    // Not cleared by cycle(), unlike events, so its indexes run on across cycles.
    std::vector<Holder> seen; // the states each action received
    // Stays set after it matches, so the same action requests again if it runs again. Left empty
    // it matches nothing, as each event holds at least an action name and a number.
    std::string requestIn;    // action that requests `request`, e.g. "do 2"
    Life request = FAILED;

  private:
    // The event is stored before the request is made, so the requesting action is itself part of
    // the expected list. goTo() is called here from inside worker(), on the same thread.
    void record(const char* action, const Holder& states, Life state)
    {
      const std::string event = std::string(action) + " " + std::to_string(state);
      events.push_back(event);
      seen.push_back(states);
      if (event == requestIn)
        machine.goTo(request);
    }
    void onEntry(const Holder& s) { record("entry", s, s.curr); }
    void onPreDo(const Holder& s) { record("predo", s, s.curr); }
    void onDo(const Holder& s) { record("do", s, s.curr); }
    void onPostDo(const Holder& s) { record("postdo", s, s.curr); }
    void onExit(const Holder& s) { record("exit", s, s.curr); }
  };

  using Events = std::vector<std::string>;

  TEST(StateMachineCycle, RunsEntryThenDoActionsEachCycleThenExit)
  {
    Recorder r;
    EXPECT_EQ(r.cycle(), Events{});
    r.machine.goTo(ACTIVE);
    EXPECT_EQ(r.machine.getState(), INACTIVE); // only a cycle changes state
    // The cycle that makes the transition runs the entry action alone; the do actions start with
    // the following cycle.
    EXPECT_EQ(r.cycle(), Events{"entry 2"});
    EXPECT_TRUE(r.machine.isIn(ACTIVE));
    EXPECT_EQ(r.cycle(), (Events{"predo 2", "do 2", "postdo 2"}));
    EXPECT_EQ(r.cycle(), (Events{"predo 2", "do 2", "postdo 2"}));
    r.machine.goTo(INACTIVE);
    // A pending exit takes the place of the do actions for that cycle.
    EXPECT_EQ(r.cycle(), Events{"exit 2"});
    EXPECT_EQ(r.machine.getState(), INACTIVE);
    EXPECT_EQ(r.cycle(), Events{});
  }

  TEST(StateMachineCycle, RequestDuringACycleTakesEffectOnTheNextOne)
  {
    const struct
    {
      const char* requestIn;
      Events sameCycle;
      // Still ACTIVE in each case, because a request changes only next and leaves curr to the
      // following cycle.
      Life stateAfter;
    } cases[] = {
      // Failing pre-do, do or post-do: the rest of the cycle is skipped.
      {"predo 2", {"predo 2"}, ACTIVE},
      {"do 2", {"predo 2", "do 2"}, ACTIVE},
      {"postdo 2", {"predo 2", "do 2", "postdo 2"}, ACTIVE},
    };
    for (const auto& c : cases)
      {
        Recorder r;
        r.machine.goTo(ACTIVE);
        // Gets the entry into ACTIVE out of the way before requestIn is set. For "do 2" the next
        // cycle then runs pre-do and do, skips post-do because FAILED is now pending, and the one
        // after runs exit 2 and entry 3.
        r.cycle();
        r.requestIn = c.requestIn;
        EXPECT_EQ(r.cycle(), c.sameCycle) << c.requestIn;
        EXPECT_EQ(r.machine.getState(), c.stateAfter) << c.requestIn;
        EXPECT_EQ(r.cycle(), (Events{"exit 2", "entry 3"})) << c.requestIn;
        EXPECT_EQ(r.cycle(), Events{"do 3"}) << c.requestIn;
      }
  }

  TEST(StateMachineCycle, FailingEntryStillEntersAndLeavesOnTheNextCycle)
  {
    Recorder r;
    r.requestIn = "entry 2";
    r.machine.goTo(ACTIVE);
    EXPECT_EQ(r.cycle(), Events{"entry 2"});
    // The entry action's request must survive the end of the transition: were next reset to ACTIVE
    // once the entry is done, the failure would be lost.
    const Holder afterEntry = r.machine.getStates();
    EXPECT_EQ(afterEntry.curr, ACTIVE);
    EXPECT_EQ(afterEntry.next, FAILED);
    EXPECT_EQ(r.cycle(), (Events{"exit 2", "entry 3"}));
    EXPECT_EQ(r.machine.getState(), FAILED);
  }

  TEST(StateMachineCycle, ExitRequestingTheCurrentStateCancelsTheTransition)
  {
    Recorder r;
    // Puts the machine in FAILED without running its entry action.
    r.machine.setStartState({FAILED, FAILED, FAILED});
    r.requestIn = "exit 3"; // a reset that fails again
    r.machine.goTo(INACTIVE);
    // The exit action sets next back to FAILED, which equals curr, so neither INACTIVE nor FAILED
    // is entered. The exit action has run all the same, with no entry action to match it, and the
    // next cycle goes on with do.
    EXPECT_EQ(r.cycle(), Events{"exit 3"});
    const Holder states = r.machine.getStates();
    EXPECT_EQ(states.curr, FAILED);
    EXPECT_EQ(states.next, FAILED);
    EXPECT_EQ(r.cycle(), Events{"do 3"});
  }

  TEST(StateMachineCycle, ActionsSeeTheStatesOfTheirStepAndPrevIsKept)
  {
    Recorder r;
    // Three different values in the order curr, prev, next, so a mix-up between the fields shows
    // in the checks below.
    r.machine.setStartState({INACTIVE, CREATED, ACTIVE});
    r.cycle();
    // Leaving INACTIVE records nothing, so the entry into ACTIVE is the single call.
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].curr, ACTIVE); // entry gets the state being entered
    EXPECT_EQ(r.seen[0].next, ACTIVE);
    EXPECT_EQ(r.seen[0].prev, CREATED);
    r.machine.goTo(INACTIVE);
    r.cycle();
    EXPECT_EQ(r.seen[1].curr, ACTIVE); // exit gets the state being left
    EXPECT_EQ(r.seen[1].next, INACTIVE);
    // Two transitions have run and prev still holds the value given to setStartState; cycles do
    // not update it.
    EXPECT_EQ(r.machine.getStates().prev, CREATED);
  }

  class TransitionRecorder
  {
  public:
    void onTransit(const Holder& s) { transitions.push_back(s); }
    std::vector<Holder> transitions;
  };

  TEST(StateMachineCycle, TransitionActionRunsBetweenExitAndEntry)
  {
    TransitionRecorder listener;
    RTC_Utils::StateMachine<Life, TransitionRecorder> machine(NUM_STATES);
    machine.setListener(&listener);
    EXPECT_TRUE(machine.setTransitionAction(&TransitionRecorder::onTransit));
    machine.setStartState({INACTIVE, INACTIVE, INACTIVE});
    // With next equal to curr there is no transition, so the action must not be called.
    machine.worker();
    EXPECT_TRUE(listener.transitions.empty());
    machine.goTo(ACTIVE);
    machine.worker();
    ASSERT_EQ(listener.transitions.size(), 1u);
    // The action still sees the old state as curr, so it runs before the machine switches to next.
    EXPECT_EQ(listener.transitions[0].curr, INACTIVE);
    EXPECT_EQ(listener.transitions[0].next, ACTIVE);
  }

  TEST(StateMachineStates, StartStateReplacesStatesWithoutRunningActions)
  {
    Recorder r;
    r.machine.goTo(ACTIVE);
    // Overwrites next as well, so the request for ACTIVE above is gone. What remains is curr
    // ACTIVE with INACTIVE pending, hence the single exit in the next cycle.
    r.machine.setStartState({ACTIVE, CREATED, INACTIVE});
    EXPECT_TRUE(r.events.empty());
    const Holder states = r.machine.getStates();
    EXPECT_EQ(states.curr, ACTIVE);
    EXPECT_EQ(states.prev, CREATED);
    EXPECT_EQ(states.next, INACTIVE);
    EXPECT_EQ(r.cycle(), Events{"exit 2"});
  }

  TEST(StateMachineStates, GoToTheCurrentStateCancelsAPendingRequest)
  {
    Recorder r;
    r.machine.goTo(ACTIVE);
    // Sets next back to the current state, which leaves the cycle nothing to do.
    r.machine.goTo(INACTIVE);
    EXPECT_EQ(r.cycle(), Events{});
    EXPECT_EQ(r.machine.getState(), INACTIVE);
  }

  TEST(StateMachineStates, StatesOutsideTheTablesAreRefusedAndIgnored)
  {
    Recorder r;
    // NUM_STATES is 4, one past the last table index, and -1 below tries the other end. The
    // setters report a bad state by returning false.
    EXPECT_FALSE(r.machine.setEntryAction(NUM_STATES, nullptr));
    EXPECT_FALSE(r.machine.setDoAction(static_cast<Life>(-1), nullptr));
    // Unlike the setters, goTo() takes the value: the machine really moves to state 4, and cycles
    // must find no action for it instead of reading past the tables.
    r.machine.goTo(NUM_STATES);
    EXPECT_EQ(r.cycle(), Events{}); // no entry action exists for it
    EXPECT_EQ(r.machine.getState(), NUM_STATES);
    EXPECT_EQ(r.cycle(), Events{});
  }

  TEST(StateMachineStates, MachineWithoutListenerOnlyChangesStates)
  {
    // No setListener() call, so a cycle has no object to call actions on and must still carry out
    // the transition.
    RTC_Utils::StateMachine<Life, Recorder> machine(NUM_STATES);
    machine.setStartState({INACTIVE, INACTIVE, INACTIVE});
    machine.goTo(ACTIVE);
    machine.worker();
    EXPECT_EQ(machine.getState(), ACTIVE);
  }

  TEST(StateMachineStates, CopyKeepsStatesAndActionsOnTheNewListener)
  {
    Recorder original;
    original.machine.goTo(ACTIVE);
    original.cycle();
    Recorder copy;
    copy.machine = original.machine;
    // The assignment brings over the states and the action tables; this call makes the actions run
    // on the copy.
    copy.machine.setListener(&copy);
    EXPECT_TRUE(copy.machine.isIn(ACTIVE));
    // Drops the "entry 2" left by the earlier cycle, so that the last check on these events
    // catches actions that reached the old listener.
    original.events.clear();
    EXPECT_EQ(copy.cycle(), (Events{"predo 2", "do 2", "postdo 2"}));
    EXPECT_TRUE(original.events.empty());

    Recorder::Machine constructed(original.machine);
    EXPECT_TRUE(constructed.isIn(ACTIVE));
  }

  TEST(StateMachineStates, SetNopFillsEveryTable)
  {
    TransitionRecorder listener;
    RTC_Utils::StateMachine<Life, TransitionRecorder> machine(NUM_STATES);
    machine.setListener(&listener);
    // The same function goes into each per-state table, so the listener's vector counts actions of
    // all kinds.
    machine.setNOP(&TransitionRecorder::onTransit);
    machine.setStartState({INACTIVE, INACTIVE, ACTIVE});
    machine.worker(); // exit of INACTIVE, entry of ACTIVE
    machine.worker(); // pre-do, do, post-do of ACTIVE
    // Two from the first cycle and three from the second. A sixth would mean that setNOP had also
    // set the transition action, which runs between exit and entry.
    EXPECT_EQ(listener.transitions.size(), 5u);
  }

} // namespace
