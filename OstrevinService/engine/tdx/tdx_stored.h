// Reads of the engine's own day and minute files for the TDX import, which
// must tell a missing or empty file apart from one that could not be read
// (the public readers answer 0 for both). The caller holds the file's
// FileLock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OstrevinService/engine/storage/file_io.h"
#include "ostrevin/records.h"

namespace ostrevin {

// All counted bars of a ".day" file, in file order. kMissing and kEmpty
// leave bars empty; kDamaged (short header, foreign magic or record size, a
// count beyond the file) and kIoError mean the file must not be rewritten.
ReadStatus ReadStoredDayBars(const std::string& path, std::vector<KlineBar>* bars);

// The bars of one trading day of a minute file (mode 0 ".min1", else
// ".min5"), in block order, and the day's count in the index (-1 when the
// day has no entry). A header whose key is not instrumentId counts as
// kDamaged. *barsPerDay receives the file's day capacity (the kind's
// capacity for a missing file).
ReadStatus ReadStoredMinuteDay(const std::string& path, uint8_t mode, const std::string& instrumentId,
                               const std::string& tradingDay, std::vector<KlineBar>* bars, int* indexCount,
                               int* barsPerDay);

}  // namespace ostrevin
