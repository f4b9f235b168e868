#include "OstrevinService/engine/live/state_lock.h"

namespace ostrevin {

namespace {
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

StateLock::StateLock() {
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&lock_, &attr);
  pthread_rwlockattr_destroy(&attr);
}

StateLock::~StateLock() { pthread_rwlock_destroy(&lock_); }

void StateLock::lock() {
  pthread_rwlock_wrlock(&lock_);
  lock_internal::Took();
  since_ = measure_.load(std::memory_order_relaxed) ? SteadyNs() : 0;
}

bool StateLock::try_lock() {
  if (pthread_rwlock_trywrlock(&lock_) != 0) return false;
  lock_internal::Took();
  since_ = measure_.load(std::memory_order_relaxed) ? SteadyNs() : 0;
  return true;
}

namespace {
// Start of this thread's shared hold; holds of one thread do not nest.
thread_local int64_t t_sharedSince = 0;

void Longest(std::atomic<int64_t>& longest, int64_t held) {
  int64_t cur = longest.load(std::memory_order_relaxed);
  while (held > cur && !longest.compare_exchange_weak(cur, held, std::memory_order_relaxed)) {
  }
}
}  // namespace

void StateLock::lock_shared() {
  pthread_rwlock_rdlock(&lock_);
  lock_internal::Took();
  t_sharedSince = measure_.load(std::memory_order_relaxed) ? SteadyNs() : 0;
}

void StateLock::unlock_shared() {
  if (t_sharedSince != 0) {
    Longest(longestSharedNs_, SteadyNs() - t_sharedSince);
    t_sharedSince = 0;
  }
  lock_internal::Gave();
  pthread_rwlock_unlock(&lock_);
}

void StateLock::unlock() {
  if (since_ != 0) {
    int64_t held = SteadyNs() - since_;
    since_ = 0;
    int64_t cur = longestNs_.load(std::memory_order_relaxed);
    while (held > cur && !longestNs_.compare_exchange_weak(cur, held, std::memory_order_relaxed)) {
    }
  }
  lock_internal::Gave();
  pthread_rwlock_unlock(&lock_);
}

}  // namespace ostrevin
