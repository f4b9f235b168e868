// The bounded queue between the CTP callback thread and the quote consumer.
//
// Quotes are written in place into fixed-size chunks (one 2 MiB mapping
// each). The consumer takes every queued chunk at once and gives each back
// as soon as it has worked through it; given-back chunks wait on a free
// list and are reused first, so a steady stream, and a burst up to the
// limit once it has been seen, allocates nothing and touches no fresh page.
// Memory stays bounded by the limit: queued and in-hand quotes together
// never pass it, and the free list keeps a chunk only while all mapped
// chunks fit the limit's. Once the consumer has found nothing to take for
// idleTrimMs, the free list is cut back to keepFree chunks (unmapped outside
// the lock): a burst's memory goes back when it is over.
//
// Thread-safe: any number of producers, one consumer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OstrevinService/core/mutex.h"
#include "OstrevinService/engine/live/overload_episode.h"
#include "OstrevinService/engine/live/prefetch.h"
#include "ostrevin/records.h"

namespace ostrevin {

// One queued quote, written once by the producer, read by the consumer.
struct QueuedQuote {
  QuoteSnapshot record;
  bool afterClose = false;
};

// A fixed run of queue slots filling one 2 MiB mapping.
struct QuoteChunk {
  static constexpr size_t kBytes = size_t{2} << 20;
  static constexpr size_t kQuotes = (kBytes - 2 * sizeof(size_t)) / sizeof(QueuedQuote);

  size_t count = 0;            // slots written
  QuoteChunk* next = nullptr;  // in the free list
  QueuedQuote slots[kQuotes];
};
static_assert(sizeof(QuoteChunk) <= QuoteChunk::kBytes, "a chunk fills one mapping");

class QuoteQueue;

// Asks for the lines of a slot with the intent to write them: the slots of
// a reused chunk were last read on the consumer's core.
inline void PrefetchSlotForWrite(const QueuedQuote* slot) {
  const char* p = reinterpret_cast<const char*>(slot);
  const char* last = p + sizeof(QueuedQuote) - 1;
  for (p = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{63}); p <= last; p += 64)
    PrefetchForWrite(p);
}

// The quotes the consumer took, in push order. Indexed across chunk edges;
// chunks worked through go back with QuoteQueue::Release. Must not outlive
// the queue it was taken from.
class QuoteBatch {
 public:
  QuoteBatch() = default;
  ~QuoteBatch();
  QuoteBatch(const QuoteBatch&) = delete;
  QuoteBatch& operator=(const QuoteBatch&) = delete;

  size_t size() const { return size_; }
  // i < size(), in a chunk not yet released.
  const QueuedQuote& operator[](size_t i) const { return chunks_[i / QuoteChunk::kQuotes]->slots[i % QuoteChunk::kQuotes]; }

 private:
  friend class QuoteQueue;
  std::vector<QuoteChunk*> chunks_;  // every one full but the last
  size_t size_ = 0;
  size_t released_ = 0;  // chunks_[0, released_) are given back
  QuoteQueue* owner_ = nullptr;
};

// Default number of idle chunks kept for reuse once the queue is quiet
// (32 MiB, about 71,000 quotes), and how quiet.
constexpr size_t kKeepFreeQuoteChunks = 16;
constexpr int kQuoteQueueIdleTrimMs = 1000;

class QuoteQueue {
 public:
  // quietMs: the quiet time that closes an overload episode.
  explicit QuoteQueue(int64_t quietMs, size_t keepFree = kKeepFreeQuoteChunks,
                      int idleTrimMs = kQuoteQueueIdleTrimMs);
  ~QuoteQueue();
  QuoteQueue(const QuoteQueue&) = delete;
  QuoteQueue& operator=(const QuoteQueue&) = delete;

  struct Pushed {
    bool queued = false;    // false: refused (at the limit, or no memory for a chunk)
    bool wasEmpty = false;  // the first queued quote: the consumer may sleep
    bool opened = false;    // the refusal opened an overload episode
    bool closed = false;    // the quote closed one, with episodeCount refusals
    uint64_t episodeCount = 0;
  };

  // Queues one quote written by fill(QueuedQuote*) into its slot under the
  // hold (a short write that touches nothing shared), unless queued plus
  // in-hand quotes have reached limit. Wakes the consumer when the queue was
  // empty. Never blocks on the consumer; a chunk to be mapped is mapped
  // outside the hold.
  template <typename Fill>
  Pushed Push(size_t limit, Fill&& fill) EXCLUDES(mu_);

  // True once a quote may be queued: read without the hold by the
  // consumer's spin before it sleeps.
  bool MayHaveQuotes() const { return hint_.load(std::memory_order_acquire); }

  // Consumer: the previous batch's quotes count as done (its chunks go
  // back); waits until a quote is queued or running is false, then moves
  // every queued quote into *batch. False (batch empty) once running is
  // false. Signals the drained state while it finds nothing queued, and
  // cuts the free list back after idleTrimMs of waiting.
  bool Take(QuoteBatch* batch, const std::atomic<bool>& running) EXCLUDES(mu_);
  // Gives back the batch's chunks whose quotes all lie before index done
  // (every chunk when done >= size()); the quotes stay in hand until the
  // next Take.
  void Release(QuoteBatch* batch, size_t done) EXCLUDES(mu_) {
    if (batch->chunks_.empty() || (done < batch->size_ && done / QuoteChunk::kQuotes <= batch->released_)) return;
    ReleaseSlow(batch, done);
  }

