// Merging TDX bars into the bars the engine already stored, and grouping TDX
// minute bars by trading day. Pure functions; the bars are on the bases of
// tdx_file.h (minute bars: exchange wall clock counted as UTC).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ostrevin/records.h"

namespace ostrevin {

// All bars of both lists, one per timestamp, in ascending timestamp order
// (compared unsigned). A stored bar always wins over an imported one with
// the same timestamp; of two stored bars the later in the list stays, of two
// imported ones the first. Bars with timestamp 0 (no bar) are dropped.
std::vector<KlineBar> MergeDayBars(const std::vector<KlineBar>& stored, const std::vector<KlineBar>& imported);

// One bar per imported bar, in imported order. A bar whose time of day
// (hh:mm:ss of its timestamp read as UTC) equals that of a stored bar takes
// the stored bar's timestamp (the later stored bar when several share it),
// so that a following MergeDayBars keeps the stored bar. Both lists must be
// one trading day's bars on the wall-clock base.
std::vector<KlineBar> MergeMinuteBars(const std::vector<KlineBar>& stored, const std::vector<KlineBar>& imported);

struct TdxTradingDay {
  std::string tradingDay;      // "YYYYMMDD"
  std::vector<KlineBar> bars;  // in file order; night bars moved to the night they traded
};

// Groups a TDX minute file's bars (in file order) by trading day: walking
// from the last bar to the first, a night bar (21:00 or later) joins the
// trading day of the day-period bars that follow it. Night bars at the end
// of the file, with no day period after them, have no trading day yet: they
// are left out and counted in *trailingNight (may be null). Days come out in
// ascending order.
std::vector<TdxTradingDay> GroupTdxMinuteBars(const std::vector<KlineBar>& bars, size_t* trailingNight);

}  // namespace ostrevin
