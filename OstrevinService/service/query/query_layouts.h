// Sizes of the base-database reference records as the query results carry
// them (packed formats; the readers define the structs).
#pragma once

#include <cstddef>

namespace ostrevin {

constexpr size_t kExchangeRecordSize = 71;
constexpr size_t kProductRecordSize = 303;
constexpr size_t kInstrumentRecordSize = 600;
constexpr size_t kTradingDayEntrySize = 9;  // "YYYYMMDD,"

}  // namespace ostrevin
