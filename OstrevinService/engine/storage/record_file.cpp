/*
 * Reads, checks and writes the common file header, and works out how many records can be used. A
 * caller passes the header's count and the result of RecordsInFile to ClampCount, so a wrong count
 * can't lead past the end of the file. Failures come back as statuses; nothing is logged here.
 */
#include "OstrevinService/engine/storage/record_file.h"

#include <utility>
#include <vector>

#include "OstrevinService/core/log.h"
#include "common/codepage.h"

namespace ostrevin {

// The checks run from I/O error to short read, magic and record size, and the first failure wins.
// *h is already filled when the magic or size is refused.
StorageStatus ReadDataHeader(const DataFile& f, const char* magic, int32_t recordSize, DataFileHeader* h) {
  uint8_t raw[kDataFileHeaderBytes];
  const IoResult got = f.ReadAt(0, raw, sizeof raw);
  if (!got.ok()) return StorageStatus::Error(StorageCode::kIoError, std::string(), std::string(), got.err);
  if (got.bytes < static_cast<int64_t>(sizeof raw)) return StorageStatus::Error(StorageCode::kShortHeader, std::string());
  *h = DecodeDataFileHeader(raw);
  if (!HasMagic(h->magic, sizeof h->magic, magic)) return StorageStatus::Error(StorageCode::kForeignMagic, std::string());
  if (recordSize > 0 && h->recordSize != recordSize) return StorageStatus::Error(StorageCode::kRecordSize, std::string());
  return StorageStatus::Ok();
}

IoResult WriteDataHeader(const DataFile& f, const DataFileHeader& h) {
  uint8_t raw[kDataFileHeaderBytes];
  EncodeDataFileHeader(h, raw);
  return f.WriteAt(0, raw, sizeof raw);
}

// A partial record at the end is dropped: 400 bytes with 64-byte records give (400 - 186) / 64 =
// 3.
int64_t RecordsInFile(int64_t size, int32_t recordSize) {
  if (recordSize <= 0 || size <= static_cast<int64_t>(kDataFileHeaderBytes)) return 0;
  return (size - static_cast<int64_t>(kDataFileHeaderBytes)) / recordSize;
}

int32_t ClampCount(int64_t counted, int64_t held) {
  if (counted <= 0 || held <= 0) return 0;
  int64_t n = counted < held ? counted : held;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

StorageStatus ReaderPath(const std::string& dataDir, const char* dataType, const char* key, const char* tradingDay, std::string* path) {
  DataFilePath built = BuildDataFilePath(dataDir, dataType, key, tradingDay, false);
  *path = std::move(built.path);
  return std::move(built.status);
}

// err is dropped for codes other than kIoError, so a leftover errno can't show up in an unrelated
// failure.
StorageStatus WriteFailure(StorageCode code, const std::string& path, std::string line, int err) {
  return StorageStatus::Error(code, path, std::move(line), code == StorageCode::kIoError ? err : 0);
}

std::string GbkPath(const std::string& utf8Path) { return Utf8ToAnsi(utf8Path); }

}  // namespace ostrevin
