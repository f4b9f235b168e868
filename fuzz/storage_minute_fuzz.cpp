// The minute-file reader, the minute line and the writer on damaged files:
// the first byte picks the period and the wanted count, the rest mutates a
// valid file of three days. Reads stay inside the file and the index; after
// a successful write of a new day its bar must read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/minute_line.h"
#include "storage_fuzz_env.h"

namespace {

using namespace ostrevin;

const std::vector<uint8_t>& Template(uint8_t mode) {
  static std::vector<uint8_t> t[2] = {};
  if (t[mode].empty()) {
    std::string p = BuildDataFilePath(DataDirectory(), mode == 0 ? "min1k" : "min5k", "30#tpl", "", true).path;
    const char* days[3] = {"20260105", "20260106", "20260107"};
    for (int d = 0; d < 3; ++d) {
      std::vector<KlineBar> bars(static_cast<size_t>(3 + d * 20));
      for (size_t i = 0; i < bars.size(); ++i) bars[i].timestamp = 1000000 * (d + 1) + static_cast<int64_t>(i) * 60;
      if (!RewriteMinKDay(p.c_str(), "rb2605", days[d], bars, mode).ok()) __builtin_trap();
    }
    t[mode] = fuzz::Slurp(p);
    if (t[mode].empty()) __builtin_trap();
  }
  return t[mode];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitStorageFuzzDir();
  if (size == 0) return 0;
  const uint8_t mode = data[0] & 1;
  const int32_t wanted = static_cast<int8_t>(data[0]) / 2;
  std::string path = fuzz::PutFile(mode == 0 ? "min1k" : "min5k", "30#rb2605", "", Template(mode), data + 1, size - 1);

  KlineBar* out = nullptr;
  int32_t n = 0;
  const StorageStatus st = GetMinNKlineData(DataDirectory(), mode, "30#rb2605", "", wanted, 0, &out, &n);
  if ((n > 0) != (out != nullptr) || n > 256 * 720) __builtin_trap();
  // Bars beside a failure only when some days were left out.
  if (!st.ok() && n > 0 && st.code() != StorageCode::kTruncated) __builtin_trap();
  if (!st.ok() && st.path() != path) __builtin_trap();
  for (int32_t i = 1; i < n; ++i)
    if (static_cast<uint64_t>(out[i - 1].timestamp) > static_cast<uint64_t>(out[i].timestamp)) __builtin_trap();
  delete[] out;
  if (mode == 0) {
    TimeMinPoint* points = nullptr;
    int32_t count = wanted;
    (void)GetMinuteLineData(DataDirectory(), "30#rb2605", "", &count, &points);  // only the shape of the answer is checked
    if (count < 0 || (count > 0) != (points != nullptr)) __builtin_trap();
    delete[] points;
  }

  KlineBar bar{};
  bar.timestamp = 4000000000;
  int32_t placed = 0;
  const StorageStatus written = WriteMinKFile(path.c_str(), "rb2605", "20990101", {}, bar, mode, &placed);
  if (written.ok() != (placed > 0) || (!written.ok() && (written.path() != path || written.line().empty())))
    __builtin_trap();
  if (written.ok()) {
    // Readable unless the mutated key differs from the instrument's.
    std::vector<uint8_t> after = fuzz::Slurp(path);
    if (after.size() >= kMinuteFileHeaderBytes && std::strcmp(reinterpret_cast<const char*>(after.data()) + 64, "rb2605") == 0) {
      out = nullptr;
      (void)GetMinNKlineData(DataDirectory(), mode, "30#rb2605", "20990101", 0, 0, &out, &n);  // found tells
      bool found = false;
      for (int32_t i = 0; i < n; ++i) found = found || out[i].timestamp == bar.timestamp;
      delete[] out;
      if (!found) __builtin_trap();
    }
  }
  return 0;
}
