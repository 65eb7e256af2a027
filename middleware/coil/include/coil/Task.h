#ifndef COIL_TASK_H
#define COIL_TASK_H

#include <mutex>
#include <thread>
#include <vector>

namespace coil
{
  // An active object: activate() runs svc() in a thread of its own.
  //
  // Life cycle of the thread:
  //  - activate() starts a thread only while the internal count is 0, and
  //    sets the count to 1; activating a running task does nothing.
  //  - when svc() returns, the thread calls finalize(); the base version
  //    calls reset(), which sets the count back to 0, so the task can be
  //    activated again afterwards.
  //  - wait() joins every thread the task has started and nobody joined
  //    yet; with none it returns at once. Called from the task's own thread
  //    (from svc() or finalize()) it returns at once, since a thread cannot
  //    join itself; activate() from there starts the next thread, which the
  //    owner's wait() joins in turn.
  //
  // The destructor does NOT join. The owner must call wait() (after making
  // svc() return) before destroying the task; destroying a task whose
  // thread still runs leaves that thread using a dead object. An override
  // of finalize() may delete the task: its thread does not touch the task
  // after finalize() returns.
  //
  // activate(), wait() and reset() may be called from different threads.
  class Task
  {
  public:
    Task();
    virtual ~Task();

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    virtual int open(void* args = nullptr);     // returns 0
    virtual int close(unsigned long flags = 0); // returns 0
    virtual int svc();                          // the thread body; returns 0
    virtual void activate();
    virtual int wait();    // returns 0
    virtual int suspend(); // no effect; returns 0
    virtual int resume();  // no effect; returns 0
    virtual void reset();
    // Called by the task's thread after svc() returned.
    virtual void finalize();

    // Thread entry: runs svc() then finalize() of the Task at args.
    static void* svc_run(void* args = nullptr);

  private:
    // Whether the calling thread is one this task started.
    bool isOwnThread() const;
    // Joins every thread in m_threads except the caller's own.
    void joinStartedThreads();

    // Lock order: m_joinMutex before m_stateMutex.
    // Serialises joins, so a second waiter returns only after the first
    // one's join ended.
    std::mutex m_joinMutex;
    // Guards m_count and m_threads; never held while joining or while
    // svc()/finalize() run.
    std::mutex m_stateMutex;
    int m_count;
    std::vector<std::thread> m_threads; // started, not yet joined
  };
} // namespace coil

#endif // COIL_TASK_H
