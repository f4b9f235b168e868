// The minute line: an instrument's stored 1-minute bars as TimeMinPoint.
#pragma once

#include <cstdint>

#include "ostrevin/records.h"

namespace ostrevin {

// Bytes of the points (36 each) of one day, or of every stored day when
// tradingDay is empty; *count in: the latest points wanted (<= 0: all), out:
// the number returned (0 on failure). *out receives a new[] array.
int32_t GetMinuteLineData(const char* code, const char* tradingDay, int32_t* count, TimeMinPoint** out);

}  // namespace ostrevin
