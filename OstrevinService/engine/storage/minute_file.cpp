/*
 * Stores minute bars in a file made of one header with a day index and a fixed-size block per day
 * slot. The public writers choose a write kind and pass through WriteMinuteOf to WriteMinute,
 * which validates the header, finds the day's slot, writes the bars and finally writes the header
 * that counts them. Reading takes the same path lock in shared mode, checks the header against the
 * request, gathers the selected blocks and returns them in time order. A day's barCount decides
 * which records of its block are valid; whatever lies behind it is ignored.
 */
#include "OstrevinService/engine/storage/minute_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/storage/bar_batch.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/record_file.h"
#include "common/codepage.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {

namespace {

// Bars are stored as raw KlineBar memory, so a file whose recordSize differs cannot be read or
// extended.
constexpr size_t kBarBytes = sizeof(KlineBar);

// kSingle carries only the active bar, kBatch carries closed bars with or without an active one,
// and kRewrite replaces the content of one day.
enum class WriteKind { kSingle, kBatch, kRewrite };

// A zeroed entry has no eight-digit day and so counts as free.
bool UsedDay(const MinuteDayEntry& e) { return IsEightDigits(std::string(FieldView(e.tradingDay, 9)).c_str()); }

// Valid only for a header whose geometry has been checked. The sum is done in 64 bits, and each
// slot starts blockBytes after the one before it.
uint64_t BlockOffset(const MinuteFileHeader& h, size_t slot) {
  return kMinuteFileHeaderBytes + static_cast<uint64_t>(h.dataOffset) + static_cast<uint64_t>(slot) * h.blockBytes;
}

// Unsigned arithmetic wraps where signed overflow would be undefined, and a negative delta still
// works: 10 with a delta of -3 gives 7.
void AddTotal(MinuteFileHeader* h, int64_t delta) {
  h->totalBars = static_cast<int32_t>(static_cast<uint32_t>(h->totalBars) + static_cast<uint32_t>(delta));
}

// A slot for a day not yet in the file: a never-used slot, else the slot of
// the oldest kept day. A day older than every kept day is refused so that
// importing old history never evicts recent days.
// (SIZE_MAX when refused.)
size_t NewDaySlot(MinuteFileHeader* h, const std::string& day) {
  // The value kMinuteDaySlots means that no candidate has been found yet.
  size_t oldest = kMinuteDaySlots;
  for (size_t i = 0; i < kMinuteDaySlots; ++i) {
    if (!UsedDay(h->days[i])) {
      oldest = i;
      break;
    }
    // Eight-digit dates sort as text in the same order as in time.
    if (oldest == kMinuteDaySlots || FieldView(h->days[i].tradingDay, 9) < FieldView(h->days[oldest].tradingDay, 9))
      oldest = i;
  }
  // With all slots used and 20260105 the oldest, 20260102 is refused while 20260106 takes over the
  // slot of 20260105.
  if (UsedDay(h->days[oldest]) && day < FieldView(h->days[oldest].tradingDay, 9)) return SIZE_MAX;
  MinuteDayEntry& e = h->days[oldest];
  // Clearing the entry sets barCount to 0, so the evicted day's bars, still in the block, no
  // longer count.
  std::memset(&e, 0, sizeof e);
  CopyField(e.tradingDay, day.c_str());
  h->daysUsed = static_cast<uint16_t>(h->daysUsed + 1);
  return oldest;
}

// (SIZE_MAX when a new day is refused.)
size_t FindOrAddSlot(MinuteFileHeader* h, const std::string& day, WriteKind kind) {
  // Live writes mostly continue the current day, so its slot is tried before the search. The
  // modulo keeps an index read from the file within the table.
  if (kind != WriteKind::kRewrite) {
    size_t cur = h->currentSlot % kMinuteDaySlots;
    if (FieldView(h->days[cur].tradingDay, 9) == day) return cur;
  }
  int found = FindMinKDaySlot(*h, day.c_str());
  size_t slot = found >= 0 ? static_cast<size_t>(found) : NewDaySlot(h, day);
  if (slot == SIZE_MAX) return slot;
  // A rewrite leaves currentSlot alone, so importing an old day does not move the live position.
  if (kind != WriteKind::kRewrite) h->currentSlot = static_cast<uint16_t>(slot);
  return slot;
}

// The reason arrives as UTF-8 and is converted before it enters the line, so callers pass plain
// source literals.
StorageStatus MinuteWriteFailure(StorageCode code, const std::string& path, const std::string& reason, int err = 0) {
  return WriteFailure(code, path, FormatLogLine("QVAPI警告：MultiDayK写入异常:%s", Utf8ToAnsi(reason).c_str()), err);
}

StorageStatus WriteMinute(const std::string& path, const char* key, const std::string& day,
                          std::span<const KlineBar> closedBars, const KlineBar& activeBar, uint8_t mode,
                          WriteKind kind, int32_t* resultOut) {
  // Checked before the file is opened, so a malformed day does not create one.
  if (!IsEightDigits(day.c_str())) return MinuteWriteFailure(StorageCode::kInvalidArgument, path, "MultiDayK交易日格式错误，需要YYYYMMDD:" + day);
  // Declared before the file, so the descriptor is closed before the lock is released.
  FileLock lock(path, FileLock::kExclusive);
  DataFile f;
  uint8_t raw[kMinuteFileHeaderBytes];
  // This fresh header serves a missing file, and also one too short to contain a header. For any
  // other file it is replaced by the decoded one.
  MinuteFileHeader h = MakeMinuteFileHeader(mode, key);
  h.lastWriteTime = NowEpochSeconds();
  EncodeMinuteFileHeader(h, raw);
  if (const IoResult io = f.OpenOrCreate(path, raw, sizeof raw, nullptr); !io.ok())
    return MinuteWriteFailure(StorageCode::kIoError, path, "无法创建MultiDayK文件:" + path, io.err);
  const IoResult sized = f.Size();
  if (!sized.ok()) return MinuteWriteFailure(StorageCode::kIoError, path, "MultiDayK读取文件头失败", sized.err);
  const int64_t size = sized.bytes;
  // A file just created already has its full header and takes the other branch, where the header
  // is read back and checked like any other.
  if (size < static_cast<int64_t>(kMinuteFileHeaderBytes)) {
    // Cut short before its first header write (h and raw are still the
    // fresh header).
    if (const IoResult io = f.WriteAt(0, raw, sizeof raw); !io.ok())
      return MinuteWriteFailure(StorageCode::kIoError, path, "新建MultiDayK文件后写入文件头失败", io.err);
  } else {
    const IoResult got = f.ReadAt(0, raw, sizeof raw);
    if (got.bytes != static_cast<int64_t>(sizeof raw))
      return MinuteWriteFailure(!got.ok() ? StorageCode::kIoError : StorageCode::kShortHeader, path,
                                "MultiDayK读取文件头失败", got.err);
    h = DecodeMinuteFileHeader(raw);
    if (!HasMagic(h.magic, sizeof h.magic, mode == 0 ? kMin1Magic : kMin5Magic))
      return MinuteWriteFailure(StorageCode::kForeignMagic, path,
                                mode == 0 ? "Min1K文件标识不匹配，文件类型错误" : "Min5K文件标识不匹配，文件类型错误");
    if (h.recordSize != kBarBytes)
      return MinuteWriteFailure(StorageCode::kRecordSize, path, "K结构体大小不匹配，文件损坏");
    // Must come before any block offset is computed, since slot positions and the per-day limit
    // come from these fields.
    if (!MinuteHeaderGeometryValid(h, mode))
      return MinuteWriteFailure(StorageCode::kBadGeometry, path, "MultiDayK文件头区块参数非法，文件损坏");
  }

  // This changes only the header in memory. If a later step fails, the index on disk still
  // describes the earlier state.
  const size_t slot = FindOrAddSlot(&h, day, kind);
  if (slot == SIZE_MAX)
    return MinuteWriteFailure(StorageCode::kLimit, path, "MultiDayK：交易日早于文件内全部交易日且区块已满，拒绝覆盖");
  MinuteDayEntry& entry = h.days[slot];
  const size_t old = entry.barCount;
  const uint64_t base = BlockOffset(h, slot);
  const size_t perDay = h.barsPerDay;
  int32_t result = 0;

  if (kind == WriteKind::kRewrite) {
    // More bars than this would run into the block of the next slot.
    if (closedBars.size() > perDay)
      return MinuteWriteFailure(StorageCode::kLimit, path, "全覆盖：单交易日K线数量超出区块上限");
    if (!closedBars.empty()) {
      if (const IoResult io = f.WriteAt(base, closedBars.data(), closedBars.size_bytes()); !io.ok())
        return MinuteWriteFailure(StorageCode::kIoError, path, "全覆盖：K线数据写入IO失败", io.err);
    }
    // A shorter rewrite leaves the surplus bars in the block behind the new count. Going from 5
    // bars to 3 changes the total by -2.
    entry.barCount = static_cast<uint16_t>(closedBars.size());
    AddTotal(&h, static_cast<int64_t>(closedBars.size()) - static_cast<int64_t>(old));
    result = 4;
  } else {
    KlineBar last{};
    bool haveLast = false;
    // PlaceBars needs the last stored bar to decide whether the new bars begin by replacing it. A
    // new day has none and passes null.
    if (old > 0) {
      const IoResult got = f.ReadAt(base + (old - 1) * kBarBytes, &last, kBarBytes);
      if (got.bytes != static_cast<int64_t>(kBarBytes))
        return MinuteWriteFailure(StorageCode::kIoError, path, "MultiDayK读取末根K线失败", got.err);
      haveLast = true;
    }
    std::vector<KlineBar> batch;
    BarPlacement place = PlaceBars(closedBars, activeBar, haveLast ? &last : nullptr, &batch);
    // With 10 stored bars and a batch of 3, replacing writes at index 9 and ends at 12 bars, while
    // appending writes at index 10 and ends at 13.
    const size_t at = place.replacesLast ? old - 1 : old;
    // Filling the block exactly is allowed; only going beyond it is refused, before anything has
    // been written.
    if (at + batch.size() > perDay) {
      if (old == 0) return MinuteWriteFailure(StorageCode::kLimit, path, "新建交易日：K线数量超出区块上限");
      return MinuteWriteFailure(StorageCode::kLimit, path,
                                kind == WriteKind::kSingle ? "单根更新：交易日K线数量超出区块上限"
                                                           : "闭合插入：追加后超出区块上限");
    }
    if (const IoResult io = f.WriteAt(base + at * kBarBytes, batch.data(), batch.size() * kBarBytes); !io.ok())
      return MinuteWriteFailure(StorageCode::kIoError, path, "MultiDayK：K线数据写入IO失败", io.err);
    entry.barCount = static_cast<uint16_t>(at + batch.size());
    AddTotal(&h, static_cast<int64_t>(entry.barCount) - static_cast<int64_t>(old));
    // 1 stands for the first bars of a day or any batch. For a single bar in a day already begun,
    // 3 means the last bar was replaced and 2 that one was appended.
    if (old == 0 || kind == WriteKind::kBatch) result = 1;
    else result = place.replacesLast ? 3 : 2;
  }
  // The header goes last, so if the bar write fails, the count on disk does not yet include the
  // new bars.
  h.lastWriteTime = NowEpochSeconds();
  EncodeMinuteFileHeader(h, raw);
  if (const IoResult io = f.WriteAt(0, raw, sizeof raw); !io.ok())
    return MinuteWriteFailure(StorageCode::kIoError, path, "MultiDayK写回文件头失败", io.err);
  *resultOut = result;
  return StorageStatus::Ok();
}

// Null path and day become empty strings, and an empty day then fails the eight-digit check. The
// result is preset to -1 and overwritten only on success, so each early return reports failure.
// Here result must not be null, which the public functions ensure.
StorageStatus WriteMinuteOf(const char* path, const char* key, const char* tradingDay, std::span<const KlineBar> bars,
                            const KlineBar& activeBar, uint8_t mode, WriteKind kind, int32_t* result) {
  const std::string p = path ? path : "";
  *result = -1;
  try {
    return WriteMinute(p, key, tradingDay ? tradingDay : "", bars, activeBar, mode, kind, result);
  } catch (const std::bad_alloc& e) {
    *result = -1;
    return MinuteWriteFailure(StorageCode::kNoMemory, p, e.what());
  }
}

}  // namespace

