// Handing a large buffer's memory back to the system before it is freed.
//
// The allocator keeps a freed block of a size it has seen for the next
// request of that size, per thread, and a thread that once built a
// multi-megabyte answer would hold that much for as long as it lives.
// Dropping the block's whole pages first (they read as zero if the block is
// used again) makes the memory go back at once, whatever the allocator does
// with the block itself.
#pragma once

#include <cstddef>

namespace ostrevin {

// Blocks at least this large are worth the system call.
constexpr size_t kReleasePagesMin = 1 << 20;

// Discards the pages that lie wholly inside [data, data + size) when size is
// at least kReleasePagesMin. The bytes must not be read afterwards (they may
// read as zero); the block may still be freed or reused as new memory.
void ReleasePages(void* data, size_t size);

}  // namespace ostrevin
