#include "OstrevinService/core/quote_pool.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "OstrevinService/core/log.h"

namespace ostrevin {

namespace {

// One contiguous array of blocks plus a bitmap of free blocks: allocation is
// a find-first-set over 64-bit words, so it stays cheap when the pool is
// nearly full, and the lowest free block is always the one handed out.
constexpr size_t kWords = (kQuotePoolBlocks + 63) / 64;

struct Pool {
  std::mutex mu;
  QuoteSnapshot blocks[kQuotePoolBlocks];
  uint64_t freeBits[kWords];
  size_t inUse = 0;

  Pool() {
    for (size_t w = 0; w < kWords; ++w) freeBits[w] = ~0ull;
    size_t tail = kQuotePoolBlocks % 64;
    if (tail) freeBits[kWords - 1] = (1ull << tail) - 1;
  }
};

Pool& P() {
  static Pool* pool = new Pool();  // lives until the library is unloaded
  return *pool;
}

}  // namespace

QuoteSnapshot* QuotePoolAlloc() {
  Pool& p = P();
  QuoteSnapshot* block = nullptr;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    for (size_t w = 0; w < kWords; ++w) {
      if (p.freeBits[w] == 0) continue;
      int bit = __builtin_ctzll(p.freeBits[w]);
      p.freeBits[w] &= ~(1ull << bit);
      ++p.inUse;
      block = &p.blocks[w * 64 + static_cast<size_t>(bit)];
      break;
    }
  }
  if (block) std::memset(block, 0, sizeof *block);
  return block;
}

void QuotePoolFree(void* block) {
  if (!block) return;
  Pool& p = P();
  auto addr = reinterpret_cast<uintptr_t>(block);
  auto base = reinterpret_cast<uintptr_t>(&p.blocks[0]);
  bool valid = addr >= base && (addr - base) % sizeof(QuoteSnapshot) == 0 &&
               (addr - base) / sizeof(QuoteSnapshot) < kQuotePoolBlocks;
  if (valid) {
    size_t index = (addr - base) / sizeof(QuoteSnapshot);
    std::lock_guard<std::mutex> lock(p.mu);
    uint64_t mask = 1ull << (index % 64);
    if (!(p.freeBits[index / 64] & mask)) {
      p.freeBits[index / 64] |= mask;
      --p.inUse;
    }
    return;
  }
  WriteLogf("QVAPI错误：归还的行情指针不属于内存池，非法地址");
}

size_t QuotePoolInUse() {
  Pool& p = P();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.inUse;
}

}  // namespace ostrevin
