// Day K-line file: DataFileHeader ("V202608_DayKline", empty TradingDay,
// record size 64) followed by one KlineBar per trading day. The valid bars
// are the first record-count records.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "OstrevinService/engine/storage/storage_status.h"
#include "ostrevin/records.h"

namespace ostrevin {

// bar.timestamp != 0: stores the day bar (*result 3: replaced the last
// counted bar of the same timestamp, 2: appended behind the counted bars).
// Otherwise, with bars given, rewrites the whole file from bars through a
// temporary file renamed over it (4). 0 nothing to write (ok); -1 failed,
// the status's line "QVAPI警告：DayK写入异常:" + reason (nothing is logged).
// result may be null.
StorageStatus WriteDayKFile(const char* path, const char* key, std::span<const KlineBar> bars, const KlineBar& bar,
                            int32_t* result = nullptr);

// The day bars of code, the last count when 0 < count < stored, then those
// later than startTime (0: all), sorted by time; *out receives a new[]
// array and *found (may be null) their number (0 unless ok). Statuses as
// for ReadTickFile; none left after the filter is kEmpty with its line.
StorageStatus GetDayKlineData(const std::string& dataDir, const char* code, int32_t count, uint64_t startTime, KlineBar** out,
                              int32_t* found = nullptr);

}  // namespace ostrevin
