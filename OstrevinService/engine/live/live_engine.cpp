#include "OstrevinService/engine/live/live_engine.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/quote/quote_snapshot.h"
#include "OstrevinService/engine/storage/bar_builder.h"
#include "common/codepage.h"

namespace ostrevin {

int64_t SteadyMsNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void EnqueueDepthQuote(LiveEngine& e, const CThostFtdcDepthMarketDataField* field) {
  if (!e.acceptingQuotes.load(std::memory_order_acquire)) {
    e.droppedQuotes.fetch_add(1, std::memory_order_relaxed);
    if (!e.dropLogged.exchange(true))
      WriteLogf("QVAPI警告：行情处理线程未运行，推送行情被丢弃（只记一次，计数继续）。");
    return;
  }
  const size_t limit = e.queueLimit.load(std::memory_order_relaxed);
  // Converted straight into its queue slot: a few hundred bytes written
  // once instead of built aside and copied in. The conversion is short and
  // touches nothing shared, so the hold stays one short push.
  const QuoteQueue::Pushed r = e.queue.Push(limit, [field](QueuedQuote* q) {
    ConvertDepthMarketData(field, &q->record);
    q->afterClose = IsAfterClose(q->record);
  });
  if (!r.queued) {
    // Never blocks the front's thread: the quote is refused and counted.
    e.refusedQuotes.fetch_add(1, std::memory_order_relaxed);
    if (r.opened) WriteLogf(kQueueFullFormat, limit);
    return;
  }
  if (r.closed) WriteLogf(kQueueOverloadEndFormat, static_cast<unsigned long long>(r.episodeCount));
}

void ReleaseTickBytes(LiveEngine& e, size_t ticks) {
  if (ticks == 0) return;
  e.bufferedTickBytes.fetch_sub(ticks * sizeof(TickRecord), std::memory_order_acq_rel);
  MutexLock lock(&e.roomMu);  // no lost wake-up between test and wait
  e.roomCv.SignalAll();
}

void SetWorkerTimingsForTest(LiveEngine& e, const WorkerTimings& t) {
  MutexLock lock(&e.control);
  e.testTimings = t;
  e.haveTestTimings = true;
}

void ClearWorkerTimingsForTest(LiveEngine& e) {
  MutexLock lock(&e.control);
  e.haveTestTimings = false;
}

namespace {

WorkerTimings TimingsFromSettings(const Settings& s) {
  WorkerTimings t;
  int f = std::min(s.tickFlushSeconds.load(), 60);
  t.tickFlushMs = f > 0 ? f * 1000 : 0;
  t.tickWaitMs = f > 0 ? f * 1000 : 5000;
  int k = std::min(s.klineFlushSeconds.load(), 60);
  t.klineFlushMs = k > 0 ? k * 1000 : 0;
  return t;
}

template <typename Body>
bool Launch(LiveEngine& e, std::thread& slot, std::atomic<bool>& done, Body body, const char* name) {
  if (slot.joinable()) return true;
  done = false;
  try {
    slot = std::thread([&e, &done, body] {
      body(&e);
      MutexLock lock(&e.exitMu);
      done = true;
      e.exitCv.SignalAll();
    });
  } catch (const std::system_error&) {
    return false;
  }
  // Named from here, so the name is in place once the start returns (for
  // top -H, profilers and debuggers; at most 15 characters).
  pthread_setname_np(slot.native_handle(), name);
  return true;
}

// Waits for a thread with a warning after the limit; then joins it (a
// library must not unload under a running thread). Lines go to *lines: the
// caller holds e.control and logs them once it is released.
void JoinWithin(LiveEngine& e, std::thread& slot, std::atomic<bool>& done, const char* name,
                std::vector<std::string>* lines) {
  if (!slot.joinable()) return;
  {
    MutexLock lock(&e.exitMu);
    if (!e.exitCv.WaitFor(&e.exitMu, std::chrono::milliseconds(e.timings.joinLimitMs), [&] { return done.load(); })) {
      lock.Unlock();
      if (name)
        lines->push_back(FormatLogLine("QVAPI警告：等待[%s]业务线程退出超时！", name));
      else
        lines->push_back(FormatLogLine("QVAPI警告：StopQuoteWorker等待行情消费线程退出超时！"));
    }
  }
  slot.join();
}

// With e.control held. Stops whatever runs; false when nothing did. Its
// lines go to *lines, for the caller to log after releasing e.control (the
// host may call back from its log callback).
bool StopLocked(LiveEngine& e, std::vector<std::string>* lines) REQUIRES(e.control) {
  bool any = e.consumer.joinable() || e.cacheWriter.joinable() || e.tickWriter.joinable() || e.sec5Writer.joinable() ||
             e.klineWriter.joinable();
  if (!any && !e.workersStarted) return false;
  auto start = std::chrono::steady_clock::now();
  e.acceptingQuotes = false;

  // Phase one: what was pushed before the stop is processed.
  int phaseOne = 1;
  if (e.consumer.joinable()) {
    if (!e.queue.WaitDrained(std::chrono::milliseconds(e.timings.drainLimitMs))) {
      phaseOne = 0;
      lines->push_back(FormatLogLine("QVAPI警告：StopQuoteWorker阶段一IO处理等待超时(%d ms)，直接进入线程停止阶段。",
                                     e.timings.drainLimitMs));
    }
  }

  // Phase two: the consumer first, so the storage threads' final passes see
  // everything it produced.
  e.consumerRunning = false;
  e.queue.WakeConsumer();
  {
    MutexLock lock(&e.roomMu);  // a consumer waiting for the tick writer
    e.roomCv.SignalAll();
  }
  JoinWithin(e, e.consumer, e.consumerDone, nullptr, lines);
  uint64_t episodeCount = 0;
  if (e.poolEpisode.Close(&episodeCount))
    lines->push_back(FormatLogLine(kPoolOverloadEndFormat, static_cast<unsigned long long>(episodeCount)));
  if (e.tableFullEpisode.Close(&episodeCount))
    lines->push_back(FormatLogLine(kStateTableFullEndFormat, static_cast<unsigned long long>(episodeCount)));
  // Quotes left at the stop are freed, not processed.
  if (e.queue.DropAll(&episodeCount))
    lines->push_back(FormatLogLine(kQueueOverloadEndFormat, static_cast<unsigned long long>(episodeCount)));

  e.workersRunning = false;
  e.sec5WriterRunning = false;
  e.klineWriterRunning = false;
  e.handOvers.ticks.WakeAll();
  e.handOvers.sec5.WakeAll();
  e.handOvers.klines.WakeAll();
  {
    MutexLock lock(&e.writerMu);
    e.writerCv.SignalAll();
  }
  JoinWithin(e, e.cacheWriter, e.cacheWriterDone, GbkLiteral("行情入库推送线程"), lines);
  JoinWithin(e, e.tickWriter, e.tickWriterDone, GbkLiteral("Tick落盘线程"), lines);
  JoinWithin(e, e.sec5Writer, e.sec5WriterDone, GbkLiteral("Sec5 K线落地线程"), lines);
  JoinWithin(e, e.klineWriter, e.klineWriterDone, GbkLiteral("Min/日线K线IO线程"), lines);
  e.tickSpares.Clear();  // no thread gives or takes now

  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  lines->push_back(FormatLogLine("QVAPI消息：停止流程完成。阶段一IO预处理完成=%d，总退出耗时：%lld ms", phaseOne, ms));
  e.workersStarted = false;
  return true;
}

// Starts what is not running under e.control; lines as for StopLocked.
bool StartLocked(LiveEngine& e, std::vector<std::string>* lines) {
  MutexLock lock(&e.control);
  if (e.workersStarted) return true;
  e.timings = e.haveTestTimings ? e.testTimings : TimingsFromSettings(e.settings);
  e.workersRunning = true;
  e.consumerRunning = true;
  bool ok = Launch(e, e.consumer, e.consumerDone, ConsumerThread, "ov-consumer");
  if (!ok) {
    lines->push_back(FormatLogLine("QVAPI错误：CTP行情消费处理线程创建失败！"));
  } else {
    e.dropLogged = false;
    e.acceptingQuotes = true;
    ok = Launch(e, e.cacheWriter, e.cacheWriterDone, CacheWriterThread, "ov-cache-writer");
    if (!ok) lines->push_back(FormatLogLine("QVAPI错误：缓存行情数据与行情推送线程创建失败！"));
  }
  if (ok) {
    ok = Launch(e, e.tickWriter, e.tickWriterDone, TickWriterThread, "ov-tick-writer");
    if (!ok) lines->push_back(FormatLogLine("QVAPI错误：缓存合约Tick数据业务线程创建失败！"));
  }
  if (ok) {
    e.sec5WriterRunning = true;
    ok = Launch(e, e.sec5Writer, e.sec5WriterDone, Sec5WriterThread, "ov-sec5-writer");
    if (!ok) lines->push_back(FormatLogLine("QVAPI错误：Sec5 K独立文件落地线程创建失败！"));
  }
  if (ok) {
    e.klineWriterRunning = true;
    ok = Launch(e, e.klineWriter, e.klineWriterDone, KlineWriterThread, "ov-kline-writer");
    if (!ok) lines->push_back(FormatLogLine("QVAPI错误：Min1/Min5/日线K线文件IO写出工作线程创建失败！"));
  }
  if (!ok) {
    // A partly failed start stops what it started.
    e.workersStarted = true;
    StopLocked(e, lines);
    return false;
  }
  e.workersStarted = true;
  lines->push_back(FormatLogLine("QVAPI消息：全部行情业务工作线程启动完成"));
  return true;
}

}  // namespace

bool StartQuoteWorker(LiveEngine& e) {
  std::vector<std::string> lines;  // logged once e.control is released
  const bool ok = StartLocked(e, &lines);
  for (const std::string& line : lines) WriteLog(line.c_str());
  return ok;
}


void StopQuoteWorker(LiveEngine& e) {
  std::vector<std::string> lines;
  {
    MutexLock lock(&e.control);
    StopLocked(e, &lines);
  }
  for (const std::string& line : lines) WriteLog(line.c_str());
}

}  // namespace ostrevin
