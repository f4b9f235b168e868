// Clang thread-safety attributes (-Wthread-safety). They state which lock
// guards a field and which lock a function expects, so the compiler checks
// every access; under GCC they expand to nothing.
#pragma once

#if defined(__clang__)
#define OSTREVIN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define OSTREVIN_THREAD_ANNOTATION(x)
#endif

// A class that is a lock ("mutex" names the kind in the warnings).
#define CAPABILITY(x) OSTREVIN_THREAD_ANNOTATION(capability(x))
// A class that holds a lock for its own lifetime (MutexLock).
#define SCOPED_CAPABILITY OSTREVIN_THREAD_ANNOTATION(scoped_lockable)
// The field is read and written only while holding lock x.
#define GUARDED_BY(x) OSTREVIN_THREAD_ANNOTATION(guarded_by(x))
// What the pointer points to is read and written only while holding lock x.
#define PT_GUARDED_BY(x) OSTREVIN_THREAD_ANNOTATION(pt_guarded_by(x))
// The caller holds these locks exclusively (or at least shared).
#define REQUIRES(...) OSTREVIN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) OSTREVIN_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
// The function takes (or gives up) these locks, exclusively or shared.
#define ACQUIRE(...) OSTREVIN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) OSTREVIN_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) OSTREVIN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) OSTREVIN_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
// The function takes the locks when it returns the first argument (true).
#define TRY_ACQUIRE(...) OSTREVIN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define TRY_ACQUIRE_SHARED(...) OSTREVIN_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))
// The caller must not hold these locks (the function takes them itself).
#define EXCLUDES(...) OSTREVIN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function checks at run time that the lock is held; from here on the
// analysis assumes it is.
#define ASSERT_CAPABILITY(x) OSTREVIN_THREAD_ANNOTATION(assert_capability(x))
#define ASSERT_SHARED_CAPABILITY(x) OSTREVIN_THREAD_ANNOTATION(assert_shared_capability(x))
// The function returns a reference to lock x (an accessor of a lock).
#define RETURN_CAPABILITY(x) OSTREVIN_THREAD_ANNOTATION(lock_returned(x))
// Turns the analysis off for one function, for locking the analysis cannot
// follow (say why at the function).
#define NO_THREAD_SAFETY_ANALYSIS OSTREVIN_THREAD_ANNOTATION(no_thread_safety_analysis)
