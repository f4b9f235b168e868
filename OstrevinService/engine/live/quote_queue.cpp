#include "OstrevinService/engine/live/quote_queue.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace ostrevin {

namespace {
// Room for the chunk pointers of a queue this long without growing.
constexpr size_t kReservedChunks = 256;
}  // namespace

QuoteBatch::~QuoteBatch() {
  if (owner_) owner_->Release(this, size_);
}

QuoteQueue::QuoteQueue(int64_t quietMs, size_t keepFree, int idleTrimMs)
    : keepFree_(keepFree), idleTrimMs_(idleTrimMs), episode_(quietMs) {
  MutexLock lock(&mu_);
  chunks_.reserve(kReservedChunks);
}

QuoteQueue::~QuoteQueue() {
  uint64_t count;
  (void)DropAll(&count);
}

int64_t QuoteQueue::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QuoteChunk* QuoteQueue::MapChunk() {
  // A mapping of its own, so that an excess chunk goes back to the kernel
  // at once. (Huge pages were tried: on a busy machine the kernel compacts
  // memory for them at the fault, for up to milliseconds, on the front's
  // thread.)
  if (failMaps_.load(std::memory_order_relaxed)) return nullptr;
  void* p = mmap(nullptr, QuoteChunk::kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // Constructing the slots writes every one of them: the chunk's pages are
  // touched here, at once, not one fault at a time under the queue's hold.
  QuoteChunk* c = new (p) QuoteChunk;
  const size_t now = mapped_.fetch_add(1, std::memory_order_relaxed) + 1;
  size_t peak = peakMapped_.load(std::memory_order_relaxed);
  while (now > peak && !peakMapped_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return c;
}

void QuoteQueue::UnmapChunks(QuoteChunk* list) {
  while (list) {
    QuoteChunk* next = list->next;
    list->~QuoteChunk();
    munmap(list, QuoteChunk::kBytes);
    mapped_.fetch_sub(1, std::memory_order_relaxed);
    list = next;
  }
}

QueuedQuote* QuoteQueue::SlotLocked() {
  if (tail_ && tail_->count < QuoteChunk::kQuotes) return &tail_->slots[tail_->count];
  if (!free_) return nullptr;
  QuoteChunk* c = free_;
  chunks_.push_back(c);
  free_ = c->next;
  --freeCount_;
  c->next = nullptr;
  c->count = 0;
  tail_ = c;
  return &c->slots[0];
}

void QuoteQueue::FreeLocked(QuoteChunk* c, QuoteChunk** excess) {
  if (freeCount_ < keepFree_ || mapped_.load(std::memory_order_relaxed) <= limitChunks_) {
    c->next = free_;
    free_ = c;
    ++freeCount_;
  } else {
    c->next = *excess;
    *excess = c;
  }
}

QuoteChunk* QuoteQueue::TrimLocked(size_t keep) {
  QuoteChunk* excess = nullptr;
  while (freeCount_ > keep) {
    QuoteChunk* c = free_;
    free_ = c->next;
    --freeCount_;
    c->next = excess;
    excess = c;
  }
  return excess;
}

void QuoteQueue::ReleaseSlow(QuoteBatch* batch, size_t done) {
  const bool all = done >= batch->size_;
  const size_t upTo = all ? batch->chunks_.size() : done / QuoteChunk::kQuotes;
  QuoteChunk* excess = nullptr;
  if (upTo > batch->released_) {
    MutexLock lock(&mu_);
    for (size_t k = batch->released_; k < upTo; ++k) FreeLocked(batch->chunks_[k], &excess);
    batch->released_ = upTo;
  }
  if (all) {
    batch->chunks_.clear();
    batch->size_ = 0;
    batch->released_ = 0;
  }
  UnmapChunks(excess);  // outside the hold: an unmap may take a while
}

bool QuoteQueue::Take(QuoteBatch* batch, const std::atomic<bool>& running) {
  Release(batch, batch->size_);
  batch->owner_ = this;
  batch->chunks_.reserve(kReservedChunks);  // what the queue gets in the swap
  MutexLock lock(&mu_);
  inHand_ = 0;
  if (queued_ == 0) drainedCv_.SignalAll();
  auto ready = [&]() REQUIRES(mu_) { return queued_ != 0 || !running.load(); };
  while (!ready()) {
    if (freeCount_ <= keepFree_) {
      queuedCv_.Wait(&mu_, ready);
      break;
    }
    if (queuedCv_.WaitFor(&mu_, std::chrono::milliseconds(idleTrimMs_), ready)) break;
    // Nothing pushed for a while: the burst is over, and what it needed
    // goes back to the kernel.
    QuoteChunk* excess = TrimLocked(keepFree_);
    lock.Unlock();
    UnmapChunks(excess);
    lock.Lock();
  }
  if (!running.load()) return false;
  // The batch's emptied vector keeps its room: swapping back and forth
  // allocates nothing once both have grown.
  batch->chunks_.swap(chunks_);
  batch->size_ = queued_;
  batch->released_ = 0;
  tail_ = nullptr;
  queued_ = 0;
  hint_.store(false, std::memory_order_relaxed);
  inHand_ = batch->size_;
  return true;
}

void QuoteQueue::WakeConsumer() {
  MutexLock lock(&mu_);  // no lost wake-up between the waiter's test and its wait
  queuedCv_.SignalAll();
}

bool QuoteQueue::WaitDrained(std::chrono::milliseconds timeout) {
  MutexLock lock(&mu_);
  return drainedCv_.WaitFor(&mu_, timeout, [&]() REQUIRES(mu_) { return queued_ == 0 && inHand_ == 0; });
}

bool QuoteQueue::DropAll(uint64_t* episodeCount) {
  QuoteChunk* all = nullptr;
  bool closed;
  {
    MutexLock lock(&mu_);
    for (QuoteChunk* c : chunks_) {
      c->next = all;
      all = c;
    }
    chunks_.clear();
    tail_ = nullptr;
    queued_ = 0;
    inHand_ = 0;
    hint_.store(false, std::memory_order_relaxed);
    QuoteChunk* idle = TrimLocked(0);
    while (idle) {
      QuoteChunk* c = idle;
      idle = c->next;
      c->next = all;
      all = c;
    }
    closed = episode_.Close(episodeCount);
  }
  UnmapChunks(all);
  return closed;
}

size_t QuoteQueue::Waiting() const {
  MutexLock lock(&mu_);
  return queued_ + inHand_;
}

}  // namespace ostrevin
