// Minute K-line files (.min1 / .min5): one file per instrument and period
// holding up to 256 trading days, each in a fixed block of day slot i at
// 3498 + 256 + i * block bytes. Little-endian:
//   0 magic[64]  64 key[81]  145 u8 record size  146 u16 bars per day
//   148 u16 day slots  150 i32 total bars  154 u16 days used
//   156 u16 current slot  158 u16 data offset  160 u16 block bytes
//   162 i64 last write time  170 MinuteDayEntry[256]
// MinuteDayEntry (13 bytes): TradingDay[9], u16 bar count, u16 reserved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "OstrevinService/engine/storage/storage_status.h"
#include "ostrevin/records.h"

namespace ostrevin {

inline constexpr char kMin1Magic[] = "V202608_Min1Klines";
inline constexpr char kMin5Magic[] = "V202608_Min5Klines";
inline constexpr size_t kMinuteFileHeaderBytes = 3498;
inline constexpr size_t kMinuteDayEntryBytes = 13;
inline constexpr uint16_t kMinuteDaySlots = 256;
inline constexpr uint16_t kMinuteDataOffset = 256;
inline constexpr uint16_t kMin1BarsPerDay = 720;
inline constexpr uint16_t kMin5BarsPerDay = 148;

#pragma pack(push, 1)
struct MinuteDayEntry {
  char tradingDay[9];
  uint16_t barCount;
  uint16_t reserved;
};

struct MinuteFileHeader {
  char magic[64];
  char key[81];
  uint8_t recordSize;
  uint16_t barsPerDay;
  uint16_t daySlots;
  int32_t totalBars;
  uint16_t daysUsed;
  uint16_t currentSlot;
  uint16_t dataOffset;
  uint16_t blockBytes;
  int64_t lastWriteTime;
  MinuteDayEntry days[kMinuteDaySlots];
};
#pragma pack(pop)
static_assert(sizeof(MinuteDayEntry) == kMinuteDayEntryBytes);
static_assert(sizeof(MinuteFileHeader) == kMinuteFileHeaderBytes);
static_assert(offsetof(MinuteFileHeader, recordSize) == 145);
static_assert(offsetof(MinuteFileHeader, totalBars) == 150);
static_assert(offsetof(MinuteFileHeader, lastWriteTime) == 162);
static_assert(offsetof(MinuteFileHeader, days) == 170);

// A fresh header of the kind (mode 0: 1-minute, else 5-minute).
MinuteFileHeader MakeMinuteFileHeader(uint8_t mode, const char* key);
void EncodeMinuteFileHeader(const MinuteFileHeader& h, uint8_t out[kMinuteFileHeaderBytes]);
MinuteFileHeader DecodeMinuteFileHeader(const uint8_t in[kMinuteFileHeaderBytes]);
// The kind's exact geometry (record size 64, bars per day, 256 slots, data
// offset 256, block bytes) and every day's bar count within bars per day.
bool MinuteHeaderGeometryValid(const MinuteFileHeader& h, uint8_t mode);

// Lowest slot whose TradingDay equals tradingDay exactly, or -1.
int FindMinKDaySlot(const MinuteFileHeader& header, const char* tradingDay);

// Stores bars of one trading day (8 digits) from the live bar IO thread:
// closedBars in time order and the open bar (timestamp 0: none). *result
// (may be null): 0 nothing to write (ok); 1 batch stored (closed bars are in
// the file); 2 open bar appended; 3 open bar replaced the day's last bar;
// -1 failed, the file unchanged, the status's line
// "QVAPI警告：MultiDayK写入异常:" + reason (nothing is logged, so a caller
// that retries a damaged file can report it once). Never rewrites a whole
// day.
StorageStatus WriteMinKFile(const char* path, const char* key, const char* tradingDay,
                            std::span<const KlineBar> closedBars, const KlineBar& activeBar, uint8_t mode,
                            int32_t* result = nullptr);

// Whole-day rewrite for the TDX import: the day's bars become exactly bars
// (at most bars per day). *result 4, or 0 / -1 as above. A new day takes a
// never-used slot, else the slot of the oldest kept day; a day older than
// every kept day is refused (kLimit) when all slots are used.
StorageStatus RewriteMinKDay(const char* path, const char* key, const char* tradingDay,
                             std::span<const KlineBar> bars, uint8_t mode, int32_t* result = nullptr);

// The bars (mode 0: 1-minute, else 5-minute) of code of one day, or of
// every stored day when tradingDay is null or empty, sorted by time: later
// than startTime when it is not 0, else the last count when 0 < count <
// found. *out receives a new[] array and *found (may be null) their number.
// Statuses as for ReadTickFile (none found is a quiet kEmpty), except that a
// day whose block the file does not hold whole is left out with a note: the
// status is then kTruncated while the other days' bars are still handed
// out, so *found counts what was read whatever the status.
StorageStatus GetMinNKlineData(const std::string& dataDir, uint8_t mode, const char* code, const char* tradingDay, int32_t count,
                               uint64_t startTime, KlineBar** out, int32_t* found = nullptr);

}  // namespace ostrevin
