#include "OstrevinService/engine/live/quote_state.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OstrevinService/core/log.h"

namespace ostrevin {

StateIndex QuoteStateTable::IndexOf(std::string_view key) {
  MutexLock hold(&indexMu_);
  auto it = indices_.find(key);
  if (it != indices_.end()) return it->second;
  const StateIndex i = count_.load(std::memory_order_relaxed);
  if (i >= Capacity()) return kNoState;
  std::unique_ptr<Chunk>& chunk = chunks_[i / kChunkStates];
  if (!chunk) chunk = std::make_unique<Chunk>();
  chunk->slots[i % kChunkStates].key.assign(key);
  indices_.emplace(std::string(key), i);
  count_.store(i + 1, std::memory_order_release);
  return i;
}

StateIndex QuoteStateTable::FindIndex(std::string_view key) const {
  MutexLock hold(&indexMu_);
  auto it = indices_.find(key);
  return it == indices_.end() ? kNoState : it->second;
}

QuoteState* QuoteStateTable::Find(std::string_view key) {
  const StateIndex i = FindIndex(key);
  return i == kNoState ? nullptr : Find(i);
}

QuoteState& QuoteStateTable::Make(StateIndex i) {
  Slot& s = SlotAt(i);
  if (!s.present) {
    s.present = true;
    ++size_;
  }
  return s.state;
}

QuoteState& QuoteStateTable::Make(std::string_view key) {
  const StateIndex i = IndexOf(key);
  if (i == kNoState) throw std::length_error("quote state table full");
  return Make(i);
}

void QuoteStateTable::Erase(StateIndex i) {
  Slot& s = SlotAt(i);
  if (!s.present) return;
  const uint64_t next = s.state.generation + 1;
  s.state = QuoteState{};
  s.state.generation = next;
  s.present = false;
  --size_;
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
    const StateIndex n = states.IndexCount();
    if (pieces.empty()) {
      found.reserve(states.size());
      for (StateIndex i = 0; i < n; ++i) {
        const QuoteState* st = states.Find(i);
        if (st && st->initialised) found.push_back(st->snapshot);
      }
    } else {
      // First state of each instrument id in table order, found in one pass.
      std::unordered_map<std::string_view, const QuoteState*> byId;
      byId.reserve(states.size());
      for (StateIndex i = 0; i < n; ++i) {
        const QuoteState* st = states.Find(i);
        if (st && st->initialised) byId.try_emplace(st->instrumentId, st);
      }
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
