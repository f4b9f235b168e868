#include "OstrevinService/engine/live/quote_state.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OstrevinService/core/log.h"

namespace ostrevin {

QuoteState* FindStateOfGeneration(QuoteStateTable& states, const std::string& key, uint64_t generation) {
  auto it = states.map.find(key);
  return it != states.map.end() && it->second.generation == generation ? &it->second : nullptr;
}

int ReadApiMarketCache(QuoteStateTable& states, const char* list, char** out) {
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
    StateReadLock lock(&states.lock);
    QuoteStateMap& map = states.map;  // read only (a const alias defeats the lock analysis)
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
    uint64_t held = 0;
    if (states.notFoundLog.Allow(&held)) WriteLogf("QVAPI提示：未找到查询的API行情数据!");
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
