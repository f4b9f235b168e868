// Tick file: DataFileHeader ("V202604_TickData", record size 110) followed
// by TickRecord records in the order appended. Records are written before
// the header that counts them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "OstrevinService/engine/storage/storage_status.h"
#include "ostrevin/records.h"

namespace ostrevin {

// Appends a batch behind the ticks the header counts. *count in: the number
// the caller believes the file holds (informational: the header, checked
// against the file size, decides). Out: what the file holds as far as this
// call got. A file shorter than its header is given a fresh header; a new
// file appears with its header. Ok when the batch was stored; a failure's
// line is "QVAPI警告：Tick数据写入失败：" + reason (an empty batch:
// kInvalidArgument, "QVAPI警告：Tick数据二进制禁止写入空数据！"), a refused
// system call kIoError with errno. Nothing is logged.
StorageStatus WriteTickFile(const char* path, std::span<const TickRecord> ticks, int32_t* count,
                            const char* instrument, const char* tradingDay);

// The last *count ticks (all when *count <= 0) of code (InstrumentID or
// StateKey) and tradingDay (the caller resolves a request for the current
// day to the engine's; null/empty names no day folder), sorted by time. *out is set to null first and receives a new[] array; *count
// receives the number handed out (0 unless ok). Not ok: kInvalidArgument,
// kMissing, kEmpty (no ticks, quiet), the damaged kinds, kTruncated,
// kIoError, kNoMemory; the status carries the log line, nothing is logged.
StorageStatus ReadTickFile(const std::string& dataDir, const char* code, const char* tradingDay, int32_t* count, TickRecord** out);

// As ReadTickFile, but the ticks land in *bytes: its size becomes exactly
// theirs (what it held is overwritten, its capacity reused), and it is
// empty unless ok. A caller that keeps one buffer for many reads pays for
// neither fresh pages nor a copy, nor for zeroing what the read replaces.
StorageStatus ReadTickBytes(const std::string& dataDir, const char* code, const char* tradingDay, int32_t* count, std::vector<char>* bytes);

}  // namespace ostrevin
