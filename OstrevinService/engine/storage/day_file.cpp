/*
 * Writes and reads the daily bar file: a common header followed by fixed-size KlineBar records.
 * WriteDayKFile either replaces the whole file or, for a single bar, overwrites the last record or
 * appends one. GetDayKlineData reads the whole file or its tail, filters by time, sorts and hands
 * over a new array. Both take the file's lock first, exclusive for writing and shared for reading,
 * and both trust the header's count only as far as the file's size supports it. Failures travel as
 * a StorageStatus carrying a GBK log line.
 */
#include "OstrevinService/engine/storage/day_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

StorageStatus DayWriteFailure(StorageCode code, const std::string& path, const std::string& reason, int err = 0) {
  return WriteFailure(code, path, FormatLogLine("QVAPI警告：DayK写入异常:%s", Utf8ToAnsi(reason).c_str()), err);
}

// Opens (creating when missing) and checks the day file; a file shorter
// than its header gets a fresh one. *counted is the header's count limited
// to the bars the file holds.
StorageStatus OpenDayFile(const std::string& path, const char* key, DataFile* f, DataFileHeader* h,
                          int32_t* counted) {
  // Built before the open because OpenOrCreate takes the encoded header as the first content of a
  // file it has to create.
  DataFileHeader fresh = MakeDataFileHeader(kDayMagic, key, "", kBarBytes);
  fresh.lastWriteTime = NowEpochSeconds();
  uint8_t first[kDataFileHeaderBytes];
  EncodeDataFileHeader(fresh, first);
  if (const IoResult io = f->OpenOrCreate(path, first, sizeof first, nullptr); !io.ok())
    return DayWriteFailure(StorageCode::kIoError, path, "无法创建DayK文件:" + path, io.err);
  const IoResult sized = f->Size();
  if (!sized.ok()) return DayWriteFailure(StorageCode::kIoError, path, "DayK读取文件头失败", sized.err);
  const int64_t size = sized.bytes;
  if (size < static_cast<int64_t>(kDataFileHeaderBytes)) {
    *h = MakeDataFileHeader(kDayMagic, key, "", kBarBytes);
    h->lastWriteTime = NowEpochSeconds();
    if (const IoResult io = WriteDataHeader(*f, *h); !io.ok())
      return DayWriteFailure(StorageCode::kIoError, path, "DayK写入文件头失败", io.err);
    *counted = 0;
    return StorageStatus::Ok();
  }
  // From here the file is long enough for a header. A foreign magic or another record size ends
  // the write, so such a file is neither appended to nor replaced.
  const StorageStatus header = ReadDataHeader(*f, kDayMagic, kBarBytes, h);
  switch (header.code()) {
    case StorageCode::kOk: break;
    case StorageCode::kForeignMagic: return DayWriteFailure(header.code(), path, "DayK文件标识不匹配");
    case StorageCode::kRecordSize: return DayWriteFailure(header.code(), path, "DayK结构体大小不匹配");
    default: return DayWriteFailure(header.code(), path, "DayK读取文件头失败", header.err());
  }
  *counted = ClampCount(h->recordCount, RecordsInFile(size, kBarBytes));
  return StorageStatus::Ok();
}

// The whole file written anew beside the old one and renamed over it, so a
// crash leaves either the old bars or the new ones.
StorageStatus RewriteDayFile(const std::string& path, DataFileHeader h, std::span<const KlineBar> bars) {
  // The header stores the count as int32_t, so a larger span could not be recorded.
  if (bars.size() > static_cast<size_t>(INT32_MAX))
    return DayWriteFailure(StorageCode::kLimit, path, "DayK全覆盖：K线数量超出上限");
  // The temporary file sits beside the target because rename replaces atomically only within one
  // file system. One left over from an earlier run is removed before CreateNew.
  const std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  DataFile t;
  if (const IoResult io = t.CreateNew(tmp); !io.ok()) {
    const int err = io.err;
    return StorageStatus::Error(StorageCode::kIoError, path,
                                FormatLogLine("QVAPI警告：DayK写入异常:%s",
                                              Utf8ToAnsi("DayK全覆盖：无法创建临时文件:" + tmp).c_str()),
                                err);
  }
  // h is a copy of the header read from the old file, so its magic and key carry over and only
  // count and time change.
  h.recordCount = static_cast<int32_t>(bars.size());
  h.lastWriteTime = NowEpochSeconds();
  IoResult io = t.WriteAt(kDataFileHeaderBytes, bars.data(), bars.size_bytes());
  if (!io.ok()) {
    StorageStatus st = DayWriteFailure(StorageCode::kIoError, path, "DayK全覆盖：原地批量写入K线数组IO失败", io.err);
    ::unlink(tmp.c_str());
    return st;
  }
  io = WriteDataHeader(t, h);
  // The sync has to come before the rename; otherwise a crash could leave the new name on a file
  // whose contents never reached the disk.
  if (io.ok()) io = t.Sync();
  if (!io.ok()) {
    StorageStatus st = DayWriteFailure(StorageCode::kIoError, path, "DayK全覆盖：写回更新后文件头IO失败", io.err);
    ::unlink(tmp.c_str());
    return st;
  }
  t.Close();
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // Saved at once, since unlink may change errno.
    const int err = errno;
    ::unlink(tmp.c_str());
    return StorageStatus::Error(
        StorageCode::kIoError, path,
        FormatLogLine("QVAPI警告：DayK写入异常:%s", Utf8ToAnsi("DayK全覆盖：临时文件替换失败").c_str()), err);
  }
  // The new bars are in place; a lost directory sync only risks the old
  // ones coming back after a crash, which a write cannot mend now.
  (void)SyncParentDirectory(path);
  return StorageStatus::Ok();
}