StorageStatus WriteMinKFile(const char* path, const char* key, const char* tradingDay,
                            std::span<const KlineBar> closedBars, const KlineBar& activeBar, uint8_t mode,
                            int32_t* result) {
  // A local target for callers that pass no result, so the code below can store without checking.
  int32_t placed = 0;
  if (!result) result = &placed;
  *result = 0;
  // Nothing to write is a success with result 0, and the file is neither opened nor created.
  if (activeBar.timestamp == 0 && closedBars.empty()) return StorageStatus::Ok();
  // Closed bars without an open bar are still a live batch: never a rewrite.
  const WriteKind kind = closedBars.empty() ? WriteKind::kSingle : WriteKind::kBatch;
  return WriteMinuteOf(path, key, tradingDay, closedBars, activeBar, mode, kind, result);
}

StorageStatus RewriteMinKDay(const char* path, const char* key, const char* tradingDay,
                             std::span<const KlineBar> bars, uint8_t mode, int32_t* result) {
  int32_t placed = 0;
  if (!result) result = &placed;
  *result = 0;
  // An empty list leaves the stored day as it is; it does not clear it.
  if (bars.empty()) return StorageStatus::Ok();
  return WriteMinuteOf(path, key, tradingDay, bars, KlineBar{}, mode, WriteKind::kRewrite, result);
}

