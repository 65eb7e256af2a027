// A std::mutex the compiler knows as a lock, and its scoped holder: members
// declared RTM_GUARDED_BY such a mutex may be touched only while it is held
// (checked by Clang's -Wthread-safety).
#ifndef RTM_CHECKEDMUTEX_H
#define RTM_CHECKEDMUTEX_H

#include <rtm/ThreadAnnotations.h>

#include <mutex>

namespace RTC
{
  namespace detail
  {
    class RTM_CAPABILITY("mutex") CheckedMutex
    {
    public:
      CheckedMutex() = default;
      CheckedMutex(const CheckedMutex&) = delete;
      CheckedMutex& operator=(const CheckedMutex&) = delete;

      void lock() RTM_ACQUIRE() { m_mutex.lock(); }
      void unlock() RTM_RELEASE() { m_mutex.unlock(); }

    private:
      friend class CheckedLock;
      std::mutex m_mutex;
    };

    // Holds the mutex from construction to destruction. A condition
    // variable waits on waitable(), which unlocks and relocks the mutex
    // within the wait, as it does for any lock.
    class RTM_SCOPED_CAPABILITY CheckedLock
    {
    public:
      explicit CheckedLock(CheckedMutex& mutex) RTM_ACQUIRE(mutex) : m_lock(mutex.m_mutex) {}
      ~CheckedLock() RTM_RELEASE() {}
      CheckedLock(const CheckedLock&) = delete;
      CheckedLock& operator=(const CheckedLock&) = delete;

      std::unique_lock<std::mutex>& waitable() { return m_lock; }

    private:
      std::unique_lock<std::mutex> m_lock;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_CHECKEDMUTEX_H
