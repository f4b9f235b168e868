/*
 * Appends ticks to a day's tick file and reads the newest ones back in time order. A write takes
 * the exclusive lock, settles the stored count from header and file size, writes the records
 * behind it and only then updates the header. Both read functions share ReadTicks, which validates
 * the file under the shared lock and asks a callback for memory once the number of ticks is known.
 * They differ only in who owns that memory: a new array handed to the caller, or the caller's own
 * reusable buffer.
 */
#include "OstrevinService/engine/storage/tick_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/storage/record_file.h"
#include "common/codepage.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {

namespace {

constexpr int32_t kTickBytes = static_cast<int32_t>(sizeof(TickRecord));
// Records go to and from disk as the raw bytes of the struct, so a change of its size would make
// existing files unreadable.
static_assert(kTickBytes == 110);

// Gives write failures one common line prefix. err stays 0 when no system call failed, as with a
// foreign magic.
StorageStatus TickWriteFailure(StorageCode code, const std::string& path, const char* reason, int err = 0) {
  return WriteFailure(code, path, FormatLogLine("QVAPI警告：Tick数据写入失败：%s", GbkLiteral(reason)), err);
}

// The file's count before this batch, from its header (limited to the
// records the file holds), so a stale count of the caller can never
// overwrite stored ticks. A file shorter than its header (a crash before
// the first header write) starts again with a fresh header.
StorageStatus EstablishCount(const DataFile& f, const std::string& path, const char* instrument,
                             const char* tradingDay, DataFileHeader* h, int32_t* countOut) {
  const IoResult sized = f.Size();
  if (!sized.ok()) return TickWriteFailure(StorageCode::kIoError, path, "Tick数据读取文件头失败！", sized.err);
  const int64_t size = sized.bytes;
  if (size < static_cast<int64_t>(kDataFileHeaderBytes)) {
    *h = MakeDataFileHeader(kTickMagic, instrument, tradingDay, kTickBytes);
    h->lastWriteTime = NowEpochSeconds();
    if (const IoResult io = WriteDataHeader(f, *h); !io.ok())
      return TickWriteFailure(StorageCode::kIoError, path, "Tick数据写入文件头失败！", io.err);
    *countOut = 0;
    return StorageStatus::Ok();
  }
  const int64_t held = RecordsInFile(size, kTickBytes);
  const StorageStatus header = ReadDataHeader(f, kTickMagic, kTickBytes, h);
  switch (header.code()) {
    case StorageCode::kOk: break;
    case StorageCode::kForeignMagic: return TickWriteFailure(header.code(), path, "Tick数据文件标识不匹配！");
    case StorageCode::kRecordSize: return TickWriteFailure(header.code(), path, "Tick结构体大小不匹配");
    // Whatever else kept the header from being read, with the system error passed on if there was
    // one.
    default: return TickWriteFailure(header.code(), path, "Tick数据读取文件头失败！", header.err());
  }
  // If the header counts 5 but only 3 whole records are held, the count becomes 3 and the next
  // batch starts at index 3, over any partial record.
  h->recordCount = ClampCount(h->recordCount, held);
  *countOut = h->recordCount;
  return StorageStatus::Ok();
}

}  // namespace

namespace {

StorageStatus WriteTicks(const std::string& p, std::span<const TickRecord> ticks, int32_t* count,
                         const char* instrument, const char* tradingDay) {
  if (ticks.empty())
    return StorageStatus::Error(StorageCode::kInvalidArgument, p,
                                FormatLogLine("QVAPI警告：Tick数据二进制禁止写入空数据！"));
  // Lets the code below set the count without testing for null each time.
  int32_t scratch = 0;
  if (!count) count = &scratch;
  // Held from reading the count until the header is rewritten. Otherwise two writers could read
  // the same count and put their batches in the same place.
  FileLock lock(p, FileLock::kExclusive);
  DataFile f;
  DataFileHeader fresh = MakeDataFileHeader(kTickMagic, instrument, tradingDay, kTickBytes);
  fresh.lastWriteTime = NowEpochSeconds();
  uint8_t first[kDataFileHeaderBytes];
  EncodeDataFileHeader(fresh, first);
  if (const IoResult io = f.OpenOrCreate(p, first, sizeof first, nullptr); !io.ok())
    return WriteFailure(StorageCode::kIoError, p,
                        FormatLogLine("QVAPI警告：Tick数据写入失败：%s%s", GbkLiteral("缓存Tick数据无法创建Tick文件："),
                                      Utf8ToAnsi(p).c_str()),
                        io.err);
  DataFileHeader h;
  StorageStatus st = EstablishCount(f, p, instrument, tradingDay, &h, count);
  if (!st.ok()) return st;
  const int32_t n = h.recordCount;
  // The header's count is an int32_t. Comparing with the room left avoids computing a sum that
  // could itself overflow.
  if (ticks.size() > static_cast<size_t>(INT32_MAX - n))
    return TickWriteFailure(StorageCode::kLimit, p, "Tick数据数据写入不完整！");
  // If this write or the header update after it fails, the header still has the old count, so
  // readers ignore the new records and the next batch overwrites them. *count then also keeps the
  // old number.
  if (const IoResult io = f.WriteAt(RecordOffset(n, kTickBytes), ticks.data(), ticks.size_bytes()); !io.ok())
    return TickWriteFailure(StorageCode::kIoError, p, "Tick数据数据写入不完整！", io.err);
  h.recordCount = n + static_cast<int32_t>(ticks.size());
  h.lastWriteTime = NowEpochSeconds();
  if (const IoResult io = WriteDataHeader(f, h); !io.ok())
    return TickWriteFailure(StorageCode::kIoError, p, "Tick数据写入文件头失败！", io.err);
  *count = h.recordCount;
  return StorageStatus::Ok();
}

}  // namespace

