#include "OstrevinService/core/quote_pool.h"

#include <cstring>

#include "OstrevinService/core/log.h"

namespace ostrevin {

QuotePool::QuotePool() {
  MutexLock lock(&mu_);
  for (size_t w = 0; w < kWords; ++w) freeBits_[w] = ~0ull;
  size_t tail = kQuotePoolBlocks % 64;
  if (tail) freeBits_[kWords - 1] = (1ull << tail) - 1;
}

QuoteSnapshot* QuotePool::Alloc() {
  QuoteSnapshot* block = nullptr;
  {
    MutexLock lock(&mu_);
    for (size_t w = 0; w < kWords; ++w) {
      if (freeBits_[w] == 0) continue;
      int bit = __builtin_ctzll(freeBits_[w]);
      freeBits_[w] &= ~(1ull << bit);
      ++inUse_;
      block = &blocks_[w * 64 + static_cast<size_t>(bit)];
      break;
    }
  }
  if (block) std::memset(block, 0, sizeof *block);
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
    MutexLock lock(&mu_);
    uint64_t mask = 1ull << (index % 64);
    if (!(freeBits_[index / 64] & mask)) {
      freeBits_[index / 64] |= mask;
      --inUse_;
    }
    return;
  }
  WriteLogf("QVAPI错误：归还的行情指针不属于内存池，非法地址");
}

size_t QuotePool::InUse() {
  MutexLock lock(&mu_);
  return inUse_;
}

}  // namespace ostrevin
