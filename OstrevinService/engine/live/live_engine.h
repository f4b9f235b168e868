// The live pipeline of one engine: the market-data session, the quote
// states, the quote queue, the five quote workers, their run flags and the
// two-phase stop. Part of the engine's state (engine_state.h).
//
// It outlives every CustomMdSpi (the CTP adapter, which may be replaced or
// deleted while the workers run) and is the argument of every worker thread.
// Only StartQuoteWorker and StopQuoteWorker set and clear run flags; they are
// serialised with each other.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>
#include <memory>
#include <mutex>
#include <thread>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/core/trading_day.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/overload_episode.h"
#include "OstrevinService/engine/live/quote_queue.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/live/shared_buffer_stock.h"
#include "OstrevinService/engine/live/snapshot_sink.h"
#include "OstrevinService/engine/live/write_trouble.h"
#include "ctp/ctp_api.h"
#include "ostrevin/records.h"

namespace ostrevin {

// Wait periods of the workers in milliseconds. Taken from the settings at
// StartQuoteWorker; tests may replace them (values <= 0 keep the setting).
struct WorkerTimings {
  int tickFlushMs = 0;       // tick flush interval (setting x 1000; 0 = write at once)
  int tickWaitMs = 0;        // tick flush wait when idle
  int klineFlushMs = 0;      // periodic open-bar rewrite (0 = none)
  int sec5WaitMs = 500;
  int cacheWriterPollMs = 10;
  int drainLimitMs = 12000;  // stop: at most this long to drain the quote queue
  int joinLimitMs = 30000;   // stop: warn after this long per thread
  int baseDbSaveMs = 600000; // the snapshot writer saves a modified base database this often
};

// Overload bounds. Quotes waiting for the consumer (queued or taken and not
// yet worked on) beyond the queue limit are refused at the callback; ticks
// buffered and not yet on disk are flushed early from half the tick bound
// and never pass it (the consumer waits for the writer, and the queue in
// front of it fills). Together they keep the memory of a burst faster than
// the disk bounded.
constexpr size_t kDefaultQuoteQueueLimit = size_t{1} << 20;
constexpr uint64_t kDefaultTickBufferBytes = uint64_t{128} << 20;
// Quiet time that closes an overload episode.
constexpr int64_t kOverloadQuietMs = 5000;
// The episode lines: the queue's opening line names the limit, each closing
// line the refusals (or dropped events) of the episode. The pool's opening
// line is kQuotePoolFullFormat.
constexpr const char* kQueueFullFormat = "QVAPI警告：行情队列已满(%zu)，新推送行情被拒绝并计数，直至消费恢复";
constexpr const char* kQueueOverloadEndFormat = "QVAPI消息：行情队列过载结束，期间共拒绝推送行情%llu条";
constexpr const char* kPoolOverloadEndFormat = "QVAPI消息：行情内存池恢复可用，期间共丢弃行情事件%llu条";
// A full state table: the opening line names its capacity, the closing
// line the quotes of new instruments ignored meanwhile.
constexpr const char* kStateTableFullFormat = "QVAPI警告：合约状态表已满(%zu)，新合约行情被忽略并计数";
constexpr const char* kStateTableFullEndFormat = "QVAPI消息：合约状态表已满期间共忽略新合约行情%llu条";

struct LiveEngine {
  // settings, events, tradingDay and dataRoot belong to the engine's state
  // and outlive this.
  LiveEngine(Settings& settings, HostEvents& events, TradingDay& tradingDay, const DataRoot& dataRoot)
      : settings(settings), events(events), tradingDay(tradingDay), dataRoot(dataRoot) {}
  LiveEngine(const LiveEngine&) = delete;
  LiveEngine& operator=(const LiveEngine&) = delete;

  Settings& settings;
  // The quote events go here, their blocks come from its pool.
  HostEvents& events;
  // The engine's trading day: the quotes and the market-data login move it.
  TradingDay& tradingDay;
  // The engine's data directory: the files are made and read under it.
  const DataRoot& dataRoot;

  // The market-data connection, its subscriptions and the cache list.
  MdSession session;

  // Serialises StartQuoteWorker and StopQuoteWorker.
  Mutex control;

  // Per-instrument states: made and changed by the consumer, written out by
  // the storage threads, read by the queries.
  QuoteStateTable states;

  std::atomic<bool> workersRunning{false};
  std::atomic<bool> workersStarted{false};
  std::atomic<bool> consumerRunning{false};
  std::atomic<bool> sec5WriterRunning{false};
  std::atomic<bool> klineWriterRunning{false};
  // Quotes are queued only while a consumer runs; else dropped and counted.
  std::atomic<bool> acceptingQuotes{false};
  std::atomic<uint64_t> droppedQuotes{0};
  std::atomic<bool> dropLogged{false};

  // The five workers; each thread's name (top -H) is "ov-" and its member's
  // words: ov-consumer, ov-cache-writer, ov-tick-writer, ov-sec5-writer,
  // ov-kline-writer.
  std::thread consumer, cacheWriter, tickWriter, sec5Writer, klineWriter;

  // What the consumer hands to the three storage writers.
  HandOvers handOvers;

