/*
 * Fetches the newest stored bar of each period for one trading day, so that a starting state can
 * pick up from it. ReadStoredBars asks one helper per file. The sec5 and day files share
 * LastRecord, which goes by the common header, while the minute files are addressed through their
 * table of day slots. Each helper holds the file's shared lock while it reads, and each failure
 * ends as a zeroed bar, so callers test the timestamp and get no error.
 */
#include "OstrevinService/engine/storage/stored_bars.h"

#include "OstrevinService/engine/storage/bar_builder.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/record_file.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {

namespace {

constexpr int32_t kBarBytes = static_cast<int32_t>(sizeof(KlineBar));

// The last counted record of a file that begins with a DataFileHeader.
// Every failure's status is dropped on purpose here and below: no stored
// bar only means starting afresh, and a damaged file is reported by the
// query that reads it.
KlineBar LastRecord(const std::string& path, const char* magic) {
  KlineBar bar{};
  if (path.empty()) return bar;
  FileLock lock(path, FileLock::kShared);
  DataFile f;
  if (!f.OpenRead(path).ok()) return bar;
  DataFileHeader h;
  if (!ReadDataHeader(f, magic, kBarBytes, &h).ok()) return bar;
  // A header may count more records than the file holds, so the smaller number decides which
  // record is last.
  const int32_t n = ClampCount(h.recordCount, RecordsInFile(f.Size().bytes, kBarBytes));
  // A short read may have filled part of bar, so a new zeroed one is returned instead.
  if (n <= 0 || f.ReadAt(RecordOffset(n - 1, kBarBytes), &bar, sizeof bar).bytes != kBarBytes) return KlineBar{};
  return bar;
}

// Turns "20260105" into the epoch second of midnight CST on 5 January 2026. Null, malformed or
// impossible dates such as "20260230" give 0, which LastDayBar takes as no day.
int64_t DayBarTime(const char* tradingDay) {
  if (!tradingDay || !IsEightDigits(tradingDay)) return 0;
  auto num = [&](int from, int n) {
    int v = 0;
    for (int i = from; i < from + n; ++i) v = v * 10 + (tradingDay[i] - '0');
    return v;
  };
  const int y = num(0, 4), m = num(4, 2), d = num(6, 2);
  if (!IsValidCivil(y, m, d, 0, 0, 0)) return 0;
  return CstMidnightEpoch(y, m, d);
}

}  // namespace

KlineBar LastSec5Bar(const std::string& path) { return LastRecord(path, kSec5Magic); }

KlineBar LastMinuteBar(const std::string& path, uint8_t mode, const char* tradingDay) {
  KlineBar bar{};
  if (path.empty() || !tradingDay) return bar;
  FileLock lock(path, FileLock::kShared);
  DataFile f;
  if (!f.OpenRead(path).ok()) return bar;
  uint8_t raw[kMinuteFileHeaderBytes];
  if (f.ReadAt(0, raw, sizeof raw).bytes != static_cast<int64_t>(sizeof raw)) return bar;
  const MinuteFileHeader h = DecodeMinuteFileHeader(raw);
  if (!HasMagic(h.magic, sizeof h.magic, mode == 0 ? kMin1Magic : kMin5Magic)) return bar;
  // Checked before any header field is used to compute a file position.
  if (!MinuteHeaderGeometryValid(h, mode)) return bar;
  const int slot = FindMinKDaySlot(h, tradingDay);
  if (slot < 0 || h.days[slot].barCount == 0) return bar;
  // Each day owns a block of fixed size. For slot 2 with 3 bars, the position is the header, plus
  // dataOffset, plus 2 blocks, plus 2 bars.
  const uint64_t at = kMinuteFileHeaderBytes + static_cast<uint64_t>(h.dataOffset) +
                      static_cast<uint64_t>(slot) * h.blockBytes +
                      static_cast<uint64_t>(h.days[slot].barCount - 1) * kBarBytes;
  if (f.ReadAt(at, &bar, sizeof bar).bytes != kBarBytes) return KlineBar{};
  return bar;
}

KlineBar LastDayBar(const std::string& path, int64_t dayTime) {
  if (dayTime == 0) return KlineBar{};
  KlineBar bar = LastRecord(path, kDayMagic);
  // The last bar may belong to an earlier day, and that one must not be continued as today's.
  return bar.timestamp == dayTime ? bar : KlineBar{};
}

StoredBars ReadStoredBars(const std::string& sec5Path, const std::string& min1Path, const std::string& min5Path,
                          const std::string& dayPath, const char* tradingDay) {
  StoredBars s;
  s.sec5 = LastSec5Bar(sec5Path);
  s.min1 = LastMinuteBar(min1Path, 0, tradingDay);
  s.min5 = LastMinuteBar(min5Path, 1, tradingDay);
  s.day = LastDayBar(dayPath, DayBarTime(tradingDay));
  // An imported bar is a whole period from elsewhere: replaced, as before.
  for (KlineBar* b : {&s.sec5, &s.min1, &s.min5, &s.day})
    if (b->tickCount == kImportedBarTickCount) *b = KlineBar{};
  return s;
}

}  // namespace ostrevin
