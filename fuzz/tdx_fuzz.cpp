// TDX K-line records from arbitrary bytes: both record formats, then the
// minute grouping and the merges the import runs on what was read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OstrevinService/engine/tdx/tdx_file.h"
#include "OstrevinService/engine/tdx/tdx_merge.h"

// Works in memory only, so no data directory is set up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ostrevin;
  std::vector<KlineBar> days, minutes;
  size_t skipped = 0;
  ParseTdxRecords(data, size, true, &days, &skipped);
  // Each whole record becomes a bar or is counted as skipped. A partial record at the end counts
  // as neither: two and a half records must add up to 2.
  if (days.size() + skipped != size / kTdxRecordSize) __builtin_trap();
  ParseTdxRecords(data, size, false, &minutes, &skipped);
  // The negated comparison also traps on a NaN open, which open < 0 would let through.
  for (const KlineBar& b : minutes)
    if (b.tickCount != kTdxTickCount || !(b.open >= 0) || b.volume < 0) __builtin_trap();

  // With five days, half holds the first two, so the merge meets those bars twice.
  std::vector<KlineBar> half(days.begin(), days.begin() + static_cast<std::ptrdiff_t>(days.size() / 2));
  std::vector<KlineBar> merged = MergeDayBars(half, days);
  // Equal neighbours trap as well, so duplicates must have been merged. Compared as unsigned, a
  // negative timestamp sorts last.
  for (size_t i = 1; i < merged.size(); ++i)
    if (static_cast<uint64_t>(merged[i - 1].timestamp) >= static_cast<uint64_t>(merged[i].timestamp))
      __builtin_trap();

  size_t trailing = 0;
  size_t grouped = 0;
  for (const TdxTradingDay& day : GroupTdxMinuteBars(minutes, &trailing)) {
    grouped += day.bars.size();
    std::vector<KlineBar> restamped = MergeMinuteBars(day.bars, day.bars);
    MergeDayBars(day.bars, restamped);
  }
  // No minute bar may be lost or counted twice by the grouping.
  if (grouped + trailing != minutes.size()) __builtin_trap();
  return 0;
}
