// The reader/writer lock of the quote states. Writers are preferred, so a
// stream of readers (queries, scans) cannot starve the consumer. Optionally
// measures its holds, for the benchmark: the longest exclusive and shared
// hold, and per site (the place a hold was taken, named by the taker or
// after the taking thread) how long its holds lasted and how much of the
// longest the holder spent on a processor. An engine lock like those of
// core/mutex.h: checked by Clang's thread-safety analysis and counted in the
// locks the thread holds; take it with StateWriteLock or StateReadLock.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

// What the hold measurement saw at one site.
struct StateHoldSite {
  char name[32] = {};  // the site's tag, or the holding thread's name
  bool shared = false;
  uint64_t holds = 0;
  uint64_t over100us = 0;
  int64_t totalNs = 0;
  int64_t longestNs = 0;
  // The holder's CPU time within its longest hold. Far below longestNs, the
  // holder was off its processor for the rest (preempted, or waiting on a
  // page or a lock of its own) rather than working.
  int64_t longestCpuNs = 0;
  // The most CPU time any hold took: what the holder's own work costs,
  // whatever the scheduler did.
  int64_t mostCpuNs = 0;
};

// One hold of at least kTracedHoldNs, on the steady clock.
struct StateTracedHold {
  int64_t startNs = 0, endNs = 0, cpuNs = 0;
  int site = 0;  // index into HoldSites()
};

class CAPABILITY("mutex") StateLock {
 public:
  StateLock();
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  // site: a static text naming where the hold is taken, for the hold
  // measurement; null names it after the thread.
  void lock(const char* site = nullptr) ACQUIRE();
  // lock() without waiting: false when the lock is held.
  bool try_lock(const char* site = nullptr) TRY_ACQUIRE(true);
  void unlock() RELEASE();
  void lock_shared(const char* site = nullptr) ACQUIRE_SHARED();
  void unlock_shared() RELEASE_SHARED();
  // lock() for the one taker whose waits cost most (the quote consumer): a
  // sleep on the lock and the wake-up cost it tens of microseconds, far more
  // than the shared holds in its way, so it spins up to spinUs before it
  // sleeps in lock(). While it spins, new shared takers wait for it, as
  // they would for an exclusive taker queued in lock(): it waits for the
  // holds in place, not for a stream of them. A shared taker waits for one
  // such take at most, so takers that spin again and again never starve the
  // shared holders (the storage threads' scans).
  void LockSpinning(int spinUs, const char* site = nullptr) ACQUIRE();
  // Takers in LockSpinning that do not hold the lock yet (for tests).
  int SpinningTakers() const { return spinningTakers_.load(std::memory_order_acquire); }

  // Hold measurement; off by default, and then a take costs one relaxed
  // load more. On, every hold costs two clock readings and two reads of the
  // thread's CPU clock, and its figures are filed after the lock is given up.
  void MeasureHolds(bool on) { measure_.store(on, std::memory_order_relaxed); }
  int64_t LongestHoldNs() const { return longestNs_.load(std::memory_order_relaxed); }
  // The same for shared holds (the consumer waits behind them).
  int64_t LongestSharedHoldNs() const { return longestSharedNs_.load(std::memory_order_relaxed); }
  // Every figure back to nothing (sites included).
  void ResetLongestHold();

  // The sites seen since the last reset, in the order they were first seen
  // (a traced hold names its site by its index here).
  std::vector<StateHoldSite> HoldSites() const;
  // The holds of at least kTracedHoldNs since the last reset (the latest
  // kTracedHolds of them), in the order they ended.
  static constexpr int64_t kTracedHoldNs = 20000;
  static constexpr size_t kTracedHolds = 16384;
  std::vector<StateTracedHold> TracedHolds() const;

 private:
  static constexpr int kMaxSites = 48;
  void File(const char* site, bool shared, int64_t startNs, int64_t endNs, int64_t cpuNs);

  pthread_rwlock_t lock_;
  std::atomic<int> spinningTakers_{0};  // in LockSpinning, not yet holding
  std::atomic<uint64_t> spinningTakes_{0};  // holds LockSpinning took
  std::atomic<bool> measure_{false};
  std::atomic<int64_t> longestNs_{0};
  std::atomic<int64_t> longestSharedNs_{0};
  // Written only by the exclusive holder.
  int64_t since_ = 0;
  int64_t cpuSince_ = 0;
  const char* site_ = nullptr;

  // The measurement's own figures: filed outside the hold, so a plain mutex
  // (not an engine lock) that only measured runs take.
  mutable std::mutex figuresMu_;
  std::vector<StateHoldSite> sites_;  // reserved for kMaxSites; the last one takes any overflow
  std::vector<StateTracedHold> traced_;
  size_t tracedNext_ = 0;
};

// Holds a StateLock exclusively for its scope. Unlock() gives it up early,
// Lock() takes it again.
class SCOPED_CAPABILITY StateWriteLock {
 public:
  explicit StateWriteLock(StateLock* lock, const char* site = nullptr) ACQUIRE(lock) : lock_(lock), site_(site) {
    lock_->lock(site_);
  }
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
    lock_->lock(site_);
    held_ = true;
  }

 private:
  StateLock* const lock_;
  const char* const site_ = nullptr;
  bool held_ = true;
};

// Holds a StateLock shared for its scope.
class SCOPED_CAPABILITY StateReadLock {
 public:
  explicit StateReadLock(StateLock* lock, const char* site = nullptr) ACQUIRE_SHARED(lock) : lock_(lock) {
    lock_->lock_shared(site);
  }
  ~StateReadLock() RELEASE() { lock_->unlock_shared(); }
  StateReadLock(const StateReadLock&) = delete;
  StateReadLock& operator=(const StateReadLock&) = delete;

 private:
  StateLock* const lock_;
};

}  // namespace ostrevin
