// Hand-over structures between the consumer and the storage threads. They
// carry StateKey texts, plus data of states that moved to a new trading day
// (written with their old paths and day before anything of the new day).
// Each has its own mutex and condition variable. Lock order: quoteStateLock,
// then one hand-over mutex; no thread waits for the state lock while it
// holds a hand-over mutex.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "OstrevinService/engine/live/quote_state.h"
#include "ostrevin/records.h"

namespace ostrevin {

struct RetiredTicks {
  std::string key, path, instrumentId, tradingDay;
  int32_t fileCount = 0;
  std::vector<TickRecord> ticks;
  int attempts = 0;
};

struct RetiredSec5 {
  std::string key, path, instrumentId, tradingDay;
  int32_t fileCount = 0;
  std::vector<KlineBar> closed;
  KlineBar open{};
  int attempts = 0;
};

struct RetiredKlines {
  std::string key, instrumentId, tradingDay, min1Path, min5Path, dayPath;
  std::vector<KlineBar> closedMin1, closedMin5;
  KlineBar min1{}, min5{}, day{};
  int attempts = 0;
};

struct TickFlushSetT {
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::string> keys;
  std::set<std::string> forced;  // written whatever the age of their ticks
  bool urgent = false;            // the tick bound is near: write every state's ticks now
  std::deque<RetiredTicks> retired;
};

struct Sec5QueueT {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> keys;
  std::deque<RetiredSec5> retired;
};

struct KlineQueueT {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> keys;
  std::deque<RetiredKlines> retired;
};

// Everything a state has not written yet, with its paths and day.
struct RetiredBatch {
  bool hasTicks = false, hasSec5 = false, hasKlines = false;
  RetiredTicks ticks;
  RetiredSec5 sec5;
  RetiredKlines klines;
};
// Moves the unwritten ticks and bars out of st (under quoteStateLock held
// exclusively); st's buffers, closed bars and open bars are left empty.
RetiredBatch TakeUnwritten(const std::string& key, QuoteState& st);
// Queues retired data for the storage threads and wakes them. Called with
// quoteStateLock held exclusively (the state lock comes before the
// hand-over mutexes), so a writer that sees a state's new generation finds
// the old generation's data already queued.
void HandOverRetired(RetiredBatch&& batch);

TickFlushSetT& TickFlushSet();
Sec5QueueT& Sec5Queue();
KlineQueueT& KlineQueue();

}  // namespace ostrevin
