// Fixed pool of QuoteSnapshot blocks that travel with EventQuote and
// EventTdQuote, so no heap allocation happens per event. One per engine,
// owned by its host events (host_events.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "OstrevinService/core/mutex.h"
#include "ostrevin/records.h"

namespace ostrevin {

constexpr size_t kQuotePoolBlocks = 20000;

class QuotePool {
 public:
  QuotePool();
  QuotePool(const QuotePool&) = delete;
  QuotePool& operator=(const QuotePool&) = delete;

  // A zeroed block, or null when every block is taken. A caller that gets
  // null writes kQuotePoolFullFormat (with kQuotePoolBlocks) itself, outside
  // its locks.
  QuoteSnapshot* Alloc();
  // Returns a block. Null does nothing; an address that is not exactly a
  // block of this pool is refused and logged.
  void Free(void* block);
  // Blocks currently taken (for tests and benchmarks).
  size_t InUse();

 private:
  // A bitmap of free blocks: allocation is a find-first-set over 64-bit
  // words, so it stays cheap when the pool is nearly full, and the lowest
  // free block is always the one handed out.
  static constexpr size_t kWords = (kQuotePoolBlocks + 63) / 64;

  Mutex mu_;
  uint64_t freeBits_[kWords] GUARDED_BY(mu_);
  size_t inUse_ GUARDED_BY(mu_) = 0;
  QuoteSnapshot blocks_[kQuotePoolBlocks];
};

constexpr const char* kQuotePoolFullFormat = "QVAPI警告：行情内存池已满(%zu)，无法分配行情块";

}  // namespace ostrevin