StorageStatus WriteDay(const std::string& path, const char* key, std::span<const KlineBar> bars, const KlineBar& bar,
                       int32_t* result) {
  // Held across the reading of the count, the bar and the header update, so two writers cannot
  // pick the same slot. Being declared before f, it is destroyed after it.
  FileLock lock(path, FileLock::kExclusive);
  DataFileHeader h;
  int32_t n = 0;
  DataFile f;
  StorageStatus st = OpenDayFile(path, key, &f, &h, &n);
  if (!st.ok()) return st;
  // A zero timestamp in bar asks for a full rewrite from bars; bar itself is not stored. Otherwise
  // bars is ignored. The header was already checked by OpenDayFile in both cases.
  if (bar.timestamp == 0) {
    f.Close();
    st = RewriteDayFile(path, h, bars);
    if (st.ok()) *result = 4;
    return st;
  }
  // Positioned by the header's count: records behind it are stale.
  if (n > 0) {
    KlineBar last{};
    // Only the last counted bar is compared. A bar with an earlier timestamp is appended like a
    // new one, so the file is in write order and the reader has to sort.
    if (f.ReadAt(RecordOffset(n - 1, kBarBytes), &last, sizeof last).bytes == kBarBytes &&
        last.timestamp == bar.timestamp) {
      // The bar is replaced in place and the header is not rewritten, so count and last write time
      // stay as they were.
      if (const IoResult io = f.WriteAt(RecordOffset(n - 1, kBarBytes), &bar, sizeof bar); !io.ok())
        return DayWriteFailure(StorageCode::kIoError, path, "DayK写入：K线数据写入IO失败", io.err);
      *result = 3;
      return StorageStatus::Ok();
    }
  }
  // Checked before n + 1 is formed below, which would overflow.
  if (n == INT32_MAX) return DayWriteFailure(StorageCode::kLimit, path, "DayK写入：K线数量超出上限");
  if (const IoResult io = f.WriteAt(RecordOffset(n, kBarBytes), &bar, sizeof bar); !io.ok())
    return DayWriteFailure(StorageCode::kIoError, path, "DayK写入：K线数据写入IO失败", io.err);
  // The bar is written before the count that covers it. With n = 5 it goes into slot 5 and the
  // count then becomes 6; if the process stops in between, the count is still 5 and the next
  // append reuses the slot.
  h.recordCount = n + 1;
  h.lastWriteTime = NowEpochSeconds();
  if (const IoResult io = WriteDataHeader(f, h); !io.ok())
    return DayWriteFailure(StorageCode::kIoError, path, "DayK写入：写回文件头IO失败", io.err);
  *result = 2;
  return StorageStatus::Ok();
}

}  // namespace

// On return *result is 4 after a full rewrite, 3 after replacing the last bar, 2 after an append,
// 0 when there was nothing to write and -1 on failure. A null result is allowed.
StorageStatus WriteDayKFile(const char* path, const char* key, std::span<const KlineBar> bars, const KlineBar& bar,
                            int32_t* result) {
  int32_t placed = 0;
  if (!result) result = &placed;
  *result = 0;
  // A rewrite request without bars leaves before the file is opened, so it cannot empty an
  // existing file.
  if (bar.timestamp == 0 && bars.empty()) return StorageStatus::Ok();
  *result = -1;
  const std::string p = path ? path : "";
  // Building paths and messages allocates; running out of memory is turned into a status here
  // instead of leaving as an exception.
  try {
    return WriteDay(p, key, bars, bar, result);
  } catch (const std::bad_alloc& e) {
    *result = -1;
    return DayWriteFailure(StorageCode::kNoMemory, p, e.what());
  }
}

