/*
 * Checks the life of a coil::Task thread: activate() starts it, svc() runs on it, finalize()
 * follows, and wait() blocks until that is over. Most tests use GatedTask, which holds svc() at a
 * gate so that the test thread decides when a run may end. Its counters and gate flag are shared
 * by both threads under one mutex, and a single condition variable announces each change. The last
 * two tests let finalize() delete or restart the task from the task's own thread.
 */
#include <coil/Task.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace
{
  // Guards only against a hang; every wait below ends as soon as the
  // awaited event happens.
  constexpr auto hangGuard = std::chrono::seconds(20);

  // A task whose svc() blocks until released, counting its runs.
  class GatedTask : public coil::Task
  {
  public:
    int svc() override
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_started;
      m_changed.notify_all();
      // The flag is kept, so a release() that comes before this wait is not lost.
      m_changed.wait_for(lock, hangGuard, [this] { return m_released; });
      // Closes the gate again, so a second run blocks until its own release().
      m_released = false;
      ++m_finishedSvc;
      return 0;
    }

    void finalize() override
    {
      // Comes before the count, so awaitFinalized() cannot report a run whose base finalize() is
      // still under way.
      coil::Task::finalize();
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_finalized;
      m_changed.notify_all();
    }

    void release()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_released = true;
      m_changed.notify_all();
    }

    bool awaitStarted(int n)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      return m_changed.wait_for(lock, hangGuard, [&] { return m_started >= n; });
    }

    bool awaitFinalized(int n)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      return m_changed.wait_for(lock, hangGuard, [&] { return m_finalized >= n; });
    }

    int started()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_started;
    }

    int finalized()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_finalized;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    int m_started = 0;
    int m_finishedSvc = 0;
    int m_finalized = 0;
  };

  TEST(TaskLifecycle, ActivatingARunningTaskStartsNoSecondThread)
  {
    GatedTask task;
    task.activate();
    // Without this the extra activate() calls could come before svc() has begun and would not test
    // a task known to be inside it.
    ASSERT_TRUE(task.awaitStarted(1));
    task.activate();
    task.activate();
    task.release();
    EXPECT_EQ(task.wait(), 0);
    EXPECT_EQ(task.started(), 1);
    EXPECT_EQ(task.finalized(), 1);
  }

  TEST(TaskLifecycle, WaitReturnsOnlyAfterSvcAndFinalizeRan)
  {
    GatedTask task;
    task.activate();
    ASSERT_TRUE(task.awaitStarted(1));
    // Several threads waiting at once must all block until the end.
    std::vector<std::future<int>> finalizedSeenByWaiters;
    for (int i = 0; i < 3; ++i)
      finalizedSeenByWaiters.push_back(std::async(std::launch::async, [&] {
        // finalized() is read straight after wait() returns; a waiter let through too early would
        // see 0 instead of 1.
        task.wait();
        return task.finalized();
      }));
    task.release();
    for (std::future<int>& seen : finalizedSeenByWaiters)
      EXPECT_EQ(seen.get(), 1);
  }

  TEST(TaskLifecycle, TaskCanBeActivatedAgainAfterItsThreadEnded)
  {
    GatedTask task;
    task.activate();
    ASSERT_TRUE(task.awaitStarted(1));
    task.release();
    ASSERT_TRUE(task.awaitFinalized(1)); // ended, but nobody waited

    // No wait() separates the two runs, so activate() must cope with a finished thread that was
    // never waited for.
    task.activate();
    ASSERT_TRUE(task.awaitStarted(2));
    task.release();
    task.wait();
    EXPECT_EQ(task.finalized(), 2);
  }

  TEST(TaskLifecycle, WaitWithoutAThreadReturnsAtOnce)
  {
    GatedTask task;
    EXPECT_EQ(task.wait(), 0);
    EXPECT_EQ(task.wait(), 0);
    EXPECT_EQ(task.started(), 0);
  }

  TEST(TaskLifecycle, FinalizeMayDeleteTheTask)
  {
    class SelfDeletingTask : public coil::Task
    {
    public:
      // The promise belongs to the test and is held by reference, because the task is gone by the
      // time the result is looked at.
      explicit SelfDeletingTask(std::promise<void>& destroyed) : m_destroyed(destroyed) {}
      ~SelfDeletingTask() override { m_destroyed.set_value(); }
      void finalize() override
      {
        coil::Task::finalize();
        // Must stay the last statement, since no member may be touched afterwards.
        delete this;
      }

    private:
      std::promise<void>& m_destroyed;
    };

    std::promise<void> destroyed;
    std::future<void> done = destroyed.get_future();
    (new SelfDeletingTask(destroyed))->activate();
    EXPECT_EQ(done.wait_for(hangGuard), std::future_status::ready);
  }

  TEST(TaskLifecycle, FinalizeMayReactivateTheTask)
  {
    // Runs svc twice: the first finalize() starts the second run from the
    // task's own thread.
    class RestartingTask : public coil::Task
    {
    public:
      std::atomic<int> runs{0};
      int svc() override
      {
        ++runs;
        return 0;
      }
      void finalize() override
      {
        coil::Task::finalize();
        // svc() has already counted its run, so this holds after the first run only; after the
        // second, runs is 2 and the chain stops.
        if (runs == 1)
          activate();
      }
    };

    RestartingTask task;
    task.activate();
    task.wait(); // the first thread started the second before it ended
    task.wait();
    EXPECT_EQ(task.runs, 2);
  }
} // namespace
