#include "OstrevinService/engine/live/handover.h"

#include <utility>

namespace ostrevin {

TickFlushSetT& TickFlushSet() {
  static TickFlushSetT* s = new TickFlushSetT();
  return *s;
}
Sec5QueueT& Sec5Queue() {
  static Sec5QueueT* q = new Sec5QueueT();
  return *q;
}
KlineQueueT& KlineQueue() {
  static KlineQueueT* q = new KlineQueueT();
  return *q;
}

RetiredBatch TakeUnwritten(const std::string& key, QuoteState& st) {
  RetiredBatch b;
  if (!st.initialised) return b;
  if (!st.tickBuffer.empty() && !st.tickPath.empty()) {
    b.hasTicks = true;
    b.ticks.key = key;
    b.ticks.path = st.tickPath;
    b.ticks.instrumentId = st.instrumentId;
    b.ticks.tradingDay = st.tradingDay;
    b.ticks.fileCount = st.tickFileCount;
    b.ticks.ticks.swap(st.tickBuffer);
  }
  st.tickBuffer.clear();
  if ((st.sec5Bar.timestamp != 0 || !st.closedSec5Bars.empty()) && !st.sec5Path.empty()) {
    b.hasSec5 = true;
    b.sec5.key = key;
    b.sec5.path = st.sec5Path;
    b.sec5.instrumentId = st.instrumentId;
    b.sec5.tradingDay = st.tradingDay;
    b.sec5.fileCount = st.sec5FileCount;
    b.sec5.closed.swap(st.closedSec5Bars);
    b.sec5.open = st.sec5Bar;
  }
  st.closedSec5Bars.clear();
  if (st.min1Bar.timestamp != 0 || st.min5Bar.timestamp != 0 || st.dayBar.timestamp != 0 ||
      !st.closedMin1Bars.empty() || !st.closedMin5Bars.empty()) {
    b.hasKlines = true;
    RetiredKlines& k = b.klines;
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
  st.sec5Bar = KlineBar{};
  st.min1Bar = KlineBar{};
  st.min5Bar = KlineBar{};
  st.dayBar = KlineBar{};
  return b;
}

void HandOverRetired(RetiredBatch&& b) {
  if (b.hasTicks) {
    TickFlushSetT& s = TickFlushSet();
    std::lock_guard<std::mutex> lock(s.mu);
    s.retired.push_back(std::move(b.ticks));
    s.cv.notify_all();
  }
  if (b.hasSec5) {
    Sec5QueueT& q = Sec5Queue();
    std::lock_guard<std::mutex> lock(q.mu);
    q.retired.push_back(std::move(b.sec5));
    q.cv.notify_all();
  }
  if (b.hasKlines) {
    KlineQueueT& q = KlineQueue();
    std::lock_guard<std::mutex> lock(q.mu);
    q.retired.push_back(std::move(b.klines));
    q.cv.notify_all();
  }
}

}  // namespace ostrevin
