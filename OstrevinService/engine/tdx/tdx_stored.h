// Reads of the engine's own day and minute files for the TDX import, which
// must tell a missing or empty file apart from one that must not be
// rewritten. The caller holds the file's FileLock. Quiet: statuses without
// lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OstrevinService/engine/storage/file_io.h"
#include "ostrevin/records.h"

namespace ostrevin {

// All counted bars of a ".day" file, in file order. kMissing and kEmpty
// leave bars empty; any other failure (kShortHeader, kForeignMagic,
// kRecordSize, kBadGeometry for a negative count, kTruncated for a count
// beyond the file, kIoError) means the file must not be rewritten.
StorageStatus ReadStoredDayBars(const std::string& path, std::vector<KlineBar>* bars);

// The bars of one trading day of a minute file (mode 0 ".min1", else
// ".min5"), in block order, and the day's count in the index (-1 when the
// day has no entry). Failures as for ReadStoredDayBars; a header whose key
// is not instrumentId is kKeyMismatch. *barsPerDay receives the file's day capacity (the kind's
// capacity for a missing file).
StorageStatus ReadStoredMinuteDay(const std::string& path, uint8_t mode, const std::string& instrumentId,
                               const std::string& tradingDay, std::vector<KlineBar>* bars, int* indexCount,
                               int* barsPerDay);

// A failure that forbids rewriting the file: anything but ok, kMissing and
// kEmpty.
inline bool ForbidsRewrite(const StorageStatus& s) {
  return !s.ok() && s.code() != StorageCode::kMissing && s.code() != StorageCode::kEmpty;
}

}  // namespace ostrevin
