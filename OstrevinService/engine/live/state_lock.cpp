/*
 * Wraps a writer-preferring pthread rwlock and, when measuring is on, times each hold. A take gets
 * the lock first and then stamps site, CPU clock and steady clock. The matching release reads the
 * clocks, gives the lock up and only then updates the longest-hold atomics and calls File, which
 * sorts the hold under its site and kind. Exclusive stamps live in members guarded by the hold
 * itself, shared ones in thread-locals, since many readers hold at once. A start stamp of zero
 * marks an unmeasured hold.
 */
#include "OstrevinService/engine/live/state_lock.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace ostrevin {

namespace {

int64_t ClockNs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
// The steady clock (std::chrono::steady_clock reads the same one).
int64_t SteadyNs() { return ClockNs(CLOCK_MONOTONIC); }
int64_t ThreadCpuNs() { return ClockNs(CLOCK_THREAD_CPUTIME_ID); }

// Raises the maximum without a lock. A failed exchange reloads cur, so the loop ends once this
// hold is stored or another thread has stored one at least as long.
void Longest(std::atomic<int64_t>& longest, int64_t held) {
  int64_t cur = longest.load(std::memory_order_relaxed);
  while (held > cur && !longest.compare_exchange_weak(cur, held, std::memory_order_relaxed)) {
  }
}

// This thread's shared hold; holds of one thread do not nest.
thread_local int64_t t_sharedSince = 0;
thread_local int64_t t_sharedCpuSince = 0;
thread_local const char* t_sharedSite = nullptr;

// The name of a site taken without a tag: the thread's.
const char* ThreadSiteName() {
  // Cached per thread on first use, so a later rename of the thread is not picked up. The pointer
  // stays good while the thread lives, and File copies the text.
  thread_local char name[16] = {};
  if (name[0] == '\0' && pthread_getname_np(pthread_self(), name, sizeof name) != 0) name[0] = '\0';
  if (name[0] == '\0') std::strcpy(name, "thread");
  return name;
}

}  // namespace

StateLock::StateLock() {
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  // With this kind a waiting writer blocks new readers, so a thread that takes the shared hold
  // twice can deadlock against a writer queued in between.
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&lock_, &attr);
  pthread_rwlockattr_destroy(&attr);
  sites_.reserve(kMaxSites);
}

StateLock::~StateLock() { pthread_rwlock_destroy(&lock_); }

void StateLock::lock(const char* site) {
  pthread_rwlock_wrlock(&lock_);
  lock_internal::Took();
  if (measure_.load(std::memory_order_relaxed)) {
    site_ = site ? site : ThreadSiteName();
    cpuSince_ = ThreadCpuNs();
    since_ = SteadyNs();
  }
}

bool StateLock::try_lock(const char* site) {
  if (pthread_rwlock_trywrlock(&lock_) != 0) return false;
  lock_internal::Took();
  if (measure_.load(std::memory_order_relaxed)) {
    site_ = site ? site : ThreadSiteName();
    cpuSince_ = ThreadCpuNs();
    since_ = SteadyNs();
  }
  return true;
}

void StateLock::unlock() {
  // Zero means the take was not measured, so a hold begun before measuring was switched on is not
  // filed. The stamps are copied out before the unlock because the next exclusive holder may
  // overwrite them at once.
  const int64_t since = since_;
  if (since == 0) {
    lock_internal::Gave();
    pthread_rwlock_unlock(&lock_);
    return;
  }
  const int64_t end = SteadyNs();
  const int64_t cpu = ThreadCpuNs() - cpuSince_;
  const char* site = site_;
  // Without this reset, a later unmeasured hold would be filed as if it had begun at this old
  // start.
  since_ = 0;
  lock_internal::Gave();
  pthread_rwlock_unlock(&lock_);
  Longest(longestNs_, end - since);
  File(site, false, since, end, cpu);
}

namespace {
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}
}  // namespace

void StateLock::LockSpinning(int spinUs, const char* site) {
  spinningTakers_.fetch_add(1, std::memory_order_acq_rel);
  // Widened before multiplying: 60,000,000 us is 60,000,000,000 ns, beyond a 32-bit int.
  const int64_t until = SteadyNs() + int64_t{spinUs} * 1000;
  bool held = false;
  for (int spin = 1; !held; ++spin) {
    if (pthread_rwlock_trywrlock(&lock_) == 0) {
      held = true;
      break;
    }
    Pause();
    // The clock is read on every 16th try only, so even a spinUs of 0 makes 16 tries before
    // queueing.
    if (spin % 16 == 0 && SteadyNs() >= until) break;
  }
  if (!held) pthread_rwlock_wrlock(&lock_);  // queued: the lock's writer preference holds new readers back
  // Counting the take frees waiting readers even if another spinner arrives before they see
  // spinningTakers_ at zero.
  spinningTakes_.fetch_add(1, std::memory_order_acq_rel);
  spinningTakers_.fetch_sub(1, std::memory_order_acq_rel);
  lock_internal::Took();
  if (measure_.load(std::memory_order_relaxed)) {
    site_ = site ? site : ThreadSiteName();
    cpuSince_ = ThreadCpuNs();
    since_ = SteadyNs();
  }
}

