#include <coil/Condition.h>
#include <coil/Guard.h>
#include <coil/Mutex.h>
#include <coil/Time.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
  // Long enough to only guard against a hang; a correct wake-up is immediate.
  constexpr long hangGuardSeconds = 20;

  struct Waiters
  {
    coil::Mutex mutex;
    coil::Condition<coil::Mutex> cond{mutex};
    int waiting = 0;     // waiters that reached their wait
    bool go = false;     // the predicate they wait for
    int wokenInTime = 0; // waiters whose wait returned true with go set

    void waitForGo()
    {
      coil::Guard<coil::Mutex> guard(mutex);
      ++waiting;
      bool woken = true;
      while (!go && woken)
        woken = cond.wait(hangGuardSeconds);
      if (woken && go)
        ++wokenInTime;
    }

    // Returns with the mutex held once n waiters are inside their wait.
    void lockWhenWaiting(int n)
    {
      while (true)
        {
          mutex.lock();
          if (waiting == n)
            return;
          mutex.unlock();
          coil::usleep(1000);
        }
    }
  };

  TEST(ConditionWait, TimedWaitExpiresWithFalseAndTheMutexHeld)
  {
    coil::Mutex mutex;
    coil::Condition<coil::Mutex> cond(mutex);
    mutex.lock();
    EXPECT_FALSE(cond.wait(0, 20 * 1000 * 1000));
    EXPECT_FALSE(cond.wait(0, 0));
    EXPECT_FALSE(cond.wait(-1, 0)); // a deadline in the past
    EXPECT_FALSE(mutex.trylock());  // the wait returned with the lock taken
    mutex.unlock();
  }

  TEST(ConditionWait, SignalWakesAWaiter)
  {
    Waiters w;
    std::thread waiter([&] { w.waitForGo(); });
    w.lockWhenWaiting(1);
    w.go = true;
    w.cond.signal();
    w.mutex.unlock();
    waiter.join();
    EXPECT_EQ(w.wokenInTime, 1);
  }

  TEST(ConditionWait, BroadcastWakesAllWaiters)
  {
    constexpr int waiterCount = 4;
    Waiters w;
    std::vector<std::thread> waiters;
    for (int i = 0; i < waiterCount; ++i)
      waiters.emplace_back([&] { w.waitForGo(); });
    w.lockWhenWaiting(waiterCount);
    w.go = true;
    w.cond.broadcast();
    w.mutex.unlock();
    for (std::thread& t : waiters)
      t.join();
    EXPECT_EQ(w.wokenInTime, waiterCount);
  }

  TEST(MutexTrylock, TrueMeansAcquired)
  {
    coil::Mutex mutex;
    ASSERT_TRUE(mutex.trylock());
    bool otherThreadGotIt = true;
    std::thread other([&] { otherThreadGotIt = mutex.trylock(); });
    other.join();
    EXPECT_FALSE(otherThreadGotIt);
    mutex.unlock();
    {
      coil::Guard<coil::Mutex> guard(mutex);
      EXPECT_FALSE(mutex.trylock());
    }
    EXPECT_TRUE(mutex.trylock());
    mutex.unlock();
  }
} // namespace