namespace {

// Returns bars of one day or of all days. Short blocks are noted and skipped while the remaining
// days are still delivered, so a status may carry notes along with data.
StorageStatus ReadMinuteBars(const std::string& dataDir, uint8_t mode, const char* code, const char* tradingDay, int32_t count,
                             uint64_t startTime, KlineBar** out, int32_t* found) {
  if (!code || !*code)
    return StorageStatus::Error(StorageCode::kInvalidArgument, std::string(),
                                FormatLogLine("QVAPI错误:合约代码/StateKey为空或无效！"));
  if (!out) return StorageStatus::Error(StorageCode::kInvalidArgument, std::string());
  std::string instrument;
  // One call yields both the key used for the path and the instrument that the key inside the file
  // must match.
  const std::string key = ResolveReaderKey(code, &instrument);
  std::string path;
  StorageStatus refused = ReaderPath(dataDir, mode == 0 ? "min1k" : "min5k", key.c_str(), "", &path);
  if (!refused.ok()) return refused;
  const char* kindName = mode == 0 ? "Min1" : "Min5";

  FileLock lock(path, FileLock::kShared);
  DataFile f;
  StorageStatus opened = f.OpenRead(path);
  if (!opened.ok())
    return StorageStatus::Error(opened.code(), path,
                                FormatLogLine("QVAPI错误:无法打开%sK文件:%s", kindName, GbkPath(path).c_str()),
                                opened.err());
  uint8_t raw[kMinuteFileHeaderBytes];
  const IoResult got = f.ReadAt(0, raw, sizeof raw);
  // A failed system call is reported as an I/O error with its errno, while a header that simply
  // ends early counts as damage.
  if (!got.ok())
    return StorageStatus::Error(StorageCode::kIoError, path, FormatLogLine("QVAPI错误:读取MultiDayK文件头失败！"),
                                got.err);
  if (got.bytes != static_cast<int64_t>(sizeof raw))
    return StorageStatus::Damaged(StorageCode::kShortHeader, path, FormatLogLine("QVAPI错误:读取MultiDayK文件头失败！"));
  const MinuteFileHeader h = DecodeMinuteFileHeader(raw);
  if (!HasMagic(h.magic, sizeof h.magic, mode == 0 ? kMin1Magic : kMin5Magic))
    return StorageStatus::Damaged(StorageCode::kForeignMagic, path, FormatLogLine("QVAPI错误:K文件标识不匹配！"));
  const std::string fileKey(FieldView(h.key, sizeof h.key));
  if (fileKey != instrument)
    return StorageStatus::Error(
        StorageCode::kKeyMismatch, path,
        FormatLogLine("QVAPI错误:MultiDayK合约代码不匹配！文件内=%s 请求原始输入=%s", fileKey.c_str(), code));
  // Both cases share one line; the status code tells a wrong record size from bad geometry.
  if (h.recordSize != kBarBytes || !MinuteHeaderGeometryValid(h, mode))
    return StorageStatus::Damaged(h.recordSize != kBarBytes ? StorageCode::kRecordSize : StorageCode::kBadGeometry, path,
                                  FormatLogLine("QVAPI错误:Kline结构体大小不匹配，文件损坏！"));

  StorageStatus status;
  const bool oneDay = tradingDay && *tradingDay;
  // If the size cannot be read, this is -1. The comparison below then uses 0, so each non-empty
  // selected day is treated as short.
  const int64_t fileSize = f.Size().bytes;
  auto noteShort = [&](const MinuteDayEntry& e) {
    const std::string d(FieldView(e.tradingDay, sizeof e.tradingDay));
    status.AddNote(StorageCode::kTruncated, FormatLogLine("QVAPI警告：交易日%s %sK数据读取不完整，预期%u条", d.c_str(),
                                                          kindName, static_cast<unsigned>(e.barCount)),
                   path);
  };
  // The selected days whose blocks the file really holds; the buffer is
  // sized from them, never from the index alone.
  size_t order[kMinuteDaySlots];
  size_t slots = 0;
  size_t total = 0;
  for (size_t i = 0; i < kMinuteDaySlots; ++i) {
    const MinuteDayEntry& e = h.days[i];
    // Without a trading day, each slot that has bars is selected.
    if (e.barCount == 0 || (oneDay && FieldView(e.tradingDay, sizeof e.tradingDay) != tradingDay)) continue;
    // The whole block content must lie inside the file. A day that is cut short is left out
    // entirely instead of being returned in part.
    if (BlockOffset(h, i) + static_cast<uint64_t>(e.barCount) * kBarBytes > static_cast<uint64_t>(std::max<int64_t>(fileSize, 0))) {
      noteShort(e);
      continue;
    }
    order[slots++] = i;
    total += e.barCount;
  }
  if (total == 0) {
    // Set only while the status still reads ok, so that kEmpty does not replace an outcome already
    // recorded for a short day.
    if (status.ok()) status = StorageStatus::Error(StorageCode::kEmpty, path);
    return status;
  }
  std::unique_ptr<KlineBar[]> bars(new (std::nothrow) KlineBar[total]);
  if (!bars)
    return StorageStatus::Error(StorageCode::kNoMemory, path, FormatLogLine("QVAPI错误:GetMinNKlineData内存分配失败"));
  // Days in trading-day order (ring order once it has wrapped is not time
  // order), each block's order checked while it is hot: an in-order file
  // needs no sort. Equal times may come out in any order.
  std::stable_sort(order, order + slots, [&](size_t a, size_t b) {
    return FieldView(h.days[a].tradingDay, 9) < FieldView(h.days[b].tradingDay, 9);
  });
  // Compares timestamps as unsigned, in line with the startTime filter below.
  auto earlier = [](const KlineBar& a, const KlineBar& b) {
    return static_cast<uint64_t>(a.timestamp) < static_cast<uint64_t>(b.timestamp);
  };
  bool sorted = true;
  size_t n = 0;
  for (size_t k = 0; k < slots; ++k) {
    const MinuteDayEntry& e = h.days[order[k]];
    const size_t bytes = static_cast<size_t>(e.barCount) * kBarBytes;
    KlineBar* dst = bars.get() + n;
    // On a short read n does not move, so the next block overwrites the partial data and no gap
    // remains in the buffer.
    if (f.ReadAt(BlockOffset(h, order[k]), dst, bytes).bytes != static_cast<int64_t>(bytes)) {
      noteShort(e);
      continue;
    }
    // dst[-1] is the last bar of the block before, so this also checks the seam between two days.
    // The n == 0 test comes first because the first block has nothing before it.
    if (sorted) sorted = std::is_sorted(dst, dst + e.barCount, earlier) && (n == 0 || !earlier(dst[0], dst[-1]));
    n += e.barCount;
  }
  f.Close();
  if (!sorted) std::stable_sort(bars.get(), bars.get() + n, earlier);
  size_t from = 0;
  // A start time takes precedence and count is then ignored. The limit is exclusive: a bar stamped
  // exactly startTime is dropped.
  if (startTime != 0) {
    KlineBar* end = std::remove_if(bars.get(), bars.get() + n, [&](const KlineBar& b) {
      return static_cast<uint64_t>(b.timestamp) <= startTime;
    });
    n = static_cast<size_t>(end - bars.get());
  } else if (count > 0 && static_cast<size_t>(count) < n) {
    // The newest bars are kept: with n = 100 and count = 10, from becomes 90. A count of zero,
    // below zero or not smaller than n keeps them all.
    from = n - static_cast<size_t>(count);
  }
  if (n - from == 0) {
    if (status.ok()) status = StorageStatus::Error(StorageCode::kEmpty, path);
    return status;
  }
  // When nothing was dropped, the buffer itself is handed over and the copy is saved.
  if (from == 0 && n == total) {
    *out = bars.release();
  } else {
    // A selection gets its own array of exact size. The larger buffer is freed on return, and in
    // both cases the caller releases the result with delete[].
    KlineBar* arr = new (std::nothrow) KlineBar[n - from];
    if (!arr)
      return StorageStatus::Error(StorageCode::kNoMemory, path, FormatLogLine("QVAPI错误:GetMinNKlineData内存分配失败"));
    std::memcpy(static_cast<void*>(arr), bars.get() + from, (n - from) * kBarBytes);
    *out = arr;
  }
  if (found) *found = static_cast<int32_t>(n - from);
  return status;
}

}  // namespace

StorageStatus GetMinNKlineData(const std::string& dataDir, uint8_t mode, const char* code, const char* tradingDay, int32_t count,
                               uint64_t startTime, KlineBar** out, int32_t* found) {
  // Cleared before any check, so each failure leaves a null array and a count of 0.
  if (out) *out = nullptr;
  if (found) *found = 0;
  return ReadMinuteBars(dataDir, mode, code, tradingDay, count, startTime, out, found);
}

}  // namespace ostrevin
