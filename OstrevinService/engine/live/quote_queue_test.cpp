// The callback -> consumer quote queue on its own: order across chunk
// edges, the limit on queued plus in-hand quotes with its episode, chunk
// reuse and the memory bound, the drained state, and several pushing
// threads against one consumer.
#include "OstrevinService/engine/live/quote_queue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OstrevinService/test_support/eventually.h"

namespace ostrevin {
namespace {

using testing::Eventually;

constexpr size_t kChunk = QuoteChunk::kQuotes;
constexpr size_t kNoLimit = ~size_t{0};

QuoteQueue::Pushed PushSeq(QuoteQueue& q, int32_t seq, size_t limit = kNoLimit, int32_t from = 0) {
  return q.Push(limit, [&](QueuedQuote* slot) {
    slot->record.Volume = seq;
    slot->record.UpdateMillisec = from;
  });
}

// The tags PushSeq wrote (read by value: the record is packed).
int32_t Seq(const QueuedQuote& q) { return q.record.Volume; }
int From(const QueuedQuote& q) { return q.record.UpdateMillisec; }

// Take with the flag down: the previous batch counts as done and nothing
// new is taken (a stopped consumer's last call).
void FinishBatch(QuoteQueue& q, QuoteBatch& batch) {
  std::atomic<bool> stopped{false};
  EXPECT_FALSE(q.Take(&batch, stopped));
}

TEST(QuoteQueue, KeepsPushOrderAcrossChunkEdges) {
  QuoteQueue q(5000);
  std::atomic<bool> running{true};
  QuoteBatch batch;
  const int32_t n = static_cast<int32_t>(2 * kChunk + kChunk / 2);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(PushSeq(q, i).wasEmpty, i == 0) << i;
  EXPECT_TRUE(q.MayHaveQuotes());
  ASSERT_TRUE(q.Take(&batch, running));
  EXPECT_FALSE(q.MayHaveQuotes());
  ASSERT_EQ(batch.size(), static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(Seq(batch[i]), i);
  // A quote pushed while the batch is in hand starts the next batch.
  EXPECT_TRUE(PushSeq(q, n).wasEmpty);
  q.Release(&batch, batch.size());
  ASSERT_TRUE(q.Take(&batch, running));
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(Seq(batch[0]), n);
}

TEST(QuoteQueue, LimitCountsQueuedAndInHandUntilTheNextTake) {
  QuoteQueue q(0);  // no quiet time: the first served push closes an episode
  std::atomic<bool> running{true};
  QuoteBatch batch;
  const size_t limit = 10;
  for (int32_t i = 0; i < 6; ++i) EXPECT_TRUE(PushSeq(q, i, limit).queued);
  ASSERT_TRUE(q.Take(&batch, running));
  for (int32_t i = 6; i < 10; ++i) EXPECT_TRUE(PushSeq(q, i, limit).queued);
  EXPECT_EQ(q.Waiting(), 10u);
  struct Case {
    bool queued, opened;
  };
  // The first refusal opens the episode; those after it only count.
  for (Case c : {Case{false, true}, Case{false, false}}) {
    QuoteQueue::Pushed r = PushSeq(q, 99, limit);
    EXPECT_EQ(r.queued, c.queued);
    EXPECT_EQ(r.opened, c.opened);
  }
  // Chunks given back do not make room: the batch stays in hand.
  q.Release(&batch, batch.size());
  EXPECT_FALSE(PushSeq(q, 99, limit).queued);
  ASSERT_TRUE(q.Take(&batch, running));  // the six are done, the four taken
  EXPECT_EQ(q.Waiting(), 4u);
  QuoteQueue::Pushed r = PushSeq(q, 10, limit);
  EXPECT_TRUE(r.queued);
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.episodeCount, 3u);
  EXPECT_FALSE(PushSeq(q, 11, limit).closed);
  // The limit lowered below what waits refuses at once.
  EXPECT_FALSE(PushSeq(q, 12, 3).queued);
  uint64_t count = 0;
  EXPECT_TRUE(q.DropAll(&count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(q.Waiting(), 0u);
}

TEST(QuoteQueue, NoMemoryForAChunkRefusesLikeAFullQueue) {
  QuoteQueue q(0);
  std::atomic<bool> running{true};
  QuoteBatch batch;
  q.FailMapsForTest(true);
  QuoteQueue::Pushed r = PushSeq(q, 0);
  EXPECT_FALSE(r.queued);
  EXPECT_TRUE(r.opened);
  EXPECT_FALSE(q.MayHaveQuotes());
  EXPECT_EQ(q.Waiting(), 0u);
  q.FailMapsForTest(false);
  r = PushSeq(q, 1);
  EXPECT_TRUE(r.queued);
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.episodeCount, 1u);
  // A chunk at hand is used whatever the kernel says.
  q.FailMapsForTest(true);
  EXPECT_TRUE(PushSeq(q, 2).queued);
  ASSERT_TRUE(q.Take(&batch, running));
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(Seq(batch[0]), 1);
}

TEST(QuoteQueue, SteadyStreamReusesItsChunks) {
  QuoteQueue q(5000);
  std::atomic<bool> running{true};
  QuoteBatch batch;
  int32_t seq = 0;
  size_t afterFirst = 0;
  for (int round = 0; round < 12; ++round) {
    // A round of one and a half chunks: the take leaves a part-filled
    // chunk behind for the next one.
    for (size_t k = 0; k < kChunk + kChunk / 2; ++k) PushSeq(q, seq++);
    ASSERT_TRUE(q.Take(&batch, running));
    q.Release(&batch, batch.size());
    if (round == 0) afterFirst = q.PeakMappedChunks();
  }
  EXPECT_LE(afterFirst, 3u);
  EXPECT_EQ(q.PeakMappedChunks(), afterFirst);
  uint64_t count = 0;
  EXPECT_FALSE(q.DropAll(&count));
  EXPECT_EQ(q.MappedChunks(), 0u);
}

TEST(QuoteQueue, ChunksWorkedThroughAreReusedWhileTheBatchIsInHand) {
  QuoteQueue q(5000);
  std::atomic<bool> running{true};
  QuoteBatch batch;
  int32_t seq = 0;
  for (size_t k = 0; k < 4 * kChunk; ++k) PushSeq(q, seq++);
  ASSERT_TRUE(q.Take(&batch, running));
  ASSERT_EQ(q.MappedChunks(), 4u);
  // The consumer works through the batch chunk by chunk while the front
  // keeps pushing. A release inside a chunk gives nothing back (the first
  // push maps one chunk and the quote is still there); each chunk worked
  // through is then reused, so one chunk more than the batch is all.
  for (size_t c = 1; c <= 4; ++c) {
    q.Release(&batch, c * kChunk - 1);
    for (size_t k = 0; k < kChunk / 2; ++k) PushSeq(q, seq++);
    EXPECT_EQ(Seq(batch[c * kChunk - 1]), static_cast<int32_t>(c * kChunk - 1));
    q.Release(&batch, c * kChunk);
    for (size_t k = kChunk / 2; k < kChunk; ++k) PushSeq(q, seq++);
  }
  EXPECT_EQ(q.PeakMappedChunks(), 5u);
  ASSERT_TRUE(q.Take(&batch, running));
  ASSERT_EQ(batch.size(), 4 * kChunk);
  for (size_t i = 0; i < batch.size(); ++i) ASSERT_EQ(Seq(batch[i]), static_cast<int32_t>(4 * kChunk + i));
}

TEST(QuoteQueue, MemoryStaysWithinTheLimitAndGoesBackOnceQuiet) {
  const size_t keepFree = 2;
  QuoteQueue q(5000, keepFree, 1);
  std::atomic<bool> running{true};
  QuoteBatch batch;
  const size_t limit = 6 * kChunk + 10;
  auto burst = [&] {
    size_t queued = 0;
    for (size_t k = 0; k < limit + 100; ++k) queued += PushSeq(q, static_cast<int32_t>(k), limit).queued;
    return queued;
  };
  EXPECT_EQ(burst(), limit);
  EXPECT_EQ(q.MappedChunks(), 7u);  // the limit's quotes and no more
  // The next burst up to the limit, once the first is worked through,
  // reuses its chunks.
  ASSERT_TRUE(q.Take(&batch, running));
  q.Release(&batch, batch.size());
  FinishBatch(q, batch);
  EXPECT_EQ(burst(), limit);
  EXPECT_EQ(q.PeakMappedChunks(), 7u);
  ASSERT_TRUE(q.Take(&batch, running));
  // Quiet: the consumer waiting for quotes cuts the free list back.
  std::thread consumer([&] { EXPECT_FALSE(q.Take(&batch, running)); });
  EXPECT_TRUE(Eventually([&] { return q.MappedChunks() == keepFree; }));
  running = false;
  q.WakeConsumer();
  consumer.join();
  // The stop unmaps the rest and closes the episode of both bursts.
  uint64_t count = 0;
  EXPECT_TRUE(q.DropAll(&count));
  EXPECT_EQ(count, 200u);
  EXPECT_EQ(q.MappedChunks(), 0u);
  EXPECT_EQ(q.Waiting(), 0u);
  EXPECT_FALSE(q.MayHaveQuotes());
}

TEST(QuoteQueue, DrainedOnlyOnceTheConsumerComesBackEmptyHanded) {
  QuoteQueue q(5000);
  std::atomic<bool> running{true};
  QuoteBatch batch;
  EXPECT_TRUE(q.WaitDrained(std::chrono::milliseconds(0)));
  PushSeq(q, 1);
  EXPECT_FALSE(q.WaitDrained(std::chrono::milliseconds(0)));
  ASSERT_TRUE(q.Take(&batch, running));
  q.Release(&batch, batch.size());
  EXPECT_FALSE(q.WaitDrained(std::chrono::milliseconds(0)));  // still in hand
  // The consumer's next take finds nothing, signals the drained state and
  // sleeps until it is woken with its flag down.
  std::thread consumer([&] { EXPECT_FALSE(q.Take(&batch, running)); });
  EXPECT_TRUE(q.WaitDrained(std::chrono::seconds(30)));
  running = false;
  q.WakeConsumer();
  consumer.join();
}

TEST(QuoteQueue, ConcurrentProducersKeepTheirOrderAndEveryQuoteIsCounted) {
  QuoteQueue q(5000, 1);
  std::atomic<bool> running{true};
  const int producers = 4;
  const int32_t each = static_cast<int32_t>(8 * kChunk);
  // Far less than is pushed: refusals and chunk turnover both happen.
  const size_t limit = kChunk + kChunk / 3;
  std::vector<uint64_t> refused(producers, 0), seen(producers, 0);
  bool ordered = true;
  std::thread consumer([&] {
    QuoteBatch batch;
    std::vector<int32_t> last(producers, -1);
    while (q.Take(&batch, running)) {
      for (size_t i = 0; i < batch.size(); ++i) {
        const QueuedQuote& quote = batch[i];
        const int from = From(quote);
        if (Seq(quote) != last[from] + 1) ordered = false;
        last[from] = Seq(quote);
        ++seen[from];
        if (i % 512 == 511) q.Release(&batch, i + 1);
      }
      q.Release(&batch, batch.size());
    }
  });
  // Each producer pushes its sequence, trying a refused quote again.
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p)
    threads.emplace_back([&, p] {
      for (int32_t k = 0; k < each;) {
        if (PushSeq(q, k, limit, p).queued) {
          ++k;
        } else {
          ++refused[p];
          std::this_thread::yield();
        }
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(q.WaitDrained(std::chrono::seconds(60)));
  running = false;
  q.WakeConsumer();
  consumer.join();
  EXPECT_TRUE(ordered);
  for (int p = 0; p < producers; ++p) EXPECT_EQ(seen[p], static_cast<uint64_t>(each)) << p;
  // Queued and in-hand chunks within the limit, the free list, and a chunk
  // each producer may have mapped at the same moment: far below the 32
  // chunks pushed.
  EXPECT_LE(q.PeakMappedChunks(), 2 * (limit / kChunk + 1) + 1 + producers);
}

}  // namespace
}  // namespace ostrevin
