// Sources of the dispatcher declared here, so the query layer does not
// pull in the market-data client's CTP headers: the data-file readers (tick,
// 5-second, minute, day and minute-line) and the subscribed list.
//
// Each reader sets *out to null first and hands over an array released with
// delete[]; a code holding '#' is a StateKey, any other an InstrumentID.
#pragma once

#include <cstdint>
#include <string>

#include "ostrevin/records.h"

namespace ostrevin {

// Bytes of the last *count ticks (all when *count <= 0) of a day (empty:
// the current trading day); *count receives the number handed out.
int32_t ReadTickFile(const char* code, const char* tradingDay, int32_t* count, TickRecord** out);
// The same for 5-second bars.
int32_t ReadSec5File(const char* code, const char* tradingDay, int32_t* count, KlineBar** out);
// Number of day bars later than startTime (0: all), the last count when
// count > 0.
int32_t GetDayKlineData(const char* code, int32_t count, uint64_t startTime, KlineBar** out);
// Number of minute bars (mode 0: 1-minute, else 5-minute) of one day, or of
// every stored day when tradingDay is empty, later than startTime.
int32_t GetMinNKlineData(uint8_t mode, const char* code, const char* tradingDay, int32_t count,
                         uint64_t startTime, KlineBar** out);
// Bytes of the minute-line points of one day (empty: every stored day).
int32_t GetMinuteLineData(const char* code, const char* tradingDay, int32_t* count,
                          TimeMinPoint** out);

// The comma-separated subscribed list as last handed to the host (a copy
// taken under its lock).
std::string SubscribedListText();

}  // namespace ostrevin
