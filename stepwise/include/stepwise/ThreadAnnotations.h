// Clang's thread-safety attributes: with -Wthread-safety the compiler checks
// that what a lock guards is touched only with the lock held, and that a
// function that needs a lock is called with it. Compilers without the
// attributes see nothing.
#ifndef STEPWISE_THREADANNOTATIONS_H
#define STEPWISE_THREADANNOTATIONS_H

#if defined(__has_attribute)
#if __has_attribute(capability)
#define STEPWISE_THREAD_ANNOTATION(x) __attribute__((x))
#endif
#endif
#ifndef STEPWISE_THREAD_ANNOTATION
#define STEPWISE_THREAD_ANNOTATION(x)
#endif

#define STEPWISE_CAPABILITY(name) STEPWISE_THREAD_ANNOTATION(capability(name))
#define STEPWISE_SCOPED_CAPABILITY STEPWISE_THREAD_ANNOTATION(scoped_lockable)
#define STEPWISE_GUARDED_BY(lock) STEPWISE_THREAD_ANNOTATION(guarded_by(lock))
#define STEPWISE_REQUIRES(...) STEPWISE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define STEPWISE_ACQUIRE(...) STEPWISE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define STEPWISE_ACQUIRE_SHARED(...)                                                               \
  STEPWISE_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define STEPWISE_RELEASE(...) STEPWISE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define STEPWISE_RELEASE_SHARED(...)                                                               \
  STEPWISE_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define STEPWISE_EXCLUDES(...) STEPWISE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

#endif // STEPWISE_THREADANNOTATIONS_H
