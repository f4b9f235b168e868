#include "OstrevinService/core/quote_pool.h"

#include <cstring>

#include "OstrevinService/core/log.h"

namespace ostrevin {

QuotePool::QuotePool() {
  for (size_t w = 0; w < kWords; ++w) freeBits_[w].store(~0ull, std::memory_order_relaxed);
  size_t tail = kQuotePoolBlocks % 64;
  if (tail) freeBits_[kWords - 1].store((1ull << tail) - 1, std::memory_order_relaxed);
}

QuoteSnapshot* QuotePool::Take() {
  // Counted before the bit is taken, so a Free racing in on another thread
  // can never take the count below zero.
  inUse_.fetch_add(1, std::memory_order_relaxed);
  for (size_t w = 0; w < kWords; ++w) {
    uint64_t bits = freeBits_[w].load(std::memory_order_relaxed);
    while (bits != 0) {
      const uint64_t mask = 1ull << __builtin_ctzll(bits);
      // Acquire: the block's last user's writes come before ours.
      if (freeBits_[w].compare_exchange_weak(bits, bits & ~mask, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
        return &blocks_[w * 64 + static_cast<size_t>(__builtin_ctzll(mask))];
      }
    }
  }
  inUse_.fetch_sub(1, std::memory_order_relaxed);
  return nullptr;
}

QuoteSnapshot* QuotePool::Alloc() {
  QuoteSnapshot* block = Take();
  if (block) std::memset(block, 0, sizeof *block);
  return block;
}

QuoteSnapshot* QuotePool::AllocCopy(const QuoteSnapshot& from) {
  QuoteSnapshot* block = Take();
  if (block) std::memcpy(block, &from, sizeof *block);
  return block;
}

void QuotePool::Free(void* block) {
  if (!block) return;
  auto addr = reinterpret_cast<uintptr_t>(block);
  auto base = reinterpret_cast<uintptr_t>(&blocks_[0]);
  bool valid = addr >= base && (addr - base) % sizeof(QuoteSnapshot) == 0 &&
               (addr - base) / sizeof(QuoteSnapshot) < kQuotePoolBlocks;
  if (valid) {
    size_t index = (addr - base) / sizeof(QuoteSnapshot);
    const uint64_t mask = 1ull << (index % 64);
    // Release: this user's reads and writes of the block come before the
    // next Alloc hands it out.
    if (!(freeBits_[index / 64].fetch_or(mask, std::memory_order_release) & mask))
      inUse_.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  WriteLogf("QVAPI错误：归还的行情指针不属于内存池，非法地址");
}

size_t QuotePool::InUse() const { return inUse_.load(std::memory_order_relaxed); }

}  // namespace ostrevin
