// Emptied buffers handed from the thread that empties them to the thread
// that fills them, for reuse.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

// A writer that has written a buffer gives it back here (emptied, its
// capacity kept) instead of freeing it, and it is filled again: by the
// writer's next take, which leaves a state a buffer of the size it needed
// (Reuse), or by the filling thread, which takes what the writer does not
// keep before it allocates. Under a steady stream data goes into memory
// that is already touched, and neither thread frees, maps or faults in
// pages. The stock is bounded by the bytes of capacity it keeps, all sides
// together, and by a bound of their own for those kept for the taker; a
// buffer that does not fit is freed by whoever offered it, as they offer it
// (outside every lock).
//
// Two sides, each used by one thread at a time: the giver's (Give, Reuse,
// Publish) and the taker's (Collect, Keep, Take, Trim). The lock between
// them is held only to swap or move vector headers: nothing is allocated or
// freed under it, and no other lock is taken while it is held.
template <typename T>
class SharedBufferStock {
 public:
  // Collected buffers are kept by capacity: class k holds [2^k, 2^(k+1)).
  static constexpr size_t kClasses = 48;

  // ownMax: buffers the giver keeps in all for its own Reuse; the rest it
  // gives goes to the taker.
  explicit SharedBufferStock(size_t ownMax) : ownMax_(ownMax) {
    for (std::vector<std::vector<T>>& list : own_) list.reserve(ownMax_);
  }
  SharedBufferStock(const SharedBufferStock&) = delete;
  SharedBufferStock& operator=(const SharedBufferStock&) = delete;

  // Giver: keeps buf (emptied) for its own Reuse while it keeps fewer than
  // ownMax, else for the taker, as long as the capacity kept, in bytes,
  // stays within maxBytes in all and, of what is for the taker, within
  // takerBytes; else frees it. buf is left empty either way.
  void Give(std::vector<T>&& buf, uint64_t maxBytes, uint64_t takerBytes) {
    std::vector<T> b = std::move(buf);
    buf = std::vector<T>();
    const uint64_t size = Bytes(b);
    if (size == 0) return;
    const size_t k = ClassOf(b.capacity());
    if (ownCount_ == ownMax_ && own_[k].empty()) MakeOwnRoom(k, maxBytes, takerBytes);
    if (ownCount_ < ownMax_) {
      if (!Reserve(&bytes_, size, maxBytes)) return;  // b is freed here
      b.clear();
      own_[k].push_back(std::move(b));
      ++ownCount_;
      return;
    }
    ForTaker(std::move(b), maxBytes, takerBytes);
  }
  // Giver: an emptied buffer it kept of the class of capacity (the same
  // power of two), else of the class below, else an empty vector. Only
  // moves: safe under any lock.
  std::vector<T> Reuse(size_t capacity) {
    std::vector<T> out;
    if (capacity == 0) return out;
    const size_t k = ClassOf(capacity);
    for (size_t c : {k, k - 1}) {
      if (c >= kClasses || own_[c].empty()) continue;
      out.swap(own_[c].back());
      own_[c].pop_back();
      --ownCount_;
      bytes_.fetch_sub(Bytes(out), std::memory_order_relaxed);
      break;
    }
    return out;
  }
  // Giver: hands what Give kept to the taker. When the taker has not
  // collected the last hand-over and it has no room for this one, the
  // buffers wait for the next Publish.
  void Publish() {
    if (given_.empty()) return;
    MutexLock lock(&mu_);
    if (handed_.empty()) {
      handed_.swap(given_);  // given_ takes the emptied list the taker left
    } else if (handed_.capacity() - handed_.size() >= given_.size()) {
      for (std::vector<T>& b : given_) handed_.push_back(std::move(b));
      given_.clear();
    }
  }

  // Taker: takes what was published, sorted by capacity.
  void Collect() {
    {
      MutexLock lock(&mu_);
      if (handed_.empty()) return;
      taken_.swap(handed_);  // handed_ takes the emptied list of last time
    }
    for (std::vector<T>& b : taken_) byClass_[ClassOf(b.capacity())].push_back(std::move(b));
    taken_.clear();
  }
  // Taker: keeps a buffer of its own (emptied) as if given for it, within
  // the bounds as Give; else frees it. buf is left empty either way.
  void Keep(std::vector<T>&& buf, uint64_t maxBytes, uint64_t takerBytes) {
    std::vector<T> b = std::move(buf);
    buf = std::vector<T>();
    if (!ReserveForTaker(Bytes(b), maxBytes, takerBytes)) return;
    b.clear();
    byClass_[ClassOf(b.capacity())].push_back(std::move(b));
  }
  // Taker: a collected buffer of at least min and fewer than below
  // elements of capacity, or an empty vector when none is at hand.
  std::vector<T> Take(size_t min, size_t below) {
    std::vector<T> out;
    if (min == 0 || min >= below) return out;
    for (size_t k = ClassOf(min); k < kClasses && (size_t{1} << k) < below; ++k) {
      std::vector<std::vector<T>>& list = byClass_[k];
      if (list.empty() || list.back().capacity() < min || list.back().capacity() >= below) continue;
      out.swap(list.back());
      list.pop_back();
      Release(Bytes(out));
      break;
    }
    return out;
  }
  // Taker: frees collected buffers, the largest first, until what is kept
  // for the taker is at most takerBytes (or no collected buffer is left).
  void Trim(uint64_t takerBytes) {
    for (size_t k = kClasses; k-- > 0 && takerBytes_.load(std::memory_order_relaxed) > takerBytes;) {
      std::vector<std::vector<T>>& list = byClass_[k];
      while (!list.empty() && takerBytes_.load(std::memory_order_relaxed) > takerBytes) {
        Release(Bytes(list.back()));
        list.pop_back();
      }
    }
  }

