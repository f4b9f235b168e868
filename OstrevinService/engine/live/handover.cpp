/*
 * Takes what a quote state still has to write and queues it for the storage writers. TakeUnwritten
 * builds up to three batches, swapping the vectors out and copying paths, day and open bars;
 * HandOverRetired then moves each batch present onto its own queue and signals it.
 */
#include "OstrevinService/engine/live/handover.h"

#include <utility>

#include "OstrevinService/engine/live/quote_state.h"

namespace ostrevin {

Unwritten TakeUnwritten(const std::string& key, QuoteState& st) {
  Unwritten b;
  // Such a state is left untouched, buffers included.
  if (!st.initialised) return b;
  if (!st.tickBuffer.empty() && !st.tickPath.empty()) {
    TickBatch& t = b.ticks.emplace().batch;
    t.key = key;
    t.path = st.tickPath;
    t.instrumentId = st.instrumentId;
    t.tradingDay = st.tradingDay;
    t.fileCount = st.tickFileCount;
    t.ticks.swap(st.tickBuffer);
  }
  // Already empty after the swap; without a path, the ticks are dropped here.
  st.tickBuffer.clear();
  // Timestamp 0 means no open bar; closed bars alone still make a batch.
  if ((st.sec5Bar.timestamp != 0 || !st.closedSec5Bars.empty()) && !st.sec5Path.empty()) {
    Sec5Batch& s = b.sec5.emplace().batch;
    s.key = key;
    s.path = st.sec5Path;
    s.instrumentId = st.instrumentId;
    s.tradingDay = st.tradingDay;
    s.fileCount = st.sec5FileCount;
    s.closed.swap(st.closedSec5Bars);
    s.open = st.sec5Bar;
  }
  st.closedSec5Bars.clear();
  // Paths are not tested here: the minute writer skips each part whose path is empty.
  if (st.min1Bar.timestamp != 0 || st.min5Bar.timestamp != 0 || st.dayBar.timestamp != 0 ||
      !st.closedMin1Bars.empty() || !st.closedMin5Bars.empty()) {
    KlineBatch& k = b.klines.emplace().batch;
    k.key = key;
    k.instrumentId = st.instrumentId;
    k.tradingDay = st.tradingDay;
    k.min1Path = st.min1Path;
    k.min5Path = st.min5Path;
    k.dayPath = st.dayPath;
    k.closedMin1.swap(st.closedMin1Bars);
    k.closedMin5.swap(st.closedMin5Bars);
    k.min1 = st.min1Bar;
    k.min5 = st.min5Bar;
    k.day = st.dayBar;
  }
  st.closedMin1Bars.clear();
  st.closedMin5Bars.clear();
  // Open bars were copied, not swapped; left in place, they would be handed over again.
  st.sec5Bar = KlineBar{};
  st.min1Bar = KlineBar{};
  st.min5Bar = KlineBar{};
  st.dayBar = KlineBar{};
  return b;
}

namespace {

template <typename Batch, typename Hints>
void Queue(HandOver<Batch, Hints>& q, std::optional<Retired<Batch>>& data) {
  if (!data) return;
  MutexLock lock(&q.mu);
  q.retired.push_back(std::move(*data));
  q.cv.SignalAll();
}

}  // namespace

void HandOverRetired(HandOvers& to, Unwritten&& data) {
  Queue(to.ticks, data.ticks);
  Queue(to.sec5, data.sec5);
  Queue(to.klines, data.klines);
}

}  // namespace ostrevin