void StateLock::lock_shared(const char* site) {
  // An exclusive taker spinning for the lock goes first, once: when it has
  // taken the lock, this taker queues for the shared hold even if the other
  // spins again, so each waits for at most one hold of the other.
  if (spinningTakers_.load(std::memory_order_acquire) != 0) {
    const uint64_t seen = spinningTakes_.load(std::memory_order_acquire);
    for (int spin = 1; spinningTakers_.load(std::memory_order_acquire) != 0 &&
                       spinningTakes_.load(std::memory_order_acquire) == seen;
         ++spin) {
      if (spin % 64 == 0)
        std::this_thread::yield();
      else
        Pause();
    }
  }
  pthread_rwlock_rdlock(&lock_);
  lock_internal::Took();
  if (measure_.load(std::memory_order_relaxed)) {
    t_sharedSite = site ? site : ThreadSiteName();
    t_sharedCpuSince = ThreadCpuNs();
    t_sharedSince = SteadyNs();
  }
}

void StateLock::unlock_shared() {
  const int64_t since = t_sharedSince;
  if (since == 0) {
    lock_internal::Gave();
    pthread_rwlock_unlock(&lock_);
    return;
  }
  const int64_t end = SteadyNs();
  const int64_t cpu = ThreadCpuNs() - t_sharedCpuSince;
  t_sharedSince = 0;
  lock_internal::Gave();
  pthread_rwlock_unlock(&lock_);
  Longest(longestSharedNs_, end - since);
  File(t_sharedSite, true, since, end, cpu);
}

void StateLock::File(const char* site, bool shared, int64_t startNs, int64_t endNs, int64_t cpuNs) {
  const int64_t held = endNs - startNs;
  std::lock_guard<std::mutex> lock(figuresMu_);
  size_t at = 0;
  // Matches on kind and the first 31 characters, as many as name stores, so longer tags that
  // differ only after that share a site.
  while (at < sites_.size() && (sites_[at].shared != shared || std::strncmp(sites_[at].name, site, sizeof sites_[at].name - 1) != 0))
    ++at;
  if (at == sites_.size()) {
    if (sites_.size() == kMaxSites) {
      at = kMaxSites - 1;  // a run of many threads: the rest share the last site
    } else {
      StateHoldSite& s = sites_.emplace_back();
      std::strncpy(s.name, site, sizeof s.name - 1);
      s.shared = shared;
    }
  }
  StateHoldSite& s = sites_[at];
  ++s.holds;
  s.totalNs += held;
  if (held >= 100000) ++s.over100us;
  if (held > s.longestNs) {
    s.longestNs = held;
    s.longestCpuNs = cpuNs;
  }
  s.mostCpuNs = std::max(s.mostCpuNs, cpuNs);
  if (held < kTracedHoldNs) return;
  if (traced_.capacity() == 0) traced_.reserve(kTracedHolds);
  const StateTracedHold t{startNs, endNs, cpuNs, static_cast<int>(at)};
  if (traced_.size() < kTracedHolds)
    traced_.push_back(t);
  else
    traced_[tracedNext_] = t;
  // While the ring fills, this equals its size; once full, it is the oldest entry. The 16385th
  // traced hold overwrites slot 0 and leaves 1 here, where TracedHolds then starts reading.
  tracedNext_ = (tracedNext_ + 1) % kTracedHolds;
}

void StateLock::ResetLongestHold() {
  longestNs_.store(0, std::memory_order_relaxed);
  longestSharedNs_.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(figuresMu_);
  sites_.clear();
  traced_.clear();
  tracedNext_ = 0;
}

std::vector<StateHoldSite> StateLock::HoldSites() const {
  std::lock_guard<std::mutex> lock(figuresMu_);
  return sites_;
}

std::vector<StateTracedHold> StateLock::TracedHolds() const {
  std::lock_guard<std::mutex> lock(figuresMu_);
  std::vector<StateTracedHold> out;
  out.reserve(traced_.size());
  // Until the ring is full nothing has wrapped, so it is already in filing order.
  if (traced_.size() < kTracedHolds) return traced_;
  for (size_t k = 0; k < kTracedHolds; ++k) out.push_back(traced_[(tracedNext_ + k) % kTracedHolds]);
  return out;
}

}  // namespace ostrevin
