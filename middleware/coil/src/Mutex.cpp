/*
 * Wraps one pthread mutex with default attributes, initialised by the constructor and destroyed
 * with the object; the name is ignored.
 */
#include <coil/Mutex.h>

namespace coil
{
  Mutex::Mutex(const char* /*name*/)
  {
    pthread_mutex_init(&mutex_, nullptr);
  }

  Mutex::~Mutex()
  {
    pthread_mutex_destroy(&mutex_);
  }

  void Mutex::lock()
  {
    pthread_mutex_lock(&mutex_);
  }

  void Mutex::unlock()
  {
    pthread_mutex_unlock(&mutex_);
  }

  bool Mutex::trylock()
  {
    return pthread_mutex_trylock(&mutex_) == 0;
  }
} // namespace coil
