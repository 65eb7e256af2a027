#ifndef COIL_TIME_H
#define COIL_TIME_H

#include <sys/time.h>
#include <unistd.h>

#include <coil/TimeValue.h>

namespace coil
{
  // Sleeps whole seconds; returns the seconds left when interrupted.
  unsigned int sleep(unsigned int seconds);

  // Sleeps for the span (select based, microsecond resolution).
  // Returns 0, or -1 at once for a negative span or when interrupted.
  // Note: a double argument selects sleep(unsigned int); pass a TimeValue
  // explicitly to sleep for a fraction of a second.
  int sleep(TimeValue interval);

  // Sleeps usec microseconds; returns as sleep(TimeValue).
  int usleep(useconds_t usec);

  // The time of day with microsecond resolution.
  TimeValue gettimeofday();
  int gettimeofday(struct timeval* tv, struct timezone* tz);
} // namespace coil

#endif // COIL_TIME_H
