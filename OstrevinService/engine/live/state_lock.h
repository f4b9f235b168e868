// The reader/writer lock of the quote states. Writers are preferred, so a
// stream of readers (queries, scans) cannot starve the consumer. Optionally
// records the longest exclusive hold, for the benchmark.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace ostrevin {

class StateLock {
 public:
  StateLock();
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  void lock();
  // lock() without waiting: false when the lock is held.
  bool try_lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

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
class StateWriteLock {
 public:
  explicit StateWriteLock(StateLock* lock) : lock_(lock) { lock_->lock(); }
  // Takes over a hold the caller already has.
  StateWriteLock(StateLock* lock, std::adopt_lock_t) : lock_(lock) {}
  ~StateWriteLock() {
    if (held_) lock_->unlock();
  }
  StateWriteLock(const StateWriteLock&) = delete;
  StateWriteLock& operator=(const StateWriteLock&) = delete;
  void Unlock() {
    held_ = false;
    lock_->unlock();
  }
  void Lock() {
    lock_->lock();
    held_ = true;
  }

 private:
  StateLock* const lock_;
  bool held_ = true;
};

// Holds a StateLock shared for its scope.
class StateReadLock {
 public:
  explicit StateReadLock(StateLock* lock) : lock_(lock) { lock_->lock_shared(); }
  ~StateReadLock() { lock_->unlock_shared(); }
  StateReadLock(const StateReadLock&) = delete;
  StateReadLock& operator=(const StateReadLock&) = delete;

 private:
  StateLock* const lock_;
};

}  // namespace ostrevin
