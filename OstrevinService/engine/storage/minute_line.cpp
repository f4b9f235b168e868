/*
 * Turns stored 1-minute bars into the smaller points of the minute line. GetMinNKlineData supplies
 * a temporary bar array, whose latest bars are copied field by field into a new array for the
 * caller. The bar array is freed on each path that follows the read, and *count and *out get their
 * results only once the copy is complete.
 */
#include "OstrevinService/engine/storage/minute_line.h"

#include <new>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/minute_file.h"

namespace ostrevin {

StorageStatus GetMinuteLineData(const std::string& dataDir, const char* code, const char* tradingDay, int32_t* count, TimeMinPoint** out) {
  if (out) *out = nullptr;
  if (!code || !tradingDay || !count || !out) {
    if (count) *count = 0;
    return StorageStatus::Error(StorageCode::kInvalidArgument, std::string(),
                                FormatLogLine("QVAPI错误：分时查询入参存在空指针！"));
  }
  // count is both input and output, so the wish has to be saved before the zero for failures
  // overwrites it.
  const int32_t wanted = *count;
  *count = 0;
  if (!*code)
    return StorageStatus::Error(StorageCode::kInvalidArgument, std::string(),
                                FormatLogLine("QVAPI错误：分时查询必须指定合约代码或StateKey！"));
  const std::string key = ResolveReaderKey(code, nullptr);
  KlineBar* bars = nullptr;
  int32_t n = 0;
  StorageStatus status = GetMinNKlineData(dataDir, 0, code, tradingDay, wanted > 0 ? wanted : 0, 0, &bars, &n);
  if (n <= 0 || !bars) {
    delete[] bars;
    // AddNote makes an ok status kEmpty, while a status that already failed keeps its own code and
    // line.
    status.AddNote(StorageCode::kEmpty,
                   FormatLogLine("QVAPI提示：未找到合约[%s]Min1分时源数据！原始输入=%s", key.c_str(), code));
    return status;
  }
  // Keeps the tail: with wanted 100 and n 240, from is 140 and bars 140 to 239 are copied.
  const int32_t from = wanted > 0 && wanted < n ? n - wanted : 0;
  const int32_t points = n - from;
  TimeMinPoint* arr = new (std::nothrow) TimeMinPoint[static_cast<size_t>(points)];
  if (!arr) {
    delete[] bars;
    status.AddNote(StorageCode::kNoMemory, FormatLogLine("QVAPI错误：GetMinuteLineData内存分配失败！"));
    return status;
  }
  for (int32_t i = 0; i < points; ++i) {
    const KlineBar& b = bars[from + i];
    arr[i].time = b.timestamp;
    arr[i].price = b.close;
    arr[i].openInterestDelta = b.openInterestDelta;
    arr[i].volume = b.volume;
    arr[i].turnover = b.turnover;
  }
  delete[] bars;
  *count = points;
  *out = arr;
  return status;
}

}  // namespace ostrevin
