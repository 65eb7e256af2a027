// Clang's thread-safety attributes: with -Wthread-safety the compiler checks
// that what a lock guards is touched only with the lock held, and that a
// function that needs a lock is called with it. Compilers without the
// attributes see nothing.
#ifndef RTM_THREADANNOTATIONS_H
#define RTM_THREADANNOTATIONS_H

#if defined(__has_attribute)
#if __has_attribute(capability)
#define RTM_THREAD_ANNOTATION(x) __attribute__((x))
#endif
#endif
#ifndef RTM_THREAD_ANNOTATION
#define RTM_THREAD_ANNOTATION(x)
#endif

#define RTM_CAPABILITY(name) RTM_THREAD_ANNOTATION(capability(name))
#define RTM_SCOPED_CAPABILITY RTM_THREAD_ANNOTATION(scoped_lockable)
#define RTM_GUARDED_BY(lock) RTM_THREAD_ANNOTATION(guarded_by(lock))
#define RTM_REQUIRES(...) RTM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define RTM_ACQUIRE(...) RTM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RTM_RELEASE(...) RTM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RTM_EXCLUDES(...) RTM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

#endif // RTM_THREADANNOTATIONS_H
