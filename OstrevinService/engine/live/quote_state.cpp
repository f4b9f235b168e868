#include "OstrevinService/engine/live/quote_state.h"

#include <cstdint>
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
  // Copied in chunks of states per shared hold, into room made before: a
  // client asking for every instrument never holds the consumer back for
  // longer than one chunk, and nothing is allocated under the lock. States
  // made after the read began are left to the next read.
  const StateIndex known = states.IndexCount();
  std::vector<QuoteSnapshot> found;
  if (pieces.empty()) {
    found.reserve(known);
    states.ScanInChunks([&](StateIndex i, const QuoteState& st) {
      if (i < known && st.initialised) found.push_back(st.snapshot);
    });
  } else {
    // The first state of each instrument id in table order, found in one
    // pass; then the pieces in list order.
    std::unordered_map<std::string_view, size_t> firstOf;  // id -> its snapshot in firstFound
    firstOf.reserve(pieces.size());
    for (std::string_view piece : pieces) firstOf.try_emplace(piece, SIZE_MAX);
    std::vector<QuoteSnapshot> firstFound;
    firstFound.reserve(firstOf.size());
    states.ScanInChunks([&](StateIndex i, const QuoteState& st) {
      if (i >= known || !st.initialised) return;
      auto it = firstOf.find(st.instrumentId);
      if (it == firstOf.end() || it->second != SIZE_MAX) return;
      it->second = firstFound.size();
      firstFound.push_back(st.snapshot);
    });
    for (std::string_view piece : pieces) {
      const size_t at = firstOf.find(piece)->second;
      if (at != SIZE_MAX) found.push_back(firstFound[at]);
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
