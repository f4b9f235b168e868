// A stock of empty buffers for vectors that grow while a lock is held.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OstrevinService/engine/live/shared_buffer_stock.h"

namespace ostrevin {

// Empty buffers, allocated and touched outside quoteStateLock, that the
// consumer gives to states whose buffers are full, so no state grows by an
// allocation under the lock: an allocation can wait for milliseconds on the
// allocator's arena lock or on the kernel's address-space lock (page faults
// on fresh pages, while another thread maps or unmaps memory). A buffer a
// state outgrew comes back to the stock, to be freed (if in excess)
// outside the lock too.
template <typename T>
class BufferStock {
 public:
  // Capacities smallest << c for c in [0, kClasses).
  static constexpr size_t kClasses = 6;
  // perHold: how many buffers of the smallest class one hold may take;
  // half as many of each larger class are kept.
  BufferStock(size_t smallest, size_t perHold) : smallest_(smallest), perHold_(perHold) {
    // Room for every buffer one hold may give back: nothing grows under
    // the lock.
    for (size_t c = 0; c < kClasses; ++c) free_[c].reserve(2 * Target(c) + perHold_);
    odd_.reserve(perHold_);
    Refill();
  }
  // Under the lock: makes room for one more element in v, keeping its
  // elements. False (v unchanged) when the stock has no buffer large enough.
  bool Grow(std::vector<T>& v) {
    if (v.size() < v.capacity()) return true;
    const size_t want = std::max(smallest_, v.size() * 2);
    size_t c = 0;
    while (c < kClasses && (smallest_ << c) < want) ++c;
    if (c == kClasses || free_[c].empty() || (v.capacity() != 0 && !Takes(v.capacity()))) return false;
    std::vector<T> fresh = std::move(free_[c].back());
    free_[c].pop_back();
    fresh.assign(v.begin(), v.end());  // into touched pages: a copy, no allocation
    v.swap(fresh);
    fresh.clear();
    if (fresh.capacity() != 0) List(fresh.capacity()).push_back(std::move(fresh));
    return true;
  }
  // Outside the lock: every class back to its count, from the buffers
  // spares holds (when given; this thread is its taker) before any is
  // allocated; the excess and the buffers of no class freed.
  void Refill(SharedBufferStock<T>* spares = nullptr) {
    odd_.clear();
    if (spares) spares->Collect();
    for (size_t c = 0; c < kClasses; ++c) {
      std::vector<std::vector<T>>& f = free_[c];
      if (f.size() > 2 * Target(c)) f.resize(2 * Target(c));
      while (f.size() < Target(c)) {
        std::vector<T> v;
        if (spares) v = spares->Take(smallest_ << c, smallest_ << (c + 1));
        if (v.capacity() == 0) {
          v.resize(smallest_ << c);  // touched now, not under the lock
          v.clear();
          ++allocated_;
        }
        f.push_back(std::move(v));
      }
    }
  }

  // Buffers of class c held now.
  size_t Held(size_t c) const { return free_[c].size(); }
  // Buffers Refill allocated since the stock was made.
  uint64_t allocated() const { return allocated_; }

 private:
  size_t Target(size_t c) const { return std::max<size_t>(perHold_ >> c, 2); }
  // Where a buffer of this capacity goes back: the largest class it holds,
  // or the buffers freed at the next Refill.
  std::vector<std::vector<T>>& List(size_t capacity) {
    size_t c = kClasses;
    while (c > 0 && (smallest_ << (c - 1)) > capacity) --c;
    if (c > 0 && free_[c - 1].size() < free_[c - 1].capacity()) return free_[c - 1];
    return odd_;
  }
  bool Takes(size_t capacity) {
    const std::vector<std::vector<T>>& l = List(capacity);
    return l.size() < l.capacity();
  }
  size_t smallest_, perHold_;
  std::vector<std::vector<T>> free_[kClasses];
  std::vector<std::vector<T>> odd_;
  uint64_t allocated_ = 0;
};

}  // namespace ostrevin
