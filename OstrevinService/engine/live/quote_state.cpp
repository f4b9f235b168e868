#include "OstrevinService/engine/live/quote_state.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OstrevinService/core/log.h"

namespace ostrevin {

QuoteStateMap& quoteStates() {
  static QuoteStateMap* map = new QuoteStateMap();
  return *map;
}

StateLock& quoteStateLock() {
  static StateLock* lock = new StateLock();
  return *lock;
}

uint64_t& QuoteStatesEraseEpoch() {
  static uint64_t epoch = 1;
  return epoch;
}

QuoteState* FindStateOfGeneration(const std::string& key, uint64_t generation) {
  QuoteStateMap& map = quoteStates();
  auto it = map.find(key);
  return it != map.end() && it->second.generation == generation ? &it->second : nullptr;
}

namespace {
std::atomic<uint64_t> g_rootGeneration{1};
}

uint64_t DataRootGeneration() { return g_rootGeneration.load(std::memory_order_acquire); }
void BumpDataRootGeneration() { g_rootGeneration.fetch_add(1, std::memory_order_acq_rel); }

int ReadApiMarketCache(const char* list, char** out) {
  if (!out) return 0;
  *out = nullptr;
  std::vector<std::string_view> pieces;
  std::string text = list ? list : "";
  for (size_t start = 0; start <= text.size();) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) pieces.emplace_back(text.data() + start, comma - start);
    start = comma + 1;
  }
  std::vector<QuoteSnapshot> found;
  {
    std::shared_lock<StateLock> lock(quoteStateLock());
    const QuoteStateMap& map = quoteStates();
    if (pieces.empty()) {
      found.reserve(map.size());
      for (const auto& [key, st] : map)
        if (st.initialised) found.push_back(st.snapshot);
    } else {
      // First state of each instrument id in table order, found in one pass.
      std::unordered_map<std::string_view, const QuoteState*> byId;
      byId.reserve(map.size());
      for (const auto& [key, st] : map)
        if (st.initialised) byId.try_emplace(st.instrumentId, &st);
      for (std::string_view piece : pieces) {
        auto it = byId.find(piece);
        if (it != byId.end()) found.push_back(it->second->snapshot);
      }
    }
  }
  if (found.empty()) {
    static LogRateLimiter* limiter = new LogRateLimiter(1000);
    uint64_t held = 0;
    if (limiter->Allow(&held)) WriteLogf("QVAPI提示：未找到查询的API行情数据!");
    return 0;
  }
  size_t bytes = found.size() * sizeof(QuoteSnapshot);
  char* buffer = new (std::nothrow) char[bytes];
  if (!buffer) return 0;
  std::memcpy(buffer, found.data(), bytes);
  *out = buffer;
  return static_cast<int>(bytes);
}

}  // namespace ostrevin
