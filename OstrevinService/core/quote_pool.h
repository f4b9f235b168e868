// Fixed pool of QuoteSnapshot blocks that travel with EventQuote and
// EventTdQuote, so no heap allocation happens per event. One per engine,
// owned by its host events (host_events.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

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
  // its locks. Safe from any thread, and never waits: the consumer and the
  // dispatcher allocate and return blocks at once.
  QuoteSnapshot* Alloc();
  // As Alloc, but the block holds a copy of `from`: written once, not zeroed
  // and then overwritten.
  QuoteSnapshot* AllocCopy(const QuoteSnapshot& from);
  // Returns a block (any thread, never waits). Null does nothing; an address
  // that is not exactly a block of this pool is refused and logged; a block
  // returned twice is counted once.
  void Free(void* block);
  // Blocks currently taken (for tests and benchmarks). While other threads
  // allocate or return blocks it may count one more for a moment, never fewer.
  size_t InUse() const;

 private:
  // A free block taken and counted, its bytes as its last user left them.
  QuoteSnapshot* Take();

  // A bitmap of free blocks: allocation is a find-first-set over 64-bit
  // words, taken by compare-and-swap, so it stays cheap when the pool is
  // nearly full and no thread sleeps on another. Without contention the
  // lowest free block is the one handed out.
  static constexpr size_t kWords = (kQuotePoolBlocks + 63) / 64;

  std::atomic<uint64_t> freeBits_[kWords];
  std::atomic<size_t> inUse_{0};
  QuoteSnapshot blocks_[kQuotePoolBlocks];
};

constexpr const char* kQuotePoolFullFormat = "QVAPI警告：行情内存池已满(%zu)，无法分配行情块";

}  // namespace ostrevin