  // The quote queue, with its overload episode for the log; the consumer
  // spins on its hint a while before it sleeps (saves a wake-up system call
  // per quote when it keeps up with the front).
  QuoteQueue queue{kOverloadQuietMs};
  // Refusals at the full queue.
  std::atomic<uint64_t> refusedQuotes{0};
  // Events the full quote pool cost: the consumer's alone, until the stop
  // closes it after the consumer has ended.
  OverloadEpisode poolEpisode{kOverloadQuietMs};
  // Quotes ignored because their instrument found the state table full,
  // and their episode: the consumer's alone, until the stop closes it after
  // the consumer has ended.
  std::atomic<uint64_t> tableFullQuotes{0};
  OverloadEpisode tableFullEpisode{kOverloadQuietMs};

  // In force since the last start (tests lower them before a start).
  std::atomic<size_t> queueLimit{kDefaultQuoteQueueLimit};
  std::atomic<uint64_t> tickBufferLimit{kDefaultTickBufferBytes};
  // Bytes of ticks the consumer buffered that are not yet written or given
  // up; the highest value seen, for tests and the benchmark.
  std::atomic<uint64_t> bufferedTickBytes{0};
  std::atomic<uint64_t> peakTickBytes{0};
  std::atomic<uint64_t> tickRoomWaitNs{0};  // time the consumer spent waiting at the bound
  // The consumer waits here for the tick writer to make room.
  Mutex roomMu;
  CondVar roomCv;
  // Written tick buffers the tick writer gives (giver) for its next takes
  // and the consumer (taker) to fill again, within TickBufferRoom in all
  // and TickSpareRoom for the consumer; emptied at the stop.
  SharedBufferStock<TickRecord> tickSpares{kTakeBatch};
  // Tick buffers the consumer allocated rather than reused.
  std::atomic<uint64_t> freshTickBuffers{0};
  // Test hook: called before every tick file write (a slow disk).
  std::atomic<void (*)()> tickWriteHook{nullptr};

  // Sleep of the snapshot writer, cut short by the stop.
  Mutex writerMu;
  CondVar writerCv;
  // Where the snapshot writer stores; installed by the layer above before
  // the workers start. Null stores nothing (the snapshots stay marked).
  std::atomic<SnapshotSink*> snapshotSink{nullptr};

  // In force since the last start: written under control before the
  // workers start, read by them without it.
  WorkerTimings timings;
  WorkerTimings testTimings GUARDED_BY(control);  // used instead of the settings when haveTestTimings
  std::atomic<bool> haveTestTimings{false};

  // Thread ends, for the bounded waits of the stop.
  Mutex exitMu;
  CondVar exitCv;
  std::atomic<bool> consumerDone{false}, cacheWriterDone{false}, tickWriterDone{false}, sec5WriterDone{false},
      klineWriterDone{false};

  // Failed writes of the storage threads, as one episode in the log.
  WriteTrouble writeTrouble;

  // Counters for tests and the benchmark.
  std::atomic<uint64_t> processedQuotes{0};
  std::atomic<uint64_t> staleQuotes{0};
  std::atomic<uint64_t> eventsDropped{0};
};

// Converts one pushed depth field and queues it for the consumer (the CTP
// callback thread's whole share of the work). Drops it while no consumer
// runs.
void EnqueueDepthQuote(LiveEngine& e, const CThostFtdcDepthMarketDataField* field);

// Steady clock in milliseconds.
int64_t SteadyMsNow();

// The tick writer has written or given up ticks: their bytes no longer count
// against the bound, and a consumer waiting for room is woken.
void ReleaseTickBytes(LiveEngine& e, size_t ticks);

// The bytes of capacity the tick bound leaves beside the buffered ticks:
// what the spare tick buffers keep in all.
inline uint64_t TickBufferRoom(const LiveEngine& e) {
  const uint64_t limit = e.tickBufferLimit.load(std::memory_order_relaxed);
  const uint64_t buffered = e.bufferedTickBytes.load(std::memory_order_relaxed);
  return buffered < limit ? limit - buffered : 0;
}
// Of them, what the spares kept for the consumer may hold: a small share of
// the bound. More only sits idle while the consumer's heap grows past it
// into fresh pages: a share as large as the bound itself faults in more
// pages than the reuse saves.
inline constexpr uint64_t kTickSpareShare = 64;
inline uint64_t TickSpareRoom(const LiveEngine& e) {
  return std::min(e.tickBufferLimit.load(std::memory_order_relaxed) / kTickSpareShare, TickBufferRoom(e));
}

// Starts every worker that is not running; true when all five run. A start
// that fails part-way stops what it started and returns false.
bool StartQuoteWorker(LiveEngine& e);
// Stops accepting quotes, drains the queue (bounded), stops the consumer and
// lets each storage thread make a final forced pass that writes everything
// buffered, then joins them. Returns at once when nothing runs.
void StopQuoteWorker(LiveEngine& e);

// Thread bodies; a null engine returns 0 at once.
int ConsumerThread(LiveEngine* engine);
int CacheWriterThread(LiveEngine* engine);
int TickWriterThread(LiveEngine* engine);
int Sec5WriterThread(LiveEngine* engine);
int KlineWriterThread(LiveEngine* engine);

// Test hook: timings used by the next StartQuoteWorker instead of the
// settings; ClearWorkerTimingsForTest goes back to the settings.
void SetWorkerTimingsForTest(LiveEngine& e, const WorkerTimings& t);
void ClearWorkerTimingsForTest(LiveEngine& e);

}  // namespace ostrevin