StorageStatus WriteTickFile(const char* path, std::span<const TickRecord> ticks, int32_t* count,
                            const char* instrument, const char* tradingDay) {
  const std::string p = path ? path : "";
  try {
    // Running out of memory becomes a kNoMemory status here, so callers need not catch bad_alloc.
    return WriteTicks(p, ticks, count, instrument, tradingDay);
  } catch (const std::bad_alloc& e) {
    return TickWriteFailure(StorageCode::kNoMemory, p, e.what());
  }
}

namespace {

// Reads into the room place(n) gives for n ticks (null when there is no
// memory for them).
template <typename Place>
StorageStatus ReadTicks(const std::string& dataDir, const char* code, const char* tradingDay, int32_t* count, Place place) {
  if (!code || !*code)
    return StorageStatus::Error(StorageCode::kInvalidArgument, std::string(),
                                FormatLogLine("QVAPI错误:合约代码/StateKey为空或无效！"));
  if (!count) return StorageStatus::Error(StorageCode::kInvalidArgument, std::string());
  const std::string day = tradingDay ? std::string(tradingDay) : std::string();
  std::string instrument;
  // key leads to the file's path, while instrument is the plain code compared with the header's
  // key field further down.
  const std::string key = ResolveReaderKey(code, &instrument);
  std::string path;
  StorageStatus refused = ReaderPath(dataDir, "tick", key.c_str(), day.c_str(), &path);
  if (!refused.ok()) return refused;

  // Held to the end of the read, so that size, header and records belong to the same state of the
  // file and no append falls between them.
  FileLock lock(path, FileLock::kShared);
  DataFile f;
  StorageStatus opened = f.OpenRead(path);
  if (!opened.ok())
    return StorageStatus::Error(opened.code(), path,
                                FormatLogLine("QVAPI错误:无法打开:%s[%s]缓存Tick文件！", GbkPath(path).c_str(), day.c_str()),
                                opened.err());
  const int64_t size = f.Size().bytes;
  if (size < static_cast<int64_t>(kDataFileHeaderBytes))
    return StorageStatus::Damaged(StorageCode::kShortHeader, path,
                                  FormatLogLine("QVAPI错误:Tick二进制文件大小不足，缺少完整文件头！"));
  DataFileHeader h;
  // Passing 0 leaves the record size to the check below. A file of another instrument is therefore
  // reported as kKeyMismatch even when its record size is wrong too.
  StorageStatus header = ReadDataHeader(f, kTickMagic, 0, &h);
  if (header.code() == StorageCode::kForeignMagic)
    return StorageStatus::Damaged(StorageCode::kForeignMagic, path, FormatLogLine("QVAPI错误:Tick二进制文件标识不匹配！"));
  if (!header.ok())
    return StorageStatus::Error(header.code(), path, FormatLogLine("QVAPI错误:Tick二进制文件读取文件头失败！"),
                                header.err());
  if (FieldView(h.key, sizeof h.key) != instrument || FieldView(h.tradingDay, sizeof h.tradingDay) != day)
    return StorageStatus::Damaged(StorageCode::kKeyMismatch, path,
                                  FormatLogLine("QVAPI错误:Tick二进制文件合约或交易日不匹配！"));
  if (h.recordSize != kTickBytes)
    return StorageStatus::Damaged(StorageCode::kRecordSize, path,
                                  FormatLogLine("QVAPI错误:Tick二进制文件Tick结构大小不匹配！"));
  const int32_t v = ClampCount(h.recordCount, RecordsInFile(size, kTickBytes));
  const int32_t w = *count;
  // With 10 ticks held, a request for 3 gives 3, while 0, a negative number or 50 gives all 10.
  int32_t n = w > 0 && w < v ? w : v;
  // The limit is 19522578 ticks of 110 bytes. Beyond it the oldest ticks are left out, since
  // reading starts at v - n.
  if (n > INT32_MAX / kTickBytes) n = INT32_MAX / kTickBytes;  // the bytes are counted in an int32_t
  if (n <= 0) return StorageStatus::Error(StorageCode::kEmpty, path);
  // Called only after the header and count have been accepted, so a refused file costs no
  // allocation.
  TickRecord* const ticks = place(n);
  if (!ticks)
    return StorageStatus::Error(StorageCode::kNoMemory, path, FormatLogLine("QVAPI错误:Tick二进制文件Tick数据读取失败！"));
  // Ticks of the same second are ordered by millisecond. Two with equal times count as neither
  // earlier, which lets the stable sort keep them in file order.
  auto earlier = [](const TickRecord& a, const TickRecord& b) {
    return a.timestamp != b.timestamp ? a.timestamp < b.timestamp : a.millisec < b.millisec;
  };
  // Read in pieces that stay in a core's cache (about 220 KB: few calls, yet
  // still hot when checked) and check the order of each, so an in-order file
  // (the normal case) costs one pass.
  constexpr int32_t kChunk = 2048;
  bool sorted = true;
  for (int32_t done = 0; done < n;) {
    const int32_t k = std::min(kChunk, n - done);
    const size_t bytes = static_cast<size_t>(k) * kTickBytes;
    // With v = 5000 and n = 3000, the first piece is 2048 ticks from record 2000 and the second is
    // 952 ticks from record 4048.
    const IoResult got = f.ReadAt(RecordOffset(v - n + done, kTickBytes), ticks + done, bytes);
    // Fewer bytes without a system error means that the file ended early, which is kTruncated and
    // not kIoError.
    if (got.bytes != static_cast<int64_t>(bytes))
      return StorageStatus::Error(!got.ok() ? StorageCode::kIoError : StorageCode::kTruncated, path,
                                  FormatLogLine("QVAPI错误:Tick二进制文件Tick数据读取失败！"),
                                  got.err);
    if (sorted) {
      // Each piece is checked by itself, so its first tick must also be compared with the last one
      // of the piece before, for example index 2048 with 2047.
      sorted = std::is_sorted(ticks + done, ticks + done + k, earlier) &&
               (done == 0 || !earlier(ticks[done], ticks[done - 1]));
    }
    done += k;
  }
  // Sorting comes after the selection, so a limited request gets the ticks appended last, which in
  // an unordered file need not be those with the latest times.
  if (!sorted) std::stable_sort(ticks, ticks + n, earlier);
  *count = n;
  return StorageStatus::Ok();
}

}  // namespace

