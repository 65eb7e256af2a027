// State requests, adoptions and reads from other threads while a worker cycles.
#include <rtm/StateMachine.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

  // NUM_STATES is 4, the number of states before it, and sizes the machine's action tables.
  enum Life
  {
    CREATED,
    INACTIVE,
    ACTIVE,
    FAILED,
    NUM_STATES
  };

  using Holder = RTC_Utils::StateHolder<Life>;

  // Listener of its own machine. The actions run on whichever thread calls worker(), while the
  // test's other threads set the flag, hence the atomic members.
  class Member
  {
  public:
    Member() : machine(NUM_STATES)
    {
      machine.setListener(this);
      machine.setEntryAction(ACTIVE, &Member::onActivated);
      machine.setDoAction(ACTIVE, &Member::onExecute);
      machine.setExitAction(ACTIVE, &Member::onDeactivated);
      machine.setEntryAction(FAILED, &Member::onAborting);
      // The order is curr, prev, next, and equal curr and next mean no transition is pending.
      machine.setStartState({INACTIVE, INACTIVE, INACTIVE});
    }

    RTC_Utils::StateMachine<Life, Member> machine;
    std::atomic<int> actions{0};
    std::atomic<bool> failNextExecute{false};

  private:
    void onActivated(const Holder&) { ++actions; }
    void onDeactivated(const Holder&) { ++actions; }
    void onAborting(const Holder&) { ++actions; }
    void onExecute(const Holder&)
    {
      ++actions;
      // exchange reads and clears the flag in one step, so setting it once causes at most one
      // request for FAILED.
      if (failNextExecute.exchange(false))
        machine.goTo(FAILED);
    }
  };

  TEST(StateMachineConcurrency, RequestsAndOverwritesRaceWithCycles)
  {
    Member member;
    std::atomic<bool> running{true};
    std::thread worker([&] {
      while (running)
        member.machine.worker();
    });
    std::vector<std::thread> others;
    others.emplace_back([&] { // life-cycle requests from request threads
      for (int i = 0; i < 20000; ++i)
        {
          // Odd i asks for ACTIVE and even i for INACTIVE; every seventh pass also makes a coming
          // execute fail.
          member.machine.goTo(i % 2 ? ACTIVE : INACTIVE);
          if (i % 7 == 0)
            member.failNextExecute = true;
        }
    });
    others.emplace_back([&] { // a status check adopting reported states
      for (int i = 0; i < 20000; ++i)
        {
          const Holder seen = member.machine.getStates();
          // ACTIVE with another state pending is on its way out, and adopting a state now would
          // drop that transition.
          if (seen.curr == ACTIVE && seen.next != ACTIVE)
            continue;
          const Life adopted = i % 3 ? ACTIVE : INACTIVE;
          // prev has to stay INACTIVE in each adoption because the reader thread asserts it.
          member.machine.setStartState({adopted, INACTIVE, adopted});
        }
    });
    others.emplace_back([&] { // readers
      for (int i = 0; i < 20000; ++i)
        {
          const Holder seen = member.machine.getStates();
          EXPECT_EQ(seen.prev, INACTIVE); // cycles never write prev
          EXPECT_GE(seen.curr, CREATED);
          EXPECT_LT(seen.curr, NUM_STATES);
          (void)member.machine.isIn(ACTIVE);
        }
    });
    // The worker keeps cycling until the requesting threads are done, so their last calls still
    // race with it. Once it is joined too, this thread alone uses the machine.
    for (std::thread& other : others)
      other.join();
    running = false;
    worker.join();

    // Quiet again: the last request is carried out by the following cycles.
    member.failNextExecute = false;
    // From INACTIVE or FAILED the first cycle enters ACTIVE and the second executes in it; from
    // ACTIVE this cancels any pending exit. Had the failure flag stayed set, an execute here would
    // request FAILED and the check of next would not hold.
    member.machine.goTo(ACTIVE);
    member.machine.worker();
    member.machine.worker();
    EXPECT_TRUE(member.machine.isIn(ACTIVE));
    EXPECT_EQ(member.machine.getStates().next, ACTIVE);
    EXPECT_GT(member.actions.load(), 0);
  }

} // namespace