  // Wakes a consumer waiting in Take, to see its running flag changed.
  void WakeConsumer() EXCLUDES(mu_);
  // Waits until nothing is queued or in hand; false after timeout.
  bool WaitDrained(std::chrono::milliseconds timeout) EXCLUDES(mu_);
  // The stop, after the consumer has ended: drops what is still queued,
  // clears what was in hand and unmaps every idle chunk. True when it closes
  // an open overload episode, with its refusals in *episodeCount.
  bool DropAll(uint64_t* episodeCount) EXCLUDES(mu_);

  // Queued plus in hand: what the limit counts.
  size_t Waiting() const EXCLUDES(mu_);
  // Chunks mapped now (queued, in a batch or free), and the most at once.
  size_t MappedChunks() const { return mapped_.load(std::memory_order_relaxed); }
  size_t PeakMappedChunks() const { return peakMapped_.load(std::memory_order_relaxed); }
  // Test hook: every chunk mapping fails while set (no memory left).
  void FailMapsForTest(bool fail) { failMaps_.store(fail, std::memory_order_relaxed); }

 private:
  // Pushes between asking for a slot's lines and writing it: time for the
  // lines to come over from the consumer's core.
  static constexpr size_t kSlotsAhead = 2;

  static int64_t NowMs();
  QuoteChunk* MapChunk();
  void UnmapChunks(QuoteChunk* list);
  // The slot of the next quote, or null when a chunk is needed and none is
  // free.
  QueuedQuote* SlotLocked() REQUIRES(mu_);
  // Onto the free list, or onto *excess when the mapped chunks pass the
  // limit's and keepFree_ are free.
  void FreeLocked(QuoteChunk* c, QuoteChunk** excess) REQUIRES(mu_);
  // The free chunks beyond keep, taken off the free list.
  QuoteChunk* TrimLocked(size_t keep) REQUIRES(mu_);
  void ReleaseSlow(QuoteBatch* batch, size_t done) EXCLUDES(mu_);

  const size_t keepFree_;
  const int idleTrimMs_;
  mutable Mutex mu_;
  CondVar queuedCv_;   // a quote is queued (the consumer waits)
  CondVar drainedCv_;  // nothing queued and nothing in hand
  std::vector<QuoteChunk*> chunks_ GUARDED_BY(mu_);  // queued, every one full but the last
  QuoteChunk* tail_ GUARDED_BY(mu_) = nullptr;       // chunks_.back(), or null
  size_t queued_ GUARDED_BY(mu_) = 0;
  size_t inHand_ GUARDED_BY(mu_) = 0;  // taken, not yet done (until the next Take)
  QuoteChunk* free_ GUARDED_BY(mu_) = nullptr;
  size_t freeCount_ GUARDED_BY(mu_) = 0;
  // Chunks the limit of the last push can hold in the queue and a batch
  // together (each may end in a part-filled chunk).
  size_t limit_ GUARDED_BY(mu_) = 0;
  size_t limitChunks_ GUARDED_BY(mu_) = 0;
  OverloadEpisode episode_ GUARDED_BY(mu_);
  // Set under the hold when a quote is queued, cleared by the take.
  std::atomic<bool> hint_{false};
  std::atomic<size_t> mapped_{0}, peakMapped_{0};
  std::atomic<bool> failMaps_{false};
};

template <typename Fill>
QuoteQueue::Pushed QuoteQueue::Push(size_t limit, Fill&& fill) {
  Pushed r;
  QuoteChunk* spare = nullptr;
  const QueuedQuote* ahead = nullptr;  // a slot the next pushes will write
  {
    MutexLock lock(&mu_);
    if (limit != limit_) {
      limit_ = limit;
      limitChunks_ = limit / QuoteChunk::kQuotes + 2;
    }
    for (;;) {
      if (spare) {
        spare->next = free_;
        free_ = spare;
        ++freeCount_;
        spare = nullptr;
      }
      if (queued_ + inHand_ >= limit) {
        r.opened = episode_.Refused(NowMs());
        break;
      }
      if (QueuedQuote* slot = SlotLocked()) {
        if (episode_.open()) r.closed = episode_.Served(NowMs(), &r.episodeCount);
        r.wasEmpty = queued_ == 0;
        fill(slot);
        ++tail_->count;
        if (tail_->count + kSlotsAhead <= QuoteChunk::kQuotes) ahead = slot + kSlotsAhead;
        ++queued_;
        hint_.store(true, std::memory_order_release);
        r.queued = true;
        break;
      }
      lock.Unlock();
      spare = MapChunk();
      lock.Lock();
      if (!spare) {
        // No memory: refused like a full queue, never thrown into the
        // front's thread.
        r.opened = episode_.Refused(NowMs());
        break;
      }
    }
  }
  // The consumer waits only on an empty queue; the quote was queued under
  // the hold, so a wake-up after it cannot be lost.
  if (r.wasEmpty) queuedCv_.Signal();
  // Outside the hold; a hint, harmless should the slot be gone by now.
  if (ahead) PrefetchSlotForWrite(ahead);
  return r;
}

}  // namespace ostrevin
