#include "OstrevinService/service/query/release_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace ostrevin {

void ReleasePages(void* data, size_t size) {
  if (!data || size < kReleasePagesMin) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end <= begin) return;
  // Only private anonymous memory comes from the allocator: dropped pages
  // come back zero-filled on the next touch.
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace ostrevin