namespace {

StorageStatus ReadDayBars(const std::string& dataDir, const char* code, int32_t count, uint64_t startTime, KlineBar** out, int32_t* found) {
  if (!code || !*code)
    return StorageStatus::Error(StorageCode::kInvalidArgument, std::string(),
                                FormatLogLine("QVAPI错误：GetDayKlineData 合约代码/StateKey为空！"));
  if (!out) return StorageStatus::Error(StorageCode::kInvalidArgument, std::string());
  // The instrument is not needed, because a day file is found by its key alone.
  const std::string key = ResolveReaderKey(code, nullptr);
  std::string path;
  StorageStatus refused = ReaderPath(dataDir, "dayk", key.c_str(), "", &path);
  if (!refused.ok()) return refused;

  FileLock lock(path, FileLock::kShared);
  DataFile f;
  StorageStatus opened = f.OpenRead(path);
  if (!opened.ok())
    return StorageStatus::Error(opened.code(), path, FormatLogLine("QVAPI提示：日K线文件不存在 %s", GbkPath(path).c_str()),
                                opened.err());
  DataFileHeader h;
  StorageStatus header = ReadDataHeader(f, kDayMagic, kBarBytes, &h);
  // The first three failures mean the file was read but its content is wrong, so they are reported
  // as Damaged; anything else stays an ordinary error with its errno.
  switch (header.code()) {
    case StorageCode::kOk: break;
    case StorageCode::kForeignMagic:
      return StorageStatus::Damaged(header.code(), path, FormatLogLine("QVAPI错误：日K线文件标识不匹配！"));
    case StorageCode::kRecordSize:
      return StorageStatus::Damaged(header.code(), path, FormatLogLine("QVAPI错误：日K线文件结构体大小不一致！"));
    case StorageCode::kShortHeader:
      return StorageStatus::Damaged(header.code(), path,
                                    FormatLogLine("QVAPI错误：日K线文件读取DayK文件头失败，文件损坏！"));
    default:
      return StorageStatus::Error(header.code(), path,
                                  FormatLogLine("QVAPI错误：日K线文件读取DayK文件头失败，文件损坏！"), header.err());
  }
  // If the header claims 100 bars but the file holds only 80, total is 80.
  const int32_t total = ClampCount(h.recordCount, RecordsInFile(f.Size().bytes, kBarBytes));
  if (total <= 0) return StorageStatus::Error(StorageCode::kEmpty, path, FormatLogLine("QVAPI提示：日K线文件内无K线记录"));
  // A count of zero or less, or one not below total, means the whole file.
  const bool tail = count > 0 && count < total;
  const int32_t n = tail ? count : total;
  std::vector<KlineBar> bars;
  try {
    bars.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return StorageStatus::Error(StorageCode::kNoMemory, path, FormatLogLine("QVAPI错误：日K线文件读取DayK K线数据失败"));
  }
  const size_t bytes = static_cast<size_t>(n) * kBarBytes;
  // With total 500 and count 20, reading starts at record 480. The tail is taken by position in
  // the file, before filtering and sorting.
  const IoResult got = f.ReadAt(RecordOffset(total - n, kBarBytes), bars.data(), bytes);
  // A read without an error that still came up short is reported as kTruncated rather than
  // kIoError.
  if (got.bytes != static_cast<int64_t>(bytes))
    return StorageStatus::Error(
        !got.ok() ? StorageCode::kIoError : StorageCode::kTruncated, path,
        FormatLogLine(tail ? "QVAPI错误：日K线文件尾部定向读取失败" : "QVAPI错误：日K线文件读取DayK K线数据失败"),
        got.err);
  f.Close();
  if (startTime != 0) {
    // A bar exactly at startTime is dropped too. Since this runs after the tail was taken, the
    // caller may get fewer than count bars even when the file has more.
    std::erase_if(bars, [&](const KlineBar& b) { return static_cast<uint64_t>(b.timestamp) <= startTime; });
  }
  SortBarsByTime(bars.data(), bars.data() + bars.size());
  // At least one bar was read, so only the startTime filter can have emptied the list.
  if (bars.empty())
    return StorageStatus::Error(
        StorageCode::kEmpty, path,
        FormatLogLine("QVAPI提示：合约原始输入[%s]筛选后无有效日线数据，查询Key=%s", code, key.c_str()));
  // The array passes to the caller, who must release it with delete[]. The nothrow form turns a
  // failed allocation into a status.
  KlineBar* arr = new (std::nothrow) KlineBar[bars.size()];
  if (!arr)
    return StorageStatus::Error(StorageCode::kNoMemory, path, FormatLogLine("QVAPI错误：日K线文件读取DayK K线数据失败"));
  std::copy(bars.begin(), bars.end(), arr);
  *out = arr;
  if (found) *found = static_cast<int32_t>(bars.size());
  return StorageStatus::Ok();
}

}  // namespace

StorageStatus GetDayKlineData(const std::string& dataDir, const char* code, int32_t count, uint64_t startTime, KlineBar** out, int32_t* found) {
  // Cleared up front so that any failure leaves a null array and a zero count; ReadDayBars sets
  // them only on success.
  if (out) *out = nullptr;
  if (found) *found = 0;
  return ReadDayBars(dataDir, code, count, startTime, out, found);
}

}  // namespace ostrevin
