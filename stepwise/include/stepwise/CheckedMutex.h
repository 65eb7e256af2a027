// A coil::Mutex the compiler knows as a lock, and its scoped holders:
// members declared STEPWISE_GUARDED_BY such a mutex may be touched only
// while it is held (checked by Clang's -Wthread-safety).
#ifndef STEPWISE_CHECKEDMUTEX_H
#define STEPWISE_CHECKEDMUTEX_H

#include "stepwise/ThreadAnnotations.h"

#include <coil/Mutex.h>

namespace stepwise
{
  class STEPWISE_CAPABILITY("mutex") CheckedMutex
  {
  public:
    CheckedMutex() = default;
    CheckedMutex(const CheckedMutex&) = delete;
    CheckedMutex& operator=(const CheckedMutex&) = delete;

    void lock() STEPWISE_ACQUIRE() { m_mutex.lock(); }
    void unlock() STEPWISE_RELEASE() { m_mutex.unlock(); }

    // The mutex beneath, for a coil::Condition, whose waits unlock and
    // relock it as for any lock.
    coil::Mutex& native() { return m_mutex; }

  private:
    coil::Mutex m_mutex;
  };

  // Holds the mutex from construction to destruction.
  class STEPWISE_SCOPED_CAPABILITY CheckedGuard
  {
  public:
    explicit CheckedGuard(CheckedMutex& mutex) STEPWISE_ACQUIRE(mutex) : m_mutex(mutex)
    {
      m_mutex.lock();
    }
    ~CheckedGuard() STEPWISE_RELEASE() { m_mutex.unlock(); }
    CheckedGuard(const CheckedGuard&) = delete;
    CheckedGuard& operator=(const CheckedGuard&) = delete;

  private:
    CheckedMutex& m_mutex;
  };

  // Releases a held mutex from construction to destruction.
  class STEPWISE_SCOPED_CAPABILITY CheckedUnlock
  {
  public:
    explicit CheckedUnlock(CheckedMutex& mutex) STEPWISE_RELEASE(mutex) : m_mutex(mutex)
    {
      m_mutex.unlock();
    }
    ~CheckedUnlock() STEPWISE_RELEASE() { m_mutex.lock(); }
    CheckedUnlock(const CheckedUnlock&) = delete;
    CheckedUnlock& operator=(const CheckedUnlock&) = delete;

  private:
    CheckedMutex& m_mutex;
  };
} // namespace stepwise

#endif // STEPWISE_CHECKEDMUTEX_H
