/*
 * Sleeps and reads the wall clock through system calls, with TimeValue as the common time type.
 */
#include <coil/Time.h>

#include <sys/select.h>

namespace coil
{
  unsigned int sleep(unsigned int seconds)
  {
    return ::sleep(seconds);
  }

  int sleep(TimeValue interval)
  {
    if (interval.sign() < 0)
      return -1;
    timeval tv;
    tv.tv_sec = interval.sec();
    tv.tv_usec = interval.usec();
    return ::select(0, nullptr, nullptr, nullptr, &tv) < 0 ? -1 : 0;
  }

  int usleep(useconds_t usec)
  {
    // The constructor carries whole seconds over: 2500000 becomes 2 s and 500000 us, keeping
    // tv_usec below one million.
    return sleep(TimeValue(0, static_cast<long>(usec)));
  }

  TimeValue gettimeofday()
  {
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    return TimeValue(tv.tv_sec, tv.tv_usec);
  }

  int gettimeofday(struct timeval* tv, struct timezone* tz)
  {
    return ::gettimeofday(tv, tz);
  }
} // namespace coil
