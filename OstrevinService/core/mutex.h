// The engine's locks: the std:: mutexes wrapped so that Clang's
// thread-safety analysis checks them (thread_annotations.h), and so that a
// thread can know how many engine locks it holds (the log refuses to run
// under one: a host that answers a log line by calling back in would
// deadlock).
//
//   Mutex mu_;
//   int count_ GUARDED_BY(mu_);
//   void Bump() { MutexLock lock(&mu_); ++count_; }
//   void BumpLocked() REQUIRES(mu_) { ++count_; }
//
// Lock with the scoped MutexLock, WriterLock, ReaderLock or
// RecursiveMutexLock; wait with CondVar, passing the Mutex. Never mix in
// std::lock_guard or std::unique_lock: the analysis and the held count
// would not see them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include "OstrevinService/core/thread_annotations.h"

namespace ostrevin {

// Debug and sanitizer builds count the engine locks each thread holds (the
// log checks the count); optimised builds skip the count, which would cost
// a thread-local lookup per lock in the shared library.
#if !defined(NDEBUG) || defined(OSTREVIN_LOCK_CHECKS)
inline constexpr bool kEngineLocksCounted = true;
#else
inline constexpr bool kEngineLocksCounted = false;
#endif

namespace lock_internal {
// Engine locks the calling thread holds (when counted).
extern __thread int held;
inline void Took() {
  if constexpr (kEngineLocksCounted) ++held;
}
inline void Gave() {
  if constexpr (kEngineLocksCounted) --held;
}
}  // namespace lock_internal

// Number of engine locks (any of the kinds below, either mode) the calling
// thread holds now; 0 where they are not counted. A thread blocked in
// CondVar::Wait still counts its lock.
inline int EngineLocksHeld() { return kEngineLocksCounted ? lock_internal::held : 0; }

// An exclusive, non-recursive lock.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() {
    mu_.lock();
    lock_internal::Took();
  }
  void Unlock() RELEASE() {
    lock_internal::Gave();
    mu_.unlock();
  }
  // True (and held) when the lock was free.
  bool TryLock() TRY_ACQUIRE(true) {
    if (!mu_.try_lock()) return false;
    lock_internal::Took();
    return true;
  }

 private:
  friend class CondVar;
  std::mutex mu_;
};

// Holds a Mutex for its scope. Unlock() gives it up early (to log or call
// out after collecting under the lock); Lock() takes it again.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mu) ACQUIRE(mu) : mu_(mu) { mu_->Lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mu_->Unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() RELEASE() {
    held_ = false;
    mu_->Unlock();
  }
  void Lock() ACQUIRE() {
    mu_->Lock();
    held_ = true;
  }

 private:
  Mutex* const mu_;
  bool held_ = true;
};

// A condition variable waiting on a Mutex the caller holds; it waits on the
// Mutex's own std::mutex, as fast as std::condition_variable. A predicate
// that reads guarded fields says which lock it runs under (the analysis
// checks its body against that, and the call against the held lock):
//   cv_.Wait(&mu_, [&]() REQUIRES(mu_) { return !queue_.empty(); });
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  // Waits until signalled (or woken spuriously).
  void Wait(Mutex* mu) REQUIRES(mu) {
    std::unique_lock<std::mutex> native(mu->mu_, std::adopt_lock);
    cv_.wait(native);
    native.release();
  }
  // Waits until ready() holds; ready runs with the lock held.
  // (The analysis cannot tie the predicate's lock to mu, hence it is off
  // inside the predicate waits; the caller's side is still checked.)
  template <class Pred>
  void Wait(Mutex* mu, Pred ready) REQUIRES(mu) NO_THREAD_SAFETY_ANALYSIS {
    while (!ready()) Wait(mu);
  }
  // Waits until ready() holds or the timeout passes; returns ready().
  template <class Rep, class Period, class Pred>
  bool WaitFor(Mutex* mu, const std::chrono::duration<Rep, Period>& timeout, Pred ready) REQUIRES(mu)
      NO_THREAD_SAFETY_ANALYSIS {
    return WaitUntil(mu, std::chrono::steady_clock::now() + timeout, ready);
  }
  // Waits until ready() holds or the deadline passes; returns ready().
  template <class Clock, class Duration, class Pred>
  bool WaitUntil(Mutex* mu, const std::chrono::time_point<Clock, Duration>& deadline, Pred ready) REQUIRES(mu)
      NO_THREAD_SAFETY_ANALYSIS {
    std::unique_lock<std::mutex> native(mu->mu_, std::adopt_lock);
    bool result = true;
    while (!ready()) {
      if (cv_.wait_until(native, deadline) == std::cv_status::timeout) {
        result = ready();
        break;
      }
    }
    native.release();
    return result;
  }

  void Signal() { cv_.notify_one(); }
  void SignalAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

// An exclusive lock its holder may take again (the base database's
// transactions run statements that lock for themselves). Each taking counts
// as one held lock. Prefer Mutex: the analysis cannot see a second taking
// in another function.
class CAPABILITY("mutex") RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void Lock() ACQUIRE() {
    mu_.lock();
    lock_internal::Took();
  }
  void Unlock() RELEASE() {
    lock_internal::Gave();
    mu_.unlock();
  }

 private:
  std::recursive_mutex mu_;
};

// Holds a RecursiveMutex for its scope.
class SCOPED_CAPABILITY RecursiveMutexLock {
 public:
  explicit RecursiveMutexLock(RecursiveMutex* mu) ACQUIRE(mu) : mu_(mu) { mu_->Lock(); }
  ~RecursiveMutexLock() RELEASE() { mu_->Unlock(); }
  RecursiveMutexLock(const RecursiveMutexLock&) = delete;
  RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

 private:
  RecursiveMutex* const mu_;
};

// A reader-writer lock: many readers or one writer, non-recursive.
class CAPABILITY("mutex") SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void Lock() ACQUIRE() {
    mu_.lock();
    lock_internal::Took();
  }
  void Unlock() RELEASE() {
    lock_internal::Gave();
    mu_.unlock();
  }
  void LockShared() ACQUIRE_SHARED() {
    mu_.lock_shared();
    lock_internal::Took();
  }
  void UnlockShared() RELEASE_SHARED() {
    lock_internal::Gave();
    mu_.unlock_shared();
  }

 private:
  std::shared_mutex mu_;
};

// Holds a SharedMutex exclusively for its scope.
class SCOPED_CAPABILITY WriterLock {
 public:
  explicit WriterLock(SharedMutex* mu) ACQUIRE(mu) : mu_(mu) { mu_->Lock(); }
  ~WriterLock() RELEASE() { mu_->Unlock(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  SharedMutex* const mu_;
};

// Holds a SharedMutex shared for its scope.
class SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(SharedMutex* mu) ACQUIRE_SHARED(mu) : mu_(mu) { mu_->LockShared(); }
  ~ReaderLock() RELEASE() { mu_->UnlockShared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex* const mu_;
};

}  // namespace ostrevin
