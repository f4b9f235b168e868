// Placing a batch of bars (closed bars and the open bar) behind the bars a
// file already holds, shared by the 5-second and minute files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "ostrevin/records.h"

namespace ostrevin {

struct BarPlacement {
  bool replacesLast = false;  // the batch begins at the stored last bar
};

// *batch = closedBars then activeBar (timestamp 0: none), a last closed bar
// sharing the open bar's time written once (as the open bar). When a bar of
// the batch has the time of the stored last bar, the batch starts there:
// the bars before it are already in the file and the matched bar replaces
// the provisional last record.
inline BarPlacement PlaceBars(std::span<const KlineBar> closedBars, const KlineBar& activeBar,
                              const KlineBar* storedLast, std::vector<KlineBar>* batch) {
  batch->assign(closedBars.begin(), closedBars.end());
  if (activeBar.timestamp != 0) {
    if (!batch->empty() && batch->back().timestamp == activeBar.timestamp) batch->pop_back();
    batch->push_back(activeBar);
  }
  BarPlacement p;
  if (storedLast) {
    auto it = std::find_if(batch->begin(), batch->end(),
                           [&](const KlineBar& b) { return b.timestamp == storedLast->timestamp; });
    if (it != batch->end()) {
      batch->erase(batch->begin(), it);
      p.replacesLast = true;
    }
  }
  return p;
}

// Ascending time, compared as unsigned 64-bit numbers; equal times keep
// their order.
inline void SortBarsByTime(KlineBar* first, KlineBar* last) {
  auto earlier = [](const KlineBar& a, const KlineBar& b) {
    return static_cast<uint64_t>(a.timestamp) < static_cast<uint64_t>(b.timestamp);
  };
  if (!std::is_sorted(first, last, earlier)) std::stable_sort(first, last, earlier);  // files are mostly in order
}

}  // namespace ostrevin
