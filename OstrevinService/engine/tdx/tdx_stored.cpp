#include "OstrevinService/engine/tdx/tdx_stored.h"

#include <cstring>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "common/text.h"

namespace ostrevin {

namespace {

// Reads n bars at offset; kDamaged when the file ends first.
ReadStatus ReadBars(const DataFile& f, uint64_t offset, size_t n, std::vector<KlineBar>* bars) {
  bars->resize(n);
  if (n == 0) return ReadStatus::kOk;
  size_t bytes = n * sizeof(KlineBar);
  int64_t got = f.ReadAt(offset, bars->data(), bytes);
  if (got < 0) {
    bars->clear();
    return ReadStatus::kIoError;
  }
  if (static_cast<size_t>(got) != bytes) {
    bars->clear();
    return ReadStatus::kDamaged;
  }
  return ReadStatus::kOk;
}

}  // namespace

ReadStatus ReadStoredDayBars(const std::string& path, std::vector<KlineBar>* bars) {
  bars->clear();
  DataFile f;
  ReadStatus st = f.OpenRead(path);
  if (st != ReadStatus::kOk) return st;
  uint8_t raw[kDataFileHeaderBytes];
  int64_t got = f.ReadAt(0, raw, sizeof raw);
  if (got < 0) return ReadStatus::kIoError;
  if (static_cast<size_t>(got) != sizeof raw) return ReadStatus::kDamaged;
  DataFileHeader h = DecodeDataFileHeader(raw);
  if (!HasMagic(h.magic, sizeof h.magic, kDayMagic) || h.recordSize != static_cast<int32_t>(sizeof(KlineBar)) ||
      h.recordCount < 0)
    return ReadStatus::kDamaged;
  if (h.recordCount == 0) return ReadStatus::kEmpty;
  // A count beyond the file's end is damage, not a reason to allocate.
  int64_t size = f.Size();
  if (size < 0) return ReadStatus::kIoError;
  if (static_cast<uint64_t>(size) < kDataFileHeaderBytes + static_cast<uint64_t>(h.recordCount) * sizeof(KlineBar))
    return ReadStatus::kDamaged;
  return ReadBars(f, kDataFileHeaderBytes, static_cast<size_t>(h.recordCount), bars);
}

ReadStatus ReadStoredMinuteDay(const std::string& path, uint8_t mode, const std::string& instrumentId,
                               const std::string& tradingDay, std::vector<KlineBar>* bars, int* indexCount,
                               int* barsPerDay) {
  bars->clear();
  *indexCount = -1;
  *barsPerDay = mode == 0 ? kMin1BarsPerDay : kMin5BarsPerDay;
  DataFile f;
  ReadStatus st = f.OpenRead(path);
  if (st != ReadStatus::kOk) return st;
  static_assert(sizeof(MinuteFileHeader) == kMinuteFileHeaderBytes);
  uint8_t raw[kMinuteFileHeaderBytes];
  int64_t got = f.ReadAt(0, raw, sizeof raw);
  if (got < 0) return ReadStatus::kIoError;
  if (static_cast<size_t>(got) != sizeof raw) return ReadStatus::kDamaged;
  MinuteFileHeader h = DecodeMinuteFileHeader(raw);
  if (!HasMagic(h.magic, sizeof h.magic, mode == 0 ? kMin1Magic : kMin5Magic) || !MinuteHeaderGeometryValid(h, mode))
    return ReadStatus::kDamaged;
  if (FieldView(h.key) != instrumentId) return ReadStatus::kDamaged;
  *barsPerDay = h.barsPerDay;
  int slot = FindMinKDaySlot(h, tradingDay.c_str());
  if (slot < 0) return ReadStatus::kEmpty;
  *indexCount = h.days[slot].barCount;
  if (h.days[slot].barCount == 0) return ReadStatus::kEmpty;
  uint64_t base = kMinuteFileHeaderBytes + static_cast<uint64_t>(h.dataOffset) +
                  static_cast<uint64_t>(slot) * static_cast<uint64_t>(h.blockBytes);
  return ReadBars(f, base, h.days[slot].barCount, bars);
}

}  // namespace ostrevin
