// The reader/writer lock of the quote states. Writers are preferred, so a
// stream of readers (queries, scans) cannot starve the consumer. Optionally
// records the longest exclusive hold, for the benchmark.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace ostrevin {

class StateLock {
 public:
  StateLock();
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  void lock();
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

}  // namespace ostrevin
