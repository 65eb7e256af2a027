// Uses of the middleware's checked mutex: LOCK_CASE 0 keeps every rule and
// must compile cleanly under -Wthread-safety; each other case breaks one
// rule and must be refused.
#include <rtm/CheckedMutex.h>

namespace
{
  class Counter
  {
  public:
    void increment() RTM_EXCLUDES(m_mutex)
    {
      RTC::detail::CheckedLock lock(m_mutex);
      incrementLocked();
    }

    int value() RTM_EXCLUDES(m_mutex)
    {
#if LOCK_CASE == 1
      return m_value;
#else
      RTC::detail::CheckedLock lock(m_mutex);
      return m_value;
#endif
    }

    void reset() RTM_EXCLUDES(m_mutex)
    {
      {
        RTC::detail::CheckedLock lock(m_mutex);
      }
#if LOCK_CASE == 2
      m_value = 0;
#endif
    }

    void incrementTwice() RTM_EXCLUDES(m_mutex)
    {
#if LOCK_CASE == 3
      incrementLocked();
#elif LOCK_CASE == 4
      RTC::detail::CheckedLock lock(m_mutex);
      increment();
#else
      increment();
      increment();
#endif
    }

  private:
    void incrementLocked() RTM_REQUIRES(m_mutex)
    {
      ++m_value;
    }

    RTC::detail::CheckedMutex m_mutex;
    int m_value RTM_GUARDED_BY(m_mutex) = 0;
  };
} // namespace

int useCounter()
{
  Counter counter;
  counter.incrementTwice();
  counter.reset();
  return counter.value();
}
