// The minute line: an instrument's stored 1-minute bars as TimeMinPoint.
#pragma once

#include <cstdint>

#include "OstrevinService/engine/storage/storage_status.h"
#include "ostrevin/records.h"

namespace ostrevin {

// The points (36 bytes each) of one day, or of every stored day when
// tradingDay is empty; *count in: the latest points wanted (<= 0: all),
// out: the number handed out (0 on failure). *out receives a new[] array.
// The status is the 1-minute reader's (GetMinNKlineData) when it found no
// bars, with the minute line's own line added as a note.
StorageStatus GetMinuteLineData(const std::string& dataDir, const char* code, const char* tradingDay, int32_t* count, TimeMinPoint** out);

}  // namespace ostrevin
