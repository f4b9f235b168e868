// TDX import figures: a year of 1-minute TDX bars for 100 instruments merged
// into their minute files (bars per second), while a stand-in for the bar IO
// thread keeps rewriting the open bar of random instruments in the same
// files; reported is the longest (and 99th percentile) time that writer
// waited for a file lock.
//
//   tdx_bench [instruments] [trading days]    (defaults 100 and 245)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/tdx/tdx_import.h"
#include "OstrevinService/engine/tdx/tdx_test_records.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "common/cst_clock.h"

using namespace ostrevin;
using Clock = std::chrono::steady_clock;

namespace {

struct Day {
  int y, m, d;
};

// Weekdays from 2024-01-02 on.
std::vector<Day> TradingDays(int n) {
  std::vector<Day> days;
  for (int64_t t = DaysFromCivil(2024, 1, 2); static_cast<int>(days.size()) < n; ++t) {
    CivilTime c = CivilFromUtcSeconds(t * kSecondsPerDay);
    if (c.weekday == 0 || c.weekday == 6) continue;
    days.push_back({c.year, c.month, c.day});
  }
  return days;
}

// One trading day as TDX writes it: the night 21:01..23:00 dated with the
// trading day, then 09:01..10:15, 10:31..11:30, 13:31..15:00.
void AppendTradingDay(std::vector<unsigned char>* out, const Day& d) {
  auto range = [&](int from, int to) {
    for (int m = from; m <= to; ++m) testing::AppendMinuteRecord(out, d.y, d.m, d.d, m / 60, m % 60);
  };
  range(21 * 60 + 1, 23 * 60);
  range(9 * 60 + 1, 10 * 60 + 15);
  range(10 * 60 + 31, 11 * 60 + 30);
  range(13 * 60 + 31, 15 * 60);
}

}  // namespace

int main(int argc, char** argv) {
  int instruments = argc > 1 ? std::atoi(argv[1]) : 100;
  int dayCount = argc > 2 ? std::atoi(argv[2]) : 245;
  if (instruments <= 0 || dayCount <= 0 || dayCount > 255) {
    std::fprintf(stderr, "usage: tdx_bench [instruments] [trading days <= 255]\n");
    return 2;
  }
  testing::TempDir dir;
  ScopedEngineState state;  // the data directory's owner
  state->dataRoot.Set(dir.Join("data"));
  std::filesystem::create_directories(dir.Join("data/Min1KData"));
  std::filesystem::create_directories(dir.Join("tdx/vipdoc/ds/minline"));

  std::vector<Day> days = TradingDays(dayCount + 1);
  const Day live = days.back();  // the engine's own current day
  days.pop_back();
  char liveDay[9];
  std::snprintf(liveDay, sizeof liveDay, "%04d%02d%02d", live.y, live.m, live.d);

  std::vector<unsigned char> lc1;
  for (const Day& d : days) AppendTradingDay(&lc1, d);
  const size_t barsPerFile = lc1.size() / 32;
  std::vector<std::string> paths, ids;
  for (int i = 0; i < instruments; ++i) {
    std::string id = "bm" + std::to_string(1000 + i);
    ids.push_back(id);
    paths.push_back(BuildDataFilePath(DataDirectory(), "min1k", ("30#" + id).c_str(), "", false).path);
    KlineBar open{};
    open.timestamp = UtcSecondsFromCivil(live.y, live.m, live.d, 9, 1, 0);
    open.open = open.high = open.low = open.close = 100;
    open.tickCount = 1;
    (void)WriteMinKFile(paths.back().c_str(), id.c_str(), liveDay, {}, open, 0);
    std::string up = "BM" + std::to_string(1000 + i);
    testing::WriteBytes(dir.Join("tdx/vipdoc/ds/minline/30#" + up + ".lc1"), lc1);
  }

  // The bar IO thread: the open bar of a random instrument, again and again.
  std::atomic<bool> done{false};
  std::vector<double> waitsMs;
  double ownWriteMaxMs = 0;
  std::thread io([&] {
    std::mt19937 rng(7);
    KlineBar open{};
    open.timestamp = UtcSecondsFromCivil(live.y, live.m, live.d, 9, 1, 0);
    open.open = open.high = open.low = open.close = 101;
    open.tickCount = 2;
    while (!done.load()) {
      size_t i = rng() % paths.size();
      auto start = Clock::now();
      FileLock lock(paths[i], FileLock::kExclusive);
      waitsMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      auto written = Clock::now();
      (void)WriteMinKFile(paths[i].c_str(), ids[i].c_str(), liveDay, {}, open, 0);
      ownWriteMaxMs = std::max(ownWriteMaxMs, std::chrono::duration<double, std::milli>(Clock::now() - written).count());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  // A thread that only sleeps: its worst oversleep is the system's own stall.
  double stallMaxMs = 0;
  std::thread control([&] {
    while (!done.load()) {
      auto before = Clock::now();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      stallMaxMs = std::max(stallMaxMs, std::chrono::duration<double, std::milli>(Clock::now() - before).count() - 0.2);
    }
  });

  TdxImportOptions options;
  options.tdxFolder = dir.Join("tdx");
  options.min1 = true;
  auto start = Clock::now();
  int processed = ImportTdxAll(options);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  io.join();
  control.join();

  std::sort(waitsMs.begin(), waitsMs.end());
  double maxWait = waitsMs.empty() ? 0 : waitsMs.back();
  double p99 = waitsMs.empty() ? 0 : waitsMs[waitsMs.size() * 99 / 100];
  double bars = static_cast<double>(barsPerFile) * instruments;
  std::printf("tdx import: %d instruments x %d trading days, %.0f bars in %.2f s: %.0f bars/s (%d keys processed)\n",
              instruments, dayCount, bars, seconds, bars / seconds, processed);
  // The writer's own write shows what the system's write-back costs anyway.
  std::printf("bar IO writer: %zu writes meanwhile, file-lock wait max %.2f ms, p99 %.3f ms; its own write max %.2f ms\n",
              waitsMs.size(), maxWait, p99, ownWriteMaxMs);
  std::printf("a thread that only sleeps overslept by at most %.2f ms\n", stallMaxMs);
  return processed == instruments ? 0 : 1;
}