  // Bytes of capacity kept, all sides: not yet reused nor taken.
  uint64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }
  // Of them, those kept for the taker: given, handed over or collected.
  uint64_t takerBytes() const { return takerBytes_.load(std::memory_order_relaxed); }

  // Frees everything; only while neither side is in use.
  void Clear() {
    given_ = {};
    for (std::vector<std::vector<T>>& list : own_) list.clear();
    {
      MutexLock lock(&mu_);
      handed_ = {};
    }
    taken_ = {};
    for (std::vector<std::vector<T>>& list : byClass_) list = {};
    ownCount_ = 0;
    bytes_.store(0, std::memory_order_relaxed);
    takerBytes_.store(0, std::memory_order_relaxed);
  }

 private:
  // Counts size bytes more in *count, unless that passes maxBytes (or size
  // is 0).
  static bool Reserve(std::atomic<uint64_t>* count, uint64_t size, uint64_t maxBytes) {
    if (size == 0) return false;
    uint64_t now = count->load(std::memory_order_relaxed);
    do {
      if (now + size > maxBytes) return false;
    } while (!count->compare_exchange_weak(now, now + size, std::memory_order_relaxed));
    return true;
  }
  bool ReserveForTaker(uint64_t size, uint64_t maxBytes, uint64_t takerBytes) {
    if (!Reserve(&takerBytes_, size, takerBytes)) return false;
    if (Reserve(&bytes_, size, maxBytes)) return true;
    takerBytes_.fetch_sub(size, std::memory_order_relaxed);
    return false;
  }
  // A buffer the giver does not keep itself: for the taker, within the
  // bounds, or freed.
  void ForTaker(std::vector<T>&& b, uint64_t maxBytes, uint64_t takerBytes) {
    if (!ReserveForTaker(Bytes(b), maxBytes, takerBytes)) {
      b = std::vector<T>();
      return;
    }
    b.clear();
    given_.push_back(std::move(b));  // the giver's own list: may grow, outside the lock
  }
  // The giver's buffers are all of other classes than k: one of the class
  // it holds most of goes (kept for takes that no longer come), so its own
  // follow what the takes need now.
  void MakeOwnRoom(size_t k, uint64_t maxBytes, uint64_t takerBytes) {
    size_t most = kClasses;
    for (size_t c = 0; c < kClasses; ++c)
      if (c != k && !own_[c].empty() && (most == kClasses || own_[c].size() > own_[most].size())) most = c;
    if (most == kClasses) return;
    std::vector<T> out;
    out.swap(own_[most].back());
    own_[most].pop_back();
    --ownCount_;
    bytes_.fetch_sub(Bytes(out), std::memory_order_relaxed);
    ForTaker(std::move(out), maxBytes, takerBytes);
  }
  void Release(uint64_t size) {
    takerBytes_.fetch_sub(size, std::memory_order_relaxed);
    bytes_.fetch_sub(size, std::memory_order_relaxed);
  }
  static uint64_t Bytes(const std::vector<T>& b) { return uint64_t{b.capacity()} * sizeof(T); }
  static size_t ClassOf(size_t capacity) {
    const size_t k = static_cast<size_t>(std::bit_width(capacity)) - 1;
    return k < kClasses ? k : kClasses - 1;
  }

  std::atomic<uint64_t> bytes_{0};
  std::atomic<uint64_t> takerBytes_{0};
  const size_t ownMax_;
  size_t ownCount_ = 0;
  std::vector<std::vector<T>> own_[kClasses];  // the giver's, by class
  std::vector<std::vector<T>> given_;  // the giver's, for the taker
  Mutex mu_;
  std::vector<std::vector<T>> handed_ GUARDED_BY(mu_);
  std::vector<std::vector<T>> taken_;  // the taker's, emptied after each Collect
  std::vector<std::vector<T>> byClass_[kClasses];  // the taker's
};

}  // namespace ostrevin
