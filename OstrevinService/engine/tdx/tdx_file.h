// Reader of the K-line files of the TDX terminal: 32-byte little-endian
// records, no header.
//
//   offset 0  day file: i32 date YYYYMMDD
//             minute file: u16 date code (year 2004 + code / 2048,
//             month (code % 2048) / 100, day (code % 2048) % 100) and u16
//             minutes after midnight
//   offset 4  f32 open, high, low, close (4 x 4 bytes)
//   offset 20 4 bytes not used (amount or open interest)
//   offset 24 i32 volume
//   offset 28 4 bytes not used
//
// Bars come out on the engine's own time bases, so they compare directly
// with the bars the engine collected itself:
//   day bars     the true epoch instant of 00:00 China Standard Time of the date;
//   minute bars  the TDX wall-clock date and time counted as if it were UTC.
// Every imported bar carries turnover 0, openInterestDelta 0 and tickCount
// kTdxTickCount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OstrevinService/engine/storage/bar_builder.h"
#include "OstrevinService/engine/storage/storage_status.h"
#include "ostrevin/records.h"

namespace ostrevin {

constexpr int32_t kTdxTickCount = kImportedBarTickCount;
constexpr size_t kTdxRecordSize = 32;
// Larger files are refused rather than read into memory (a year of 1-minute
// bars of one instrument is about 3 MB, ten years about 30 MB).
constexpr uint64_t kTdxMaxFileBytes = 128ull << 20;

// The three periods the import knows, by the engine's dataType.
struct TdxPeriod {
  const char* dataType;      // "dayk", "min1k", "min5k"
  const char* engineFolder;  // folder under the data directory
  const char* tdxFolder;     // folder under the TDX installation, '/'-separated
  const char* extension;     // TDX file extension, with the dot
  bool dayFormat;            // records carry a YYYYMMDD date
  int minuteMode;            // 0 1-minute, 1 5-minute; -1 for days
};
extern const TdxPeriod kTdxPeriods[3];
// The period of a dataType (exact), or null.
const TdxPeriod* FindTdxPeriod(const char* dataType);

// Converts whole records of data (size / 32 of them; a trailing partial
// record is ignored) and appends the valid ones to bars. Records with an
// impossible date or minute, or with a price or volume that is NaN,
// infinite or negative, are left out and counted in *skipped (may be null).
void ParseTdxRecords(const unsigned char* data, size_t size, bool dayFormat, std::vector<KlineBar>* bars,
                     size_t* skipped);

// Reads a whole TDX file (path in UTF-8). bars is cleared first; *skipped
// (may be null) receives the number of records left out. Ok: bars holds the
// file's valid records (possibly none). kMissing: no regular file at the
// path; kEmpty: length 0; kRecordSize: a length not a multiple of 32;
// kLimit: over kTdxMaxFileBytes; kIoError (with errno when a call failed):
// the file exists but could not be read whole. Quiet: no line.
StorageStatus ReadTdxFile(const std::string& path, bool dayFormat, std::vector<KlineBar>* bars, size_t* skipped);

}  // namespace ostrevin
