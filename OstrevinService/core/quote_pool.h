// Fixed pool of QuoteSnapshot blocks that travel with EventQuote and
// EventTdQuote, so no heap allocation happens per event.
#pragma once

#include <cstddef>

#include "ostrevin/records.h"

namespace ostrevin {

constexpr size_t kQuotePoolBlocks = 20000;

// A zeroed block, or null when every block is taken. A caller that gets null
// writes kQuotePoolFullFormat (with kQuotePoolBlocks) itself, outside its locks.
QuoteSnapshot* QuotePoolAlloc();
// Returns a block. Null does nothing; an address that is not exactly a block
// of the pool is refused and logged.
void QuotePoolFree(void* block);
// Blocks currently taken (for tests and benchmarks).
size_t QuotePoolInUse();

constexpr const char* kQuotePoolFullFormat = "QVAPI警告：行情内存池已满(%zu)，无法分配行情块";

}  // namespace ostrevin
