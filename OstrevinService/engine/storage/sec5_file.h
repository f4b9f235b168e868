// Five-second K-line file: DataFileHeader ("V202604_S5Kline", record size
// 64) followed by the closed bars in time order and the bar that was open at
// the last write.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "OstrevinService/engine/storage/storage_status.h"
#include "ostrevin/records.h"

namespace ostrevin {

// Writes the bars closed since the last write and the open bar. *count as
// for WriteTickFile. *result (may be null): 1 closed bars and open bar
// written; 2 open bar appended; 3 open bar replaced the last record; -1
// failed, the file unchanged, the status's line "QVAPI警告：Sec5批量写入异常:"
// + reason (nothing is logged). A new file appears with its header.
StorageStatus WriteSec5File(const char* path, const char* instrument, const char* tradingDay,
                            std::span<const KlineBar> closedBars, const KlineBar& activeBar, int32_t* count,
                            int32_t* result = nullptr);

// The last *count bars (all when *count <= 0), sorted by time; *count is
// set to 0 first and receives the number handed out. Statuses as for
// ReadTickFile (an empty file is kEmpty with its line).
StorageStatus ReadSec5File(const std::string& dataDir, const char* code, const char* tradingDay, int32_t* count, KlineBar** out);

}  // namespace ostrevin
