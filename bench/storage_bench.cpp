// Data-file figures, each beside plain read/write calls on the same bytes
// in the same run:
//  - flushing 100 ticks for each of 1,000 instruments (WriteTickFile);
//  - ReadTickFile of 100,000 ticks;
//  - a 240-bar query on a full 256-day .min1 file (GetMinNKlineData).
//
//   storage_bench [rounds] [parts]   (rounds default 5, the best is reported;
//                                     parts: digits 1-3, default all)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/engine/live/engine_state.h"

using namespace ostrevin;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

template <typename F>
double Best(int rounds, F f) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) best = std::min(best, f());
  return best;
}

template <typename F>
double Timed(F f) {
  auto a = Clock::now();
  f();
  return Seconds(a, Clock::now());
}

// Seconds of two calls timed in turn, so that a burst of load on the
// machine falls on both instead of on one of them: the best and the median
// of each.
struct Timing {
  double best = 0, median = 0;
};
template <typename F, typename G>
void InTurn(int rounds, F ours, G plain, Timing* oursTime, Timing* plainTime) {
  std::vector<double> o, p;
  for (int i = 0; i < rounds; ++i) {
    o.push_back(Timed(ours));
    p.push_back(Timed(plain));
  }
  std::sort(o.begin(), o.end());
  std::sort(p.begin(), p.end());
  *oursTime = Timing{o.front(), o[o.size() / 2]};
  *plainTime = Timing{p.front(), p[p.size() / 2]};
}

void Report(const char* what, double records, double ours, double plain) {
  std::printf("%-44s %12.0f records/s   plain %12.0f records/s   ratio %.2f\n", what, records / ours,
              records / plain, plain / ours);
}

// Best rates and ratio, and the ratio of the medians (steadier on a loaded
// machine).
void Report(const char* what, double records, const Timing& ours, const Timing& plain) {
  std::printf("%-44s %12.0f records/s   plain %12.0f records/s   ratio %.2f   median ratio %.2f\n", what,
              records / ours.best, records / plain.best, plain.best / ours.best, plain.median / ours.median);
}

std::vector<TickRecord> Ticks(int n, int64_t from) {
  std::vector<TickRecord> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[i].timestamp = from + i;
    v[i].lastPrice = 3500 + i % 7;
    v[i].volume = i;
  }
  return v;
}

// The whole file into a new array, as a reader handing out its result must.
void PlainRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  off_t size = ::lseek(fd, 0, SEEK_END);
  char* buf = new char[static_cast<size_t>(size)];
  if (::pread(fd, buf, static_cast<size_t>(size), 0) != size) std::abort();
  ::close(fd);
  delete[] buf;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string parts = argc > 2 ? argv[2] : "123";
  auto runs = [&](char part) { return parts.find(part) != std::string::npos; };
  testing::TempDir dir;
  ScopedEngineState state;  // the data directory's owner
  state->dataRoot.Set(dir.path() + "/data");

  // 1. Tick flush: 1,000 instruments, 100 ticks each, appended to files that
  // already hold a batch (the steady state of the flush thread).
  if (runs('1')) {
    constexpr int kInstruments = 1000, kTicks = 100;
    std::vector<std::string> paths;
    std::vector<int32_t> counts(kInstruments, 0);
    for (int i = 0; i < kInstruments; ++i) {
      std::string key = "30#in" + std::to_string(i);
      paths.push_back(BuildDataFilePath(DataDirectory(), "tick", key.c_str(), "20260105", true).path);
    }
    int64_t t = 1;
    double ours = Best(rounds, [&] {
      std::vector<TickRecord> batch = Ticks(kTicks, t);
      t += kTicks;
      auto a = Clock::now();
      for (int i = 0; i < kInstruments; ++i) (void)WriteTickFile(paths[i].c_str(), batch, &counts[i], "in", "20260105");
      return Seconds(a, Clock::now());
    });
    std::vector<std::string> plainPaths;
    for (int i = 0; i < kInstruments; ++i) plainPaths.push_back(paths[i] + ".plain");
    std::vector<int64_t> ends(kInstruments, 186);
    double plain = Best(rounds, [&] {
      std::vector<TickRecord> batch = Ticks(kTicks, t);
      char header[186] = {};
      auto a = Clock::now();
      for (int i = 0; i < kInstruments; ++i) {
        int fd = ::open(plainPaths[i].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (::pwrite(fd, batch.data(), sizeof(TickRecord) * kTicks, ends[i]) < 0) std::abort();
        if (::pwrite(fd, header, sizeof header, 0) < 0) std::abort();
        ::close(fd);
        ends[i] += static_cast<int64_t>(sizeof(TickRecord)) * kTicks;
      }
      return Seconds(a, Clock::now());
    });
    Report("WriteTickFile 1,000 x 100 ticks", double(kInstruments) * kTicks, ours, plain);
  }

  // 2. Reading 100,000 ticks.
  if (runs('2')) {
    constexpr int kTicks = 100000;
    std::string path = BuildDataFilePath(DataDirectory(), "tick", "30#rb2605", "20260105", true).path;
    int32_t count = 0;
    (void)WriteTickFile(path.c_str(), Ticks(kTicks, 1), &count, "rb2605", "20260105");
    Timing ours, plain;
    InTurn(
        rounds,
        [&] {
          TickRecord* out = nullptr;
          int32_t n = 0;
          if (!ReadTickFile(DataDirectory(), "30#rb2605", "20260105", &n, &out).ok() || n != kTicks) std::abort();
          delete[] out;
        },
        [&] { PlainRead(path); }, &ours, &plain);
    Report("ReadTickFile 100,000 ticks", kTicks, ours, plain);
  }

  // 3. The latest 240 bars of a full 256-day 1-minute file.
  if (runs('3')) {
    std::string path = BuildDataFilePath(DataDirectory(), "min1k", "30#rb2605", "", true).path;
    std::vector<KlineBar> day(720);
    for (int d = 0; d < 256; ++d) {
      for (int i = 0; i < 720; ++i) day[i].timestamp = int64_t{1700000000} + d * 86400 + i * 60;
      char td[9];
      std::snprintf(td, sizeof td, "2%03d%04d", d / 100, 1000 + d);
      (void)RewriteMinKDay(path.c_str(), "rb2605", td, day, 0);
    }
    Timing ours, plain;
    InTurn(
        rounds,
        [&] {
          KlineBar* out = nullptr;
          int32_t found = 0;
          if (!GetMinNKlineData(DataDirectory(), 0, "30#rb2605", "", 240, 0, &out, &found).ok() || found != 240) std::abort();
          delete[] out;
        },
        [&] { PlainRead(path); }, &ours, &plain);
    // Records: the bars the query had to read (every stored day).
    Report("GetMinNKlineData 240 of 256 x 720 bars", 256.0 * 720, ours, plain);
  }
  return 0;
}
