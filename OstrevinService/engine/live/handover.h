// Hand-over queues between the consumer and the storage writers, one per
// writer, owned by the live engine. Each carries the state indices the
// consumer names for writing, and the data of states that moved on (a new
// trading day or data root, an unsubscribed instrument), written with their
// old paths and day before anything of the new day. Lock order:
// states.lock, then one hand-over mutex; no thread waits for the state lock
// while it holds a hand-over mutex.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "OstrevinService/core/mutex.h"
#include "ostrevin/records.h"

namespace ostrevin {

struct QuoteState;
using StateIndex = uint32_t;

// State indices queued for a writer, each at most once, in the order first
// queued. An index taken off can be queued again at once.
class IndexQueue {
 public:
  // False when i is queued already.
  bool Push(StateIndex i) {
    if (i >= queued_.size()) queued_.resize(std::max<size_t>(size_t{i} + 1, queued_.size() * 2), 0);
    if (queued_[i]) return false;
    queued_[i] = 1;
    order_.push_back(i);
    return true;
  }
  // Moves every queued index into *out (emptied first), in order.
  void TakeAll(std::vector<StateIndex>* out) {
    out->clear();
    out->swap(order_);
    for (StateIndex i : *out) queued_[i] = 0;
  }
  bool empty() const { return order_.empty(); }
  size_t size() const { return order_.size(); }
  const std::vector<StateIndex>& Queued() const { return order_; }

 private:
  std::vector<StateIndex> order_;
  std::vector<uint8_t> queued_;  // by index
};

// What each writer writes of one state, with the paths and day it belongs
// to.
struct TickBatch {
  std::string key, path, instrumentId, tradingDay;
  int32_t fileCount = 0;  // records the file is believed to hold
  std::vector<TickRecord> ticks;
};

struct Sec5Batch {
  std::string key, path, instrumentId, tradingDay;
  int32_t fileCount = 0;
  std::vector<KlineBar> closed;
  KlineBar open{};
};

struct KlineBatch {
  std::string key, instrumentId, tradingDay, min1Path, min5Path, dayPath;
  std::vector<KlineBar> closedMin1, closedMin5;
  KlineBar min1{}, min5{}, day{};
};

// A batch whose state moved on, waiting for its writer; attempts: failed
// tries that count against the writer's limit.
template <typename Batch>
struct Retired {
  Batch batch;
  int attempts = 0;
};

// The tick writer's requests: states to write when due, states to write
// whatever the age of their ticks, and urgent: the tick bound is near,
// write every state's ticks now.
struct TickHints {
  IndexQueue keys;
  IndexQueue forced;
  bool urgent = false;
};

template <typename Batch, typename Hints>
struct HandOver {
  Mutex mu;
  CondVar cv;
  Hints hints GUARDED_BY(mu);
  std::deque<Retired<Batch>> retired GUARDED_BY(mu);

  // Empties the queue (tests, with the writer stopped).
  void Clear() {
    MutexLock lock(&mu);
    hints = Hints{};
    retired.clear();
  }
  void WakeAll() {
    MutexLock lock(&mu);  // a writer between its test and its wait sees the change
    cv.SignalAll();
  }
};

using TickHandOver = HandOver<TickBatch, TickHints>;
// The 5-second and minute writers take states in the order they were
// queued.
using Sec5HandOver = HandOver<Sec5Batch, IndexQueue>;
using KlineHandOver = HandOver<KlineBatch, IndexQueue>;

struct HandOvers {
  TickHandOver ticks;
  Sec5HandOver sec5;
  KlineHandOver klines;
};

// Everything a state has not written yet, with its paths and day.
struct Unwritten {
  std::optional<Retired<TickBatch>> ticks;
  std::optional<Retired<Sec5Batch>> sec5;
  std::optional<Retired<KlineBatch>> klines;
};
// Moves the unwritten ticks and bars out of st (under states.lock held
// exclusively); st's buffers, closed bars and open bars are left empty.
Unwritten TakeUnwritten(const std::string& key, QuoteState& st);
// Queues the data for the writers and wakes them. Called with states.lock
// held exclusively (the state lock comes before the hand-over mutexes), so
// a writer that sees a state's new generation finds the old generation's
// data already queued.
void HandOverRetired(HandOvers& to, Unwritten&& data);

}  // namespace ostrevin
