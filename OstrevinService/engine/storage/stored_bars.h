// The last bars a previous run of the engine left in the bar files of one
// trading day, read when an instrument's state starts, so a restart
// continues those bars instead of overwriting them.
#pragma once

#include <string>

#include "ostrevin/records.h"

namespace ostrevin {

// Bars with timestamp 0 where the file holds none for the day (missing,
// empty or damaged files count as none).
struct StoredBars {
  KlineBar sec5{};
  KlineBar min1{};
  KlineBar min5{};
  KlineBar day{};
};

// The last record of a ".sec5" file (its path names the trading day).
KlineBar LastSec5Bar(const std::string& path);
// The last bar of tradingDay in a ".min1" (mode 0) or ".min5" file.
KlineBar LastMinuteBar(const std::string& path, uint8_t mode, const char* tradingDay);
// The last counted bar of a ".day" file when it is stamped dayTime.
KlineBar LastDayBar(const std::string& path, int64_t dayTime);

// Paths left empty are not read. Imported bars count as none. Quiet: no log line, so a start on an empty folder says nothing. Takes
// each file's shared lock; never call it under quoteStateLock.
StoredBars ReadStoredBars(const std::string& sec5Path, const std::string& min1Path, const std::string& min5Path,
                          const std::string& dayPath, const char* tradingDay);

}  // namespace ostrevin
