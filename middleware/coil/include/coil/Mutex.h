#ifndef COIL_MUTEX_H
#define COIL_MUTEX_H

#include <pthread.h>

namespace coil
{
  // A non-recursive mutex. Locking it twice from the same thread is
  // undefined behaviour, as with any default POSIX mutex.
  class Mutex
  {
  public:
    // The name is accepted for source compatibility and not used.
    explicit Mutex(const char* name = nullptr);
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

    // Tries to take the lock without blocking.
    // Returns true when the lock was acquired, false when another owner
    // holds it (the std::mutex::try_lock convention).
    bool trylock();

    // The underlying POSIX mutex; coil::Condition waits on it.
    pthread_mutex_t mutex_;
  };
} // namespace coil

#endif // COIL_MUTEX_H
