/*
 * Combines TDX bars with stored ones by keying them on time. A minute file is first split into
 * trading days by GroupTdxMinuteBars; MergeMinuteBars then gives a day's bars the timestamps of
 * their stored counterparts, so that MergeDayBars sees equal keys and keeps the stored bar.
 * Nothing is shared between calls.
 */
#include "OstrevinService/engine/tdx/tdx_merge.h"

#include <map>
#include <unordered_map>

#include "OstrevinService/engine/core/market_rules.h"
#include "common/cst_clock.h"

namespace ostrevin {

std::vector<KlineBar> MergeDayBars(const std::vector<KlineBar>& stored, const std::vector<KlineBar>& imported) {
  std::map<uint64_t, KlineBar> byTime;
  for (const KlineBar& b : stored)
    if (b.timestamp != 0) byTime[static_cast<uint64_t>(b.timestamp)] = b;
  // emplace leaves an existing key alone, while the assignment above overwrites. This is what
  // makes stored bars win, so the stored list has to go in first.
  for (const KlineBar& b : imported)
    if (b.timestamp != 0) byTime.emplace(static_cast<uint64_t>(b.timestamp), b);
  std::vector<KlineBar> out;
  out.reserve(byTime.size());
  for (const auto& entry : byTime) out.push_back(entry.second);
  return out;
}

static int64_t TimeOfDay(int64_t t) {
  int64_t s = t % kSecondsPerDay;
  // The remainder of a negative number is negative in C++: -1 becomes 86399, the last second of
  // the day before.
  return s < 0 ? s + kSecondsPerDay : s;
}

std::vector<KlineBar> MergeMinuteBars(const std::vector<KlineBar>& stored, const std::vector<KlineBar>& imported) {
  std::unordered_map<int64_t, int64_t> storedAt;
  storedAt.reserve(stored.size());
  for (const KlineBar& b : stored)
    if (b.timestamp != 0) storedAt[TimeOfDay(b.timestamp)] = b.timestamp;
  std::vector<KlineBar> out(imported);
  for (KlineBar& b : out) {
    auto it = storedAt.find(TimeOfDay(b.timestamp));
    if (it != storedAt.end()) b.timestamp = it->second;
  }
  return out;
}

std::vector<TdxTradingDay> GroupTdxMinuteBars(const std::vector<KlineBar>& bars, size_t* trailingNight) {
  // The trading-time rules read true instants; the bars are wall clock.
  std::map<int64_t, std::vector<KlineBar>> byKey;
  size_t trailing = 0;
  int64_t key = 0;
  for (size_t i = bars.size(); i-- > 0;) {
    KlineBar instant = bars[i];
    instant.timestamp -= kCstOffsetSeconds;
    // The key of the bar handled before is passed in, so a night bar takes the trading day of the
    // later bars. It stays 0 until a day-period bar is met.
    key = DayKeyOf(instant.timestamp, key);
    if (key == 0) {
      ++trailing;
      continue;
    }
    byKey[key].push_back(instant);
  }
  if (trailingNight) *trailingNight = trailing;

  std::vector<TdxTradingDay> days;
  days.reserve(byKey.size());
  for (auto& [dayKey, reversed] : byKey) {
    std::vector<KlineBar> inFileOrder(reversed.rbegin(), reversed.rend());
    std::vector<KlineBar> fixed;
    if (!FixNightBarDates(inFileOrder, &fixed)) fixed = std::move(inFileOrder);
    for (KlineBar& b : fixed) b.timestamp += kCstOffsetSeconds;
    TdxTradingDay day;
    char ymd[9];
    FormatYmd(CstFromEpoch(dayKey), ymd);
    day.tradingDay = ymd;
    day.bars = std::move(fixed);
    days.push_back(std::move(day));
  }
  return days;
}

}  // namespace ostrevin
