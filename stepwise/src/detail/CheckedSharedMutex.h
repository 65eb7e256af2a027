// A std::shared_timed_mutex the compiler knows as a lock held either shared
// or alone, and its scoped holders: members declared STEPWISE_GUARDED_BY it
// may be read under either hold and written only under the sole one
// (checked by Clang's -Wthread-safety).
#ifndef STEPWISE_DETAIL_CHECKEDSHAREDMUTEX_H
#define STEPWISE_DETAIL_CHECKEDSHAREDMUTEX_H

#include "stepwise/ThreadAnnotations.h"

#include <shared_mutex>

namespace stepwise
{
  class STEPWISE_CAPABILITY("shared mutex") CheckedSharedMutex
  {
  public:
    CheckedSharedMutex() = default;
    CheckedSharedMutex(const CheckedSharedMutex&) = delete;
    CheckedSharedMutex& operator=(const CheckedSharedMutex&) = delete;

    void lock() STEPWISE_ACQUIRE() { m_mutex.lock(); }
    void unlock() STEPWISE_RELEASE() { m_mutex.unlock(); }
    void lockShared() STEPWISE_ACQUIRE_SHARED() { m_mutex.lock_shared(); }
    void unlockShared() STEPWISE_RELEASE_SHARED() { m_mutex.unlock_shared(); }

  private:
    std::shared_timed_mutex m_mutex;
  };

  // Holds the mutex shared from construction to destruction.
  class STEPWISE_SCOPED_CAPABILITY SharedHold
  {
  public:
    explicit SharedHold(CheckedSharedMutex& mutex) STEPWISE_ACQUIRE_SHARED(mutex) : m_mutex(mutex)
    {
      m_mutex.lockShared();
    }
    ~SharedHold() STEPWISE_RELEASE() { m_mutex.unlockShared(); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

  private:
    CheckedSharedMutex& m_mutex;
  };

  // Holds the mutex alone from construction to destruction.
  class STEPWISE_SCOPED_CAPABILITY SoleHold
  {
  public:
    explicit SoleHold(CheckedSharedMutex& mutex) STEPWISE_ACQUIRE(mutex) : m_mutex(mutex)
    {
      m_mutex.lock();
    }
    ~SoleHold() STEPWISE_RELEASE() { m_mutex.unlock(); }
    SoleHold(const SoleHold&) = delete;
    SoleHold& operator=(const SoleHold&) = delete;

  private:
    CheckedSharedMutex& m_mutex;
  };
} // namespace stepwise

#endif // STEPWISE_DETAIL_CHECKEDSHAREDMUTEX_H
