// The reader/writer lock of the quote states. Writers are preferred, so a
// stream of readers (queries, scans) cannot starve the consumer. Optionally
// records the longest exclusive hold, for the benchmark. An engine lock like
// those of core/mutex.h: checked by Clang's thread-safety analysis and
// counted in the locks the thread holds; take it with StateWriteLock or
// StateReadLock.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

class CAPABILITY("mutex") StateLock {
 public:
  StateLock();
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  void lock() ACQUIRE();
  // lock() without waiting: false when the lock is held.
  bool try_lock() TRY_ACQUIRE(true);
  void unlock() RELEASE();
  void lock_shared() ACQUIRE_SHARED();
  void unlock_shared() RELEASE_SHARED();

  // Hold-time measurement of exclusive holds; off by default.
  void MeasureHolds(bool on) { measure_.store(on, std::memory_order_relaxed); }
  int64_t LongestHoldNs() const { return longestNs_.load(std::memory_order_relaxed); }
  // The same for shared holds (the consumer waits behind them).
  int64_t LongestSharedHoldNs() const { return longestSharedNs_.load(std::memory_order_relaxed); }
  void ResetLongestHold() {
    longestNs_.store(0, std::memory_order_relaxed);
    longestSharedNs_.store(0, std::memory_order_relaxed);
  }

 private:
  pthread_rwlock_t lock_;
  std::atomic<bool> measure_{false};
  std::atomic<int64_t> longestNs_{0};
  std::atomic<int64_t> longestSharedNs_{0};
  int64_t since_ = 0;  // written only by the exclusive holder
};

// Holds a StateLock exclusively for its scope. Unlock() gives it up early,
// Lock() takes it again.
class SCOPED_CAPABILITY StateWriteLock {
 public:
  explicit StateWriteLock(StateLock* lock) ACQUIRE(lock) : lock_(lock) { lock_->lock(); }
  // Takes over a hold the caller already has.
  StateWriteLock(StateLock* lock, std::adopt_lock_t) REQUIRES(lock) : lock_(lock) {}
  ~StateWriteLock() RELEASE() {
    if (held_) lock_->unlock();
  }
  StateWriteLock(const StateWriteLock&) = delete;
  StateWriteLock& operator=(const StateWriteLock&) = delete;
  void Unlock() RELEASE() {
    held_ = false;
    lock_->unlock();
  }
  void Lock() ACQUIRE() {
    lock_->lock();
    held_ = true;
  }

 private:
  StateLock* const lock_;
  bool held_ = true;
};

// Holds a StateLock shared for its scope.
class SCOPED_CAPABILITY StateReadLock {
 public:
  explicit StateReadLock(StateLock* lock) ACQUIRE_SHARED(lock) : lock_(lock) { lock_->lock_shared(); }
  ~StateReadLock() RELEASE() { lock_->unlock_shared(); }
  StateReadLock(const StateReadLock&) = delete;
  StateReadLock& operator=(const StateReadLock&) = delete;

 private:
  StateLock* const lock_;
};

}  // namespace ostrevin
