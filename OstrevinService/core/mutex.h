// The engine's locks: std::mutex and std::shared_mutex wrapped so that
// Clang's thread-safety analysis checks them (thread_annotations.h), and so
// that each thread knows how many engine locks it holds (the log refuses to
// run under one: a host that answers a log line by calling back in would
// deadlock).
//
//   Mutex mu_;
//   int count_ GUARDED_BY(mu_);
//   void Bump() { MutexLock lock(&mu_); ++count_; }
//   void BumpLocked() REQUIRES(mu_) { ++count_; }
//
// Lock with the scoped MutexLock / WriterLock / ReaderLock; wait with
// CondVar, passing the Mutex. Never mix in std::lock_guard or
// std::unique_lock: the analysis and the held count would not see them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include "OstrevinService/core/thread_annotations.h"

namespace ostrevin {

namespace lock_internal {
// Engine locks the calling thread holds. Plain TLS, initial-exec so that
// counting costs one add and no call (the library carries 4 bytes of static
// TLS for it).
extern __thread int held __attribute__((tls_model("initial-exec")));
}  // namespace lock_internal

// Number of engine locks (Mutex or SharedMutex, either mode) the calling
// thread holds now. A thread blocked in CondVar::Wait still counts its lock.
inline int EngineLocksHeld() { return lock_internal::held; }

// An exclusive, non-recursive lock.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() {
    mu_.lock();
    ++lock_internal::held;
  }
  void Unlock() RELEASE() {
    --lock_internal::held;
    mu_.unlock();
  }
  // True (and held) when the lock was free.
  bool TryLock() TRY_ACQUIRE(true) {
    if (!mu_.try_lock()) return false;
    ++lock_internal::held;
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

// A reader-writer lock: many readers or one writer, non-recursive.
class CAPABILITY("mutex") SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void Lock() ACQUIRE() {
    mu_.lock();
    ++lock_internal::held;
  }
  void Unlock() RELEASE() {
    --lock_internal::held;
    mu_.unlock();
  }
  void LockShared() ACQUIRE_SHARED() {
    mu_.lock_shared();
    ++lock_internal::held;
  }
  void UnlockShared() RELEASE_SHARED() {
    --lock_internal::held;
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
