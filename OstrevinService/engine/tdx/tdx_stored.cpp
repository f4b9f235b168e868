/*
 * Reads stored bars back from the engine's day and minute files for merging, and refuses a file
 * whose header does not hold together. Both readers clear the output, check the header step by
 * step and end in ReadBars, which does one bulk read. The day reader takes all records after the
 * header; the minute reader finds one trading day's slot and reads only its block. Taking the
 * file's lock is not done here.
 */
#include "OstrevinService/engine/tdx/tdx_stored.h"

#include <cstring>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/record_file.h"
#include "common/text.h"

namespace ostrevin {

namespace {

// Reads n bars at offset; kTruncated when the file ends first.
StorageStatus ReadBars(const DataFile& f, const std::string& path, uint64_t offset, size_t n,
                       std::vector<KlineBar>* bars) {
  bars->resize(n);
  if (n == 0) return StorageStatus::Ok();
  size_t bytes = n * sizeof(KlineBar);
  const IoResult got = f.ReadAt(offset, bars->data(), bytes);
  if (!got.ok()) {
    bars->clear();
    return StorageStatus::Error(StorageCode::kIoError, path, std::string(), got.err);
  }
  // A short read empties the vector as well, so the caller never gets bars that are partly
  // zero-filled.
  if (static_cast<size_t>(got.bytes) != bytes) {
    bars->clear();
    return StorageStatus::Error(StorageCode::kTruncated, path);
  }
  return StorageStatus::Ok();
}

StorageStatus Failed(StorageCode code, const std::string& path) { return StorageStatus::Error(code, path); }

}  // namespace

StorageStatus ReadStoredDayBars(const std::string& path, std::vector<KlineBar>* bars) {
  bars->clear();
  DataFile f;
  StorageStatus st = f.OpenRead(path);
  if (!st.ok()) return st;
  DataFileHeader h;
  st = ReadDataHeader(f, kDayMagic, static_cast<int32_t>(sizeof(KlineBar)), &h);
  // The header reader was not given the path, so the error is built anew with it, keeping code and
  // system error.
  if (!st.ok()) return StorageStatus::Error(st.code(), path, std::string(), st.err());
  if (h.recordCount < 0) return Failed(StorageCode::kBadGeometry, path);
  if (h.recordCount == 0) return Failed(StorageCode::kEmpty, path);
  // A count beyond the file's end is damage, not a reason to allocate.
  const IoResult sized = f.Size();
  if (!sized.ok()) return StorageStatus::Error(StorageCode::kIoError, path, std::string(), sized.err);
  const int64_t size = sized.bytes;
  // Computed in 64 bits so that a large count cannot wrap and pass. The negative check above has
  // to come first, as the cast would turn -1 into a huge number.
  if (static_cast<uint64_t>(size) < kDataFileHeaderBytes + static_cast<uint64_t>(h.recordCount) * sizeof(KlineBar))
    return Failed(StorageCode::kTruncated, path);
  return ReadBars(f, path, kDataFileHeaderBytes, static_cast<size_t>(h.recordCount), bars);
}

StorageStatus ReadStoredMinuteDay(const std::string& path, uint8_t mode, const std::string& instrumentId,
                                  const std::string& tradingDay, std::vector<KlineBar>* bars, int* indexCount,
                                  int* barsPerDay) {
  bars->clear();
  *indexCount = -1;
  *barsPerDay = mode == 0 ? kMin1BarsPerDay : kMin5BarsPerDay;
  DataFile f;
  StorageStatus st = f.OpenRead(path);
  if (!st.ok()) return st;
  static_assert(sizeof(MinuteFileHeader) == kMinuteFileHeaderBytes);
  uint8_t raw[kMinuteFileHeaderBytes];
  const IoResult got = f.ReadAt(0, raw, sizeof raw);
  if (!got.ok()) return StorageStatus::Error(StorageCode::kIoError, path, std::string(), got.err);
  if (static_cast<size_t>(got.bytes) != sizeof raw) return Failed(StorageCode::kShortHeader, path);
  MinuteFileHeader h = DecodeMinuteFileHeader(raw);
  if (!HasMagic(h.magic, sizeof h.magic, mode == 0 ? kMin1Magic : kMin5Magic))
    return Failed(StorageCode::kForeignMagic, path);
  if (h.recordSize != sizeof(KlineBar)) return Failed(StorageCode::kRecordSize, path);
  // Has to pass before barsPerDay, dataOffset and blockBytes are used, since the read position
  // below is built from them.
  if (!MinuteHeaderGeometryValid(h, mode)) return Failed(StorageCode::kBadGeometry, path);
  if (FieldView(h.key) != instrumentId) return Failed(StorageCode::kKeyMismatch, path);
  *barsPerDay = h.barsPerDay;
  int slot = FindMinKDaySlot(h, tradingDay.c_str());
  // A day not in the index and a day with no bars both give kEmpty; indexCount tells them apart,
  // -1 for the first and 0 for the second.
  if (slot < 0) return Failed(StorageCode::kEmpty, path);
  *indexCount = h.days[slot].barCount;
  if (h.days[slot].barCount == 0) return Failed(StorageCode::kEmpty, path);
  // Blocks have a fixed size, so slot 2 starts two blockBytes after the data offset, however few
  // bars the earlier days hold.
  uint64_t base = kMinuteFileHeaderBytes + static_cast<uint64_t>(h.dataOffset) +
                  static_cast<uint64_t>(slot) * static_cast<uint64_t>(h.blockBytes);
  return ReadBars(f, path, base, h.days[slot].barCount, bars);
}

}  // namespace ostrevin
