/*
 * Keeps a file of 5-second bars whose last record may still be open. The writer holds an exclusive
 * lock while it finds the real end of the file, lets PlaceBars decide what to write and whether
 * the last record is replaced, then stores the bars and after them the header. The reader takes a
 * shared lock on the same path, reads the tail of the records in one call and sorts it. Both limit
 * the header's count to what the file holds.
 */
#include "OstrevinService/engine/storage/sec5_file.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/storage/bar_batch.h"
#include "OstrevinService/engine/storage/record_file.h"
#include "common/codepage.h"
#include "common/cst_clock.h"

namespace ostrevin {

namespace {

constexpr int32_t kBarBytes = static_cast<int32_t>(sizeof(KlineBar));
// Bars go to and from the file as raw memory, so a change to the size of KlineBar would shift the
// records of existing files.
static_assert(kBarBytes == 64);

StorageStatus Sec5WriteFailure(StorageCode code, const std::string& path, const std::string& reason, int err = 0) {
  return WriteFailure(code, path, FormatLogLine("QVAPI警告：Sec5批量写入异常:%s", Utf8ToAnsi(reason).c_str()), err);
}

// Failures return without touching *result, which WriteSec5File has set to -1. On success, any
// closed bar makes it 1, even when the last record was replaced; 2 and 3 are told apart only for a
// lone open bar.
StorageStatus WriteSec5(const std::string& path, const char* instrument, const char* tradingDay,
                        std::span<const KlineBar> closedBars, const KlineBar& activeBar, int32_t* count,
                        int32_t* result) {
  // Tested before the lock and the open, so a refused bar doesn't create a file.
  if (activeBar.timestamp == 0)
    return Sec5WriteFailure(StorageCode::kInvalidArgument, path, "Sec5写入：klineData.timestamp==0无效活动K");
  // Held from before the open until return, because the record count, the last bar and the write
  // position must belong to the same state of the file. Declared before f, it is released after f
  // is destroyed.
  FileLock lock(path, FileLock::kExclusive);
  DataFile f;
  DataFileHeader fresh = MakeDataFileHeader(kSec5Magic, instrument, tradingDay, kBarBytes);
  fresh.lastWriteTime = NowEpochSeconds();
  uint8_t first[kDataFileHeaderBytes];
  EncodeDataFileHeader(fresh, first);
  // The encoded header is handed over with the open so that a new file appears with its header
  // already in it.
  if (const IoResult io = f.OpenOrCreate(path, first, sizeof first, nullptr); !io.ok())
    return Sec5WriteFailure(StorageCode::kIoError, path, "无法创建Sec5文件:" + path, io.err);
  const IoResult sized = f.Size();
  if (!sized.ok()) return Sec5WriteFailure(StorageCode::kIoError, path, "Sec5读取文件头失败", sized.err);
  const int64_t size = sized.bytes;
  DataFileHeader h;
  int32_t n = 0;
  // With no complete header there are no records to keep: n stays 0 and the bars start right
  // behind the new header.
  if (size < static_cast<int64_t>(kDataFileHeaderBytes)) {
    // Created here, or cut short before its first header write.
    h = MakeDataFileHeader(kSec5Magic, instrument, tradingDay, kBarBytes);
    h.lastWriteTime = NowEpochSeconds();
    if (const IoResult io = WriteDataHeader(f, h); !io.ok())
      return Sec5WriteFailure(StorageCode::kIoError, path, "Sec5写入文件头失败", io.err);
  } else {
    const StorageStatus header = ReadDataHeader(f, kSec5Magic, kBarBytes, &h);
    switch (header.code()) {
      case StorageCode::kOk: break;
      case StorageCode::kForeignMagic: return Sec5WriteFailure(header.code(), path, "Sec5文件标识不匹配");
      case StorageCode::kRecordSize: return Sec5WriteFailure(header.code(), path, "Sec5结构体大小不匹配");
      default: return Sec5WriteFailure(header.code(), path, "Sec5读取文件头失败", header.err());
    }
    // If the header counts 5 records but only 3 whole ones are present, n is 3 and writing goes on
    // from there, leaving no gap.
    n = ClampCount(h.recordCount, RecordsInFile(size, kBarBytes));
  }
  *count = n;

  KlineBar last{};
  bool haveLast = false;
  // Only a complete 64-byte read counts; otherwise PlaceBars gets null, as for a file without
  // records.
  if (n > 0) haveLast = f.ReadAt(RecordOffset(n - 1, kBarBytes), &last, sizeof last).bytes == kBarBytes;

  std::vector<KlineBar> batch;
  BarPlacement place = PlaceBars(closedBars, activeBar, haveLast ? &last : nullptr, &batch);
  // With n = 3, a replacing open bar is written at index 2 and the total stays 3; an appended one
  // goes to index 3 and makes it 4.
  int64_t at = n;
  if (place.replacesLast) at = n - 1;
  // Added in 64 bits and tested before the write, so the total fits the int32_t count and a
  // refusal leaves the records alone.
  if (at + static_cast<int64_t>(batch.size()) > INT32_MAX)
    return Sec5WriteFailure(StorageCode::kLimit, path, "Sec5写入：K线数量超出上限");
  // Bars go before the header, so the stored count never covers appended records that have not
  // been written yet.
  if (const IoResult io = f.WriteAt(RecordOffset(at, kBarBytes), batch.data(), batch.size() * sizeof(KlineBar));
      !io.ok())
    return Sec5WriteFailure(StorageCode::kIoError, path, "Sec5写入：K线数据写入IO失败", io.err);
  const int32_t total = static_cast<int32_t>(at + static_cast<int64_t>(batch.size()));
  h.recordCount = total;
  h.lastWriteTime = NowEpochSeconds();
  if (const IoResult io = WriteDataHeader(f, h); !io.ok())
    return Sec5WriteFailure(StorageCode::kIoError, path, "Sec5写入文件头失败", io.err);
  *count = total;
  *result = !closedBars.empty() ? 1 : place.replacesLast ? 3 : 2;
  return StorageStatus::Ok();
}

}  // namespace

// Null count and result are pointed at locals so that WriteSec5 can store through them. The
// incoming *count is not used; the position comes from the file itself.
StorageStatus WriteSec5File(const char* path, const char* instrument, const char* tradingDay,
                            std::span<const KlineBar> closedBars, const KlineBar& activeBar, int32_t* count,
                            int32_t* result) {
  int32_t scratch = 0, placed = 0;
  if (!count) count = &scratch;
  if (!result) result = &placed;
  *result = -1;
  const std::string p = path ? path : "";
  // Growing the batch or building a message can run out of memory; the caller gets kNoMemory
  // instead of an exception.
  try {
    return WriteSec5(p, instrument, tradingDay, closedBars, activeBar, count, result);
  } catch (const std::bad_alloc& e) {
    *result = -1;
    return Sec5WriteFailure(StorageCode::kNoMemory, p, e.what());
  }
}

StorageStatus ReadSec5File(const std::string& dataDir, const char* code, const char* tradingDay, int32_t* count, KlineBar** out) {
  // Saved before *count is zeroed, as the same variable carries the wish in and the number out.
  const int32_t w = count ? *count : 0;
  if (count) *count = 0;
  if (out) *out = nullptr;
  if (!code || !*code)
    return StorageStatus::Error(StorageCode::kInvalidArgument, std::string(),
                                FormatLogLine("QVAPI错误:Sec5K线 —— 合约代码/StateKey为空或无效！"));
  if (!out || !count) return StorageStatus::Error(StorageCode::kInvalidArgument, std::string());
  const std::string day = tradingDay ? std::string(tradingDay) : std::string();
  const std::string key = ResolveReaderKey(code, nullptr);
  std::string path;
  StorageStatus refused = ReaderPath(dataDir, "sec5", key.c_str(), day.c_str(), &path);
  if (!refused.ok()) return refused;

  FileLock lock(path, FileLock::kShared);
  DataFile f;
  StorageStatus opened = f.OpenRead(path);
  if (!opened.ok())
    return StorageStatus::Error(opened.code(), path,
                                FormatLogLine("QVAPI错误:无法打开[%s]%s缓存5秒K线文件！ ", day.c_str(), key.c_str()),
                                opened.err());
  const int64_t size = f.Size().bytes;
  // Caught ahead of ReadDataHeader so that a short file, even an empty one, is reported as damaged
  // with its own line.
  if (size < static_cast<int64_t>(kDataFileHeaderBytes))
    return StorageStatus::Damaged(
        StorageCode::kShortHeader, path,
        FormatLogLine("QVAPI错误:5秒K线二进制文件大小不足[%s]%s缺少完整文件头！ ", day.c_str(), code));
  DataFileHeader h;
  StorageStatus header = ReadDataHeader(f, kSec5Magic, kBarBytes, &h);
  if (header.code() == StorageCode::kForeignMagic || header.code() == StorageCode::kRecordSize)
    return StorageStatus::Damaged(header.code(), path, FormatLogLine("QVAPI错误:5秒K线二进制文件文件标识不匹配！"));
  if (!header.ok())
    return StorageStatus::Error(header.code(), path, FormatLogLine("QVAPI错误:5秒K线二进制文件读取文件头不完整！"),
                                header.err());
  const int32_t v = ClampCount(h.recordCount, RecordsInFile(size, kBarBytes));
  if (v <= 0)
    return StorageStatus::Error(StorageCode::kEmpty, path,
                                FormatLogLine("QVAPI错误:[%s]%s文件中无5秒K线数据！ ", day.c_str(), code));
  // With w = 1 and v = 3, n is 1 and the read starts at record 2, byte 186 + 2 * 64 = 314.
  int32_t n = w > 0 && w < v ? w : v;
  if (n > INT32_MAX / kBarBytes) n = INT32_MAX / kBarBytes;  // the bytes are counted in an int32_t
  std::unique_ptr<KlineBar[]> bars(new (std::nothrow) KlineBar[static_cast<size_t>(n)]);
  if (!bars)
    return StorageStatus::Error(StorageCode::kNoMemory, path, FormatLogLine("QVAPI错误:5秒K线二进制文件K线数据读取失败！"));
  const size_t bytes = static_cast<size_t>(n) * kBarBytes;
  const IoResult got = f.ReadAt(RecordOffset(v - n, kBarBytes), bars.get(), bytes);
  // All or nothing: a short read is kTruncated, and the unique_ptr frees the bars. Ownership
  // passes to the caller only at the end, who must use delete[].
  if (got.bytes != static_cast<int64_t>(bytes))
    return StorageStatus::Error(!got.ok() ? StorageCode::kIoError : StorageCode::kTruncated, path,
                                FormatLogLine("QVAPI错误:5秒K线二进制文件K线数据读取失败！"),
                                got.err);
  // The tail is chosen by file position and sorted afterwards, so a limited read gives the last
  // records written, not necessarily the latest times.
  SortBarsByTime(bars.get(), bars.get() + n);
  *out = bars.release();
  *count = n;
  return StorageStatus::Ok();
}

}  // namespace ostrevin
