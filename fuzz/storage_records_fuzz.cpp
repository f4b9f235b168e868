// The tick, 5-second and day readers and writers on damaged files: the
// first byte picks the kind and the wanted count, the rest mutates a valid
// file. A reader may refuse the file but must stay inside it; after a
// successful write the bar written must read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "storage_fuzz_env.h"

namespace {

using namespace ostrevin;

// Everything but the timestamp and close stays zero.
KlineBar FuzzBar(int64_t t) {
  KlineBar b{};
  b.timestamp = t;
  b.close = 1.5;
  return b;
}

// An n of zero or less skips the loop, so a null bars pointer is fine then and the answer is
// false.
bool HasBar(const KlineBar* bars, int32_t n, int64_t t) {
  for (int32_t i = 0; i < n; ++i)
    if (bars[i].timestamp == t) return true;
  return false;
}

// Bytes of one valid file per kind. PutFile copies them before mutating, so they stay intact from
// one input to the next.
struct Templates {
  std::vector<uint8_t> tick, sec5, day;
};

// Built on the first call and reused after that. The data directory must be installed first, since
// the files are written there by the real writers and read back as bytes. The key 30#tpl keeps
// them apart from the 30#rb2605 files the inputs overwrite.
const Templates& MakeTemplates() {
  static Templates t = [] {
    Templates out;
    std::vector<TickRecord> ticks(5);
    std::vector<KlineBar> bars;
    for (int i = 0; i < 5; ++i) {
      ticks[i].timestamp = 1000 + i;
      // Ticks run from 1000 to 1004 and bars from 1000 to 1020 in steps of 5.
      bars.push_back(FuzzBar(1000 + 5 * i));
    }
    std::string p = BuildDataFilePath(DataDirectory(), "tick", "30#tpl", "20260105", true).path;
    int32_t count = 0;
    if (!WriteTickFile(p.c_str(), ticks, &count, "rb2605", "20260105").ok()) __builtin_trap();
    out.tick = fuzz::Slurp(p);
    p = BuildDataFilePath(DataDirectory(), "sec5", "30#tpl", "20260105", true).path;
    count = 0;
    // The first four bars go in as the list and the fifth as the separate bar argument.
    if (!WriteSec5File(p.c_str(), "rb2605", "20260105", std::span<const KlineBar>(bars).first(4), bars[4], &count).ok())
      __builtin_trap();
    out.sec5 = fuzz::Slurp(p);
    p = BuildDataFilePath(DataDirectory(), "dayk", "30#tpl", "", true).path;
    if (!WriteDayKFile(p.c_str(), "rb2605", bars, KlineBar{}).ok()) __builtin_trap();
    out.day = fuzz::Slurp(p);
    // Slurp gives an empty vector when a file can't be opened, so that failure is caught here.
    if (out.tick.empty() || out.sec5.empty() || out.day.empty()) __builtin_trap();
    return out;
  }();
  return t;
}

// A failure names what failed; a file's failure names the file.
void CheckStatus(const StorageStatus& st, const std::string& path) {
  if (st.ok()) return;
  if (st.code() == StorageCode::kOk) __builtin_trap();
  // An invalid argument is exempt, as it need not concern a file.
  if (st.code() != StorageCode::kInvalidArgument && st.path() != path) __builtin_trap();
  if (st.damaged() && st.line().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitStorageFuzzDir();
  const Templates& tpl = MakeTemplates();
  if (size == 0) return 0;
  // One byte sets both values: 253 gives kind 1 and, read as the signed value -3, a wanted count
  // of -1. Wanted runs from -42 to 42, so zero and negative requests are tried too.
  const uint8_t kind = data[0] % 3;
  const int32_t wanted = static_cast<int8_t>(data[0]) / 3;
  // The next byte is the one PutFile takes as its cut length.
  ++data;
  --size;
  if (kind == 0) {
    std::string path = fuzz::PutFile("tick", "30#rb2605", "20260105", tpl.tick, data, size);
    TickRecord* out = nullptr;
    int32_t n = wanted;
    const StorageStatus st = ReadTickFile(DataDirectory(), "30#rb2605", "20260105", &n, &out);
    CheckStatus(st, path);
    // n went in as the wanted count, so a failing reader must also reset it: a leftover 5 would
    // trap here.
    if (st.ok() != (out != nullptr) || st.ok() != (n > 0)) __builtin_trap();
    delete[] out;
    TickRecord t{};
    t.timestamp = 4000000000;
    int32_t count = 0;
    // The write goes onto the damaged file and may fail. Only its status is checked, with no read
    // back for ticks.
    CheckStatus(WriteTickFile(path.c_str(), std::span<const TickRecord>(&t, 1), &count, "rb2605", "20260105"), path);
  } else if (kind == 1) {
    std::string path = fuzz::PutFile("sec5", "30#rb2605", "20260105", tpl.sec5, data, size);
    KlineBar* out = nullptr;
    int32_t n = wanted;
    const StorageStatus st = ReadSec5File(DataDirectory(), "30#rb2605", "20260105", &n, &out);
    CheckStatus(st, path);
    if (st.ok() != (out != nullptr) || st.ok() != (n > 0)) __builtin_trap();
    delete[] out;
    int32_t count = 0;
    const KlineBar open = FuzzBar(4000000005);
    int32_t placed = 0;
    // With an empty list, the open bar is the only one handed over.
    const StorageStatus written = WriteSec5File(path.c_str(), "rb2605", "20260105", {}, open, &count, &placed);
    if (written.ok() != (placed > 0)) __builtin_trap();
    CheckStatus(written, path);
    if (written.ok()) {
      out = nullptr;
      // n still holds the first read's result, so it is set again to ask for one bar.
      n = 1;
      (void)ReadSec5File(DataDirectory(), "30#rb2605", "20260105", &n, &out);  // HasBar tells
      if (!HasBar(out, n, open.timestamp)) __builtin_trap();
      delete[] out;
    }
  } else {
    std::string path = fuzz::PutFile("dayk", "30#rb2605", "", tpl.day, data, size);
    KlineBar* out = nullptr;
    int32_t n = 0;
    // Here the wanted count goes in by value and n is output only, unlike the other two readers.
    const StorageStatus st = GetDayKlineData(DataDirectory(), "30#rb2605", wanted, 0, &out, &n);
    CheckStatus(st, path);
    if ((n > 0) != (out != nullptr) || st.ok() != (n > 0)) __builtin_trap();
    delete[] out;
    const KlineBar bar = FuzzBar(4000000000);
    int32_t placed = 0;
    const StorageStatus written = WriteDayKFile(path.c_str(), "rb2605", {}, bar, &placed);
    if (written.ok() != (placed > 0)) __builtin_trap();
    CheckStatus(written, path);
    if (written.ok()) {
      out = nullptr;
      (void)GetDayKlineData(DataDirectory(), "30#rb2605", 1, 0, &out, &n);  // HasBar tells
      // A failed read back shows up here as a missing bar.
      if (!HasBar(out, n, bar.timestamp)) __builtin_trap();
      delete[] out;
    }
  }
  return 0;
}
