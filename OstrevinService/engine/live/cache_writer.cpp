// The snapshot writer: changed snapshots into MarketCache, batched more
// coarsely the more instruments are subscribed.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"

namespace ostrevin {

namespace {

size_t StateCount(QuoteStateTable& states) {
  StateReadLock lock(&states.lock);
  return states.size();
}

// Collects and stores the changed snapshots; a batch that cannot be stored
// is marked again, so nothing waits for its instrument's next change.
// keys and batch are the thread's own, kept from pass to pass.
void WriteChanged(LiveEngine& e, std::vector<StateIndex>& keys, std::vector<QuoteSnapshot>& batch) {
  keys.clear();
  batch.clear();
  // Room for every state, allocated and touched before the lock: neither a
  // regrowth (a copy of up to every snapshot) nor page faults on fresh
  // memory (9 MB at 20,000 states) while the consumer is held out.
  const size_t states = StateCount(e.states);
  if (batch.capacity() < states) {
    batch.resize(states);
    batch.clear();
  }
  if (keys.capacity() < states) {
    keys.resize(states);
    keys.clear();
  }
  // In chunks: 20,000 snapshots copied under one hold would keep the
  // consumer out for milliseconds.
  e.states.ScanInChunks([&](StateIndex i, QuoteState& st) {
    if (st.initialised && st.cacheDirty) {
      keys.push_back(i);
      batch.push_back(st.snapshot);
      st.cacheDirty = false;  // this thread alone clears it
    }
  });
  if (batch.empty()) return;
  SnapshotSink* sink = e.snapshotSink.load();
  bool ok = sink && sink->StoreSnapshots(batch);
  e.session.SetWrittenSinceSubscription();
  if (ok) return;
  StateWriteLock lock(&e.states.lock);
  for (StateIndex i : keys)
    if (QuoteState* st = e.states.Find(i)) st->cacheDirty = true;
}

}  // namespace

int CacheWriterThread(LiveEngine* engine) {
  if (!engine) return 0;
  LiveEngine& e = *engine;
  WriteLogf("QVAPI消息：缓存行情写库工作线程已启动。");
  const int poll = e.timings.cacheWriterPollMs > 0 ? e.timings.cacheWriterPollMs : 10;
  auto last = std::chrono::steady_clock::now();
  const auto saveEvery = std::chrono::milliseconds(e.timings.baseDbSaveMs > 0 ? e.timings.baseDbSaveMs : 600000);
  auto lastSave = last;
  std::vector<StateIndex> keys;
  std::vector<QuoteSnapshot> batch;
  while (e.workersRunning.load()) {
    {
      MutexLock lock(&e.writerMu);
      e.writerCv.WaitFor(&e.writerMu, std::chrono::milliseconds(poll), [&] { return !e.workersRunning.load(); });
    }
    if (!e.workersRunning.load()) break;
    auto now = std::chrono::steady_clock::now();
    if (now - lastSave >= saveEvery) {
      // A crash loses at most this interval of snapshot rows. No state lock
      // is held here.
      if (SnapshotSink* sink = e.snapshotSink.load()) sink->SaveIfModified();
      lastSave = now = std::chrono::steady_clock::now();
    }
    if (StateCount(e.states) == 0 ||
        (!e.settings.storeMarketCacheDb.load() && e.session.writtenSinceSubscription())) {
      last = now;
      continue;
    }
    const int64_t interval = std::clamp<int64_t>(10LL * e.session.subscribedCount(), 100, 1000);
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count() < interval) continue;
    WriteChanged(e, keys, batch);
    last = std::chrono::steady_clock::now();
  }
  // Final pass, so MarketCache holds the last snapshot of every instrument.
  if (e.settings.storeMarketCacheDb.load() || !e.session.writtenSinceSubscription())
    WriteChanged(e, keys, batch);
  WriteLogf("QVAPI消息：缓存行情写库线程正常退出。");
  return 0;
}

}  // namespace ostrevin
