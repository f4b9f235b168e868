/*
 * Forwards the live pipeline's file writes and bar building to the storage layer and turns the
 * writers' failures into plain return values. Both write functions clear the storage layer's I/O
 * error before the call and read it afterwards, which tells a disk that refused from a file that
 * was refused. The bar functions pass their arguments straight through.
 */
#include "OstrevinService/engine/live/file_writers.h"

#include <exception>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/storage/bar_builder.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"

namespace ostrevin {

bool LivePath(const char* kind, const std::string& key, const std::string& tradingDay, bool createFolders,
              std::string* out) {
  try {
    return TryBuildDataFilePath(kind, key.c_str(), tradingDay.c_str(), createFolders, out);
  } catch (...) {
    return false;
  }
}

bool LiveWriteTicks(const std::string& path, const std::vector<TickRecord>& ticks, int32_t* count,
                    const std::string& instrumentId, const std::string& tradingDay, WriteFailure* failure) {
  failure->line.clear();
  // An error left by an earlier operation would make a file the writer refused look like an I/O
  // failure below.
  ClearStorageIoError();
  bool ok = false;
  try {
    ok = WriteTickFile(path.c_str(), std::span<const TickRecord>(ticks), count, instrumentId.c_str(),
                       tradingDay.c_str(), &failure->line);
  } catch (const std::exception& e) {
    // Replaces any line the writer had set; ok is still false, so the batch counts as not stored.
    failure->line = FormatLogLine("QVAPI警告：Tick数据写入失败：%s", e.what());
  }
  // A stored batch reports no I/O trouble, even if an error was noted on the way.
  failure->io = !ok && LastStorageIoError() != 0;
  return ok;
}

int LiveWriteSec5(const std::string& path, const std::string& instrumentId, const std::string& tradingDay,
                  const std::vector<KlineBar>& closed, const KlineBar& open, int32_t* count, WriteFailure* failure) {
  failure->line.clear();
  ClearStorageIoError();
  // Negative from the start, so an exception before the assignment is returned as a failure.
  int r = -1;
  try {
    r = WriteSec5File(path.c_str(), instrumentId.c_str(), tradingDay.c_str(), std::span<const KlineBar>(closed),
                      open, count, &failure->line);
  } catch (const std::exception& e) {
    failure->line = FormatLogLine("QVAPI警告：Sec5批量写入异常:%s", e.what());
  }
  // With r = -1, a non-zero storage error gives io = true and none gives false; results 1 to 3
  // give false.
  failure->io = r < 0 && LastStorageIoError() != 0;
  return r;
}

TickRecord LiveMakeTick(const QuoteSnapshot& snapshot, int64_t volumeDelta) {
  return MakeTickRecord(snapshot, volumeDelta);
}

bool LiveUpdateBar(int64_t period, const TickRecord& tick, const TickRecord& previous, KlineBar* active,
                   KlineBar* closed) {
  return UpdateBar(period, tick, previous, active, closed);
}

bool LiveDayBar(const QuoteSnapshot& snapshot, KlineBar* day) { return SnapshotToDayBar(snapshot, day); }

void LiveDayBarFailureLog() { WriteDayBarFailureLog(); }

bool LiveAfterClose(const QuoteSnapshot& snapshot) { return IsAfterClose(snapshot); }

}  // namespace ostrevin
