// Folder layout and paths of the data files, and the common header of the
// tick, 5-second and day files.
//
// Paths inside the engine are UTF-8 and use '/'. Layout under the data
// directory:
//   tick  QuoteData/<day>/<key>.tick     sec5  Sec5KData/<day>/<key>.sec5
//   min1k Min1KData/<key>.min1           min5k Min5KData/<key>.min5
//   dayk  DayKData/<key>.day
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "OstrevinService/engine/storage/storage_status.h"

namespace ostrevin {


// A built path, or the refusal's status (path then empty).
struct DataFilePath {
  StorageStatus status;
  std::string path;
};

// Path of (dataType, key, tradingDay) under the data directory dataDir (the
// engine's, given by the caller); an empty key gives the folder. The
// trading day is used (and must be eight digits) only for "tick" and
// "sec5". A key of "." or "..", or holding '\\', '/' or ':', is refused,
// and so is a path of 260 bytes or more (counted as GBK): kInvalidArgument
// whose line (GBK, not yet written) is "QVAPI错误：生成数据文件路径失败："
// + reason. With createFolders the folder part exists afterwards, or its
// failure was logged as a warning (the path is still given).
[[nodiscard]] DataFilePath BuildDataFilePath(const std::string& dataDir, const char* dataType, const char* key, const char* tradingDay,
                                             bool createFolders);
// The reason (UTF-8) of a refusal made by BuildDataFilePath.
std::string DataPathRefusalReason(const StorageStatus& refusal);

// The StateKey a reader opens for code: code itself when it holds '#',
// else MakeStateKey with an empty exchange. *instrument receives the
// InstrumentID to match (text after the first '#', else code).
std::string ResolveReaderKey(const char* code, std::string* instrument);

inline constexpr char kTickMagic[] = "V202604_TickData";
inline constexpr char kSec5Magic[] = "V202604_S5Kline";
inline constexpr char kDayMagic[] = "V202608_DayKline";

// First 186 bytes of every .tick, .sec5 and .day file, little-endian:
//   0 magic[64]  64 key[81]  145 TradingDay[9]  154 i32 record size
//   158 i32 record count  162 reserved[16]  178 i64 last write time (UTC)
#pragma pack(push, 1)
struct DataFileHeader {
  char magic[64];
  char key[81];
  char tradingDay[9];
  int32_t recordSize;
  int32_t recordCount;
  uint8_t reserved[16];
  int64_t lastWriteTime;
};
#pragma pack(pop)
inline constexpr size_t kDataFileHeaderBytes = 186;
static_assert(sizeof(DataFileHeader) == kDataFileHeaderBytes);
static_assert(offsetof(DataFileHeader, recordSize) == 154);
static_assert(offsetof(DataFileHeader, lastWriteTime) == 178);

// A zeroed header with magic, key, trading day and record size filled
// (texts cut to their field).
DataFileHeader MakeDataFileHeader(const char* magic, const char* key, const char* tradingDay, int32_t recordSize);
void EncodeDataFileHeader(const DataFileHeader& h, uint8_t out[kDataFileHeaderBytes]);
DataFileHeader DecodeDataFileHeader(const uint8_t in[kDataFileHeaderBytes]);
// The magic field begins with magic (compared over magic's length).
bool HasMagic(const char* field, size_t fieldBytes, const char* magic);

}  // namespace ostrevin
