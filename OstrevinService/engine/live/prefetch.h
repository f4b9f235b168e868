// A prefetch with the intent to write: the line comes over owned, so the
// write that follows waits neither for it nor for the other cores' copies
// to be dropped. Lines the consumer writes at every quote (the queue's
// slots, the states) were last held by another core.
#pragma once

namespace ostrevin {

inline void PrefetchForWrite(const void* p) {
#if defined(__x86_64__)
  // prefetchw itself (a plain prefetch without the target option): a
  // processor that lacks it runs it as a no-op.
  __asm__ volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

}  // namespace ostrevin
