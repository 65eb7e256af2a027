#ifndef COIL_CONDITION_H
#define COIL_CONDITION_H

#include <pthread.h>
#include <time.h>

namespace coil
{
  namespace detail
  {
    // The CLOCK_MONOTONIC time sec seconds plus nsec nanoseconds from now,
    // normalised (0 <= tv_nsec < 1e9) for any signs of sec and nsec.
    timespec monotonicDeadline(long sec, long nsec);
  } // namespace detail

  // A condition variable bound to one mutex M (a type with a public
  // pthread_mutex_t member mutex_, such as coil::Mutex). Every wait must be
  // called with that mutex held; it is released while waiting and held
  // again on return.
  //
  // Timed waits measure the relative time-out on the monotonic clock, so a
  // change of the wall clock neither shortens nor stretches them.
  template <class M>
  class Condition
  {
  public:
    explicit Condition(M& mutex) : m_mutex(mutex)
    {
      pthread_condattr_t attr;
      pthread_condattr_init(&attr);
      pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
      pthread_cond_init(&m_cond, &attr);
      pthread_condattr_destroy(&attr);
    }
    ~Condition() { pthread_cond_destroy(&m_cond); }

    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // Wakes one waiter.
    void signal() { pthread_cond_signal(&m_cond); }

    // Wakes all waiters.
    void broadcast() { pthread_cond_broadcast(&m_cond); }

    // Waits until woken. Returns true on success. Like every condition
    // variable it may wake spuriously: callers re-check their predicate.
    bool wait() { return pthread_cond_wait(&m_cond, &m_mutex.mutex_) == 0; }

    // Waits at most sec seconds plus nsec nanoseconds from now.
    // Returns true if woken, false when the time-out expired.
    bool wait(long sec, long nsec = 0)
    {
      timespec deadline = detail::monotonicDeadline(sec, nsec);
      return pthread_cond_timedwait(&m_cond, &m_mutex.mutex_, &deadline) == 0;
    }

  private:
    pthread_cond_t m_cond;
    M& m_mutex;
  };
} // namespace coil

#endif // COIL_CONDITION_H