StorageStatus ReadTickFile(const std::string& dataDir, const char* code, const char* tradingDay, int32_t* count, TickRecord** out) {
  if (out) *out = nullptr;
  // Owns the array until the read has succeeded, so a failure halfway frees it and the caller's
  // pointer stays null.
  std::unique_ptr<TickRecord[]> ticks;
  StorageStatus st = !out ? StorageStatus::Error(StorageCode::kInvalidArgument, std::string())
                          : ReadTicks(dataDir, code, tradingDay, count, [&](int32_t n) {
                              // The nothrow form gives null when memory runs out, which ReadTicks
                              // reports as kNoMemory.
                              ticks.reset(new (std::nothrow) TickRecord[static_cast<size_t>(n)]);
                              return ticks.get();
                            });
  if (st.ok()) *out = ticks.release();
  else if (count) *count = 0;
  return st;
}

StorageStatus ReadTickBytes(const std::string& dataDir, const char* code, const char* tradingDay, int32_t* count, std::vector<char>* bytes) {
  if (!bytes) {
    if (count) *count = 0;
    return StorageStatus::Error(StorageCode::kInvalidArgument, std::string());
  }
  StorageStatus st = ReadTicks(dataDir, code, tradingDay, count, [bytes](int32_t n) -> TickRecord* {
    try {
      // From the size it had: the bytes it held are overwritten, not zeroed first.
      bytes->resize(static_cast<size_t>(n) * kTickBytes);
    } catch (const std::bad_alloc&) {
      // Turns the vector's exception into the null that ReadTicks expects for a lack of memory.
      return nullptr;
    }
    // The record is packed (alignment 1), so any byte may start one.
    return reinterpret_cast<TickRecord*>(bytes->data());
  });
  if (!st.ok()) {
    // A failed read may leave the buffer resized and partly filled. Clearing it hides those bytes
    // but keeps the capacity for the next read.
    bytes->clear();
    if (count) *count = 0;
  }
  return st;
}

}  // namespace ostrevin
