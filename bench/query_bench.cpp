// BuildQueryJson throughput: 100,000 bars, 10,000 snapshots and 100,000 ticks, in both the
// GBK and the UTF-8 form, in MB of JSON written per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OstrevinService/service/query/query.h"
#include "common/codepage.h"
#include "ostrevin/records.h"

namespace {

// Returns n records packed back to back as raw bytes, the form Measure hands to BuildQueryJson.
// Values depend only on the index, so each run formats the same data.
std::vector<char> MakeBars(size_t n) {
  std::vector<char> bytes(n * sizeof(KlineBar));
  for (size_t i = 0; i < n; ++i) {
    KlineBar b{};
    b.timestamp = 1735779600 + static_cast<int64_t>(i) * 60;
    // Open cycles through 97 prices from 3456.0 to 3504.0, and the fixed offsets below keep low <
    // open < close < high.
    b.open = 3456.0 + static_cast<double>(i % 97) * 0.5;
    b.high = b.open + 3.5;
    b.low = b.open - 2.25;
    b.close = b.open + 1.0;
    b.volume = 1000 + static_cast<int64_t>(i % 5000);
    b.turnover = static_cast<double>(b.volume) * b.close * 10.0;
    // Runs from -20 to 20, so negative numbers and zero get formatted too.
    b.openInterestDelta = static_cast<int32_t>(i % 41) - 20;
    b.tickCount = 120;
    std::memcpy(bytes.data() + i * sizeof(b), &b, sizeof(b));
  }
  return bytes;
}

std::vector<char> MakeSnapshots(size_t n) {
  std::vector<char> bytes(n * sizeof(QuoteSnapshot));
  for (size_t i = 0; i < n; ++i) {
    QuoteSnapshot q{};
    // Twelve codes in rotation, rb2500 to rb2511. This must come before the copy into
    // ExchangeInstID.
    std::snprintf(q.InstrumentID, sizeof(q.InstrumentID), "rb%04zu", 2500 + i % 12);
    std::strcpy(q.ExchangeInstID, q.InstrumentID);
    std::strcpy(q.ExchangeID, "SHFE");
    std::strcpy(q.TradingDay, "20250102");
    std::strcpy(q.ActionDay, "20250101");
    std::strcpy(q.UpdateTime, "21:30:15");
    q.UpdateMillisec = 500;
    q.LastPrice = 3456.0 + static_cast<double>(i % 50);
    q.AveragePrice = 34561.234;
    q.Volume = static_cast<int32_t>(i * 3);
    q.Turnover = 1.2345678e10;
    q.OpenInterest = 1234567;
    // With a last price of 3456, bids run 3455 down to 3451 and asks 3457 up to 3461. Volumes grow
    // with depth from 0 at the first level.
    for (int l = 0; l < 5; ++l) {
      q.Levels[l].BidPrice = q.LastPrice - l - 1;
      q.Levels[l].BidVolume = 10 * l;
      q.Levels[l].AskPrice = q.LastPrice + l + 1;
      q.Levels[l].AskVolume = 11 * l;
    }
    std::memcpy(bytes.data() + i * sizeof(q), &q, sizeof(q));
  }
  return bytes;
}

std::vector<char> MakeTicks(size_t n) {
  std::vector<char> bytes(n * sizeof(TickRecord));
  for (size_t i = 0; i < n; ++i) {
    TickRecord t{};
    // Two ticks share each second: ticks 0 and 1 have the same timestamp with 0 and 500 ms, and
    // tick 2 starts the next second.
    t.timestamp = 1735779600 + static_cast<int64_t>(i / 2);
    t.millisec = static_cast<uint16_t>(i % 2 * 500);
    // Steps of 0.2 mostly have no exact binary form, unlike the halves and quarters in the bar
    // prices, so this exercises number formatting differently.
    t.lastPrice = 3456.0 + static_cast<double>(i % 61) * 0.2;
    t.openPrice = 3440.0;
    t.highestPrice = 3520.5;
    t.lowestPrice = 3401.0;
    t.preClosePrice = 3438.0;
    t.averagePrice = 34561.234;
    t.volumeDelta = static_cast<int32_t>(i % 37);
    t.openInterest = 1234567 + static_cast<int64_t>(i % 100);
    t.volume = 100000 + static_cast<int64_t>(i);
    t.turnover = 1.2345678e10 + static_cast<double>(i) * 34560.0;
    t.bidPrice1 = t.lastPrice - 1.0;
    t.bidVolume1 = static_cast<int32_t>(i % 90);
    t.askPrice1 = t.lastPrice + 1.0;
    t.askVolume1 = static_cast<int32_t>(i % 80);
    std::memcpy(bytes.data() + i * sizeof(t), &t, sizeof(t));
  }
  return bytes;
}

// The count is passed apart from the byte size, so it must equal the n the records were built
// with.
void Measure(const char* what, int32_t type, const std::vector<char>& records, int32_t count,
             bool utf8) {
  using Clock = std::chrono::steady_clock;
  size_t bytes = 0;
  int rounds = 0;
  auto start = Clock::now();
  double seconds = 0;
  // One buffer for every call, as the server reuses its answer's storage:
  // fresh pages for each call would make this a test of the page allocator.
  std::string json;
  // The fastest call as well: on a shared machine it varies far less.
  double best = 1e9;
  // Runs for at least one second and at least three calls: calls of 0.4 s stop after three, at 1.2
  // s, while calls of 2 s still run three times.
  do {
    const auto callStart = Clock::now();
    ostrevin::BuildQueryJson(&json, type, records.data(), records.size(), count, utf8);
    const auto now = Clock::now();
    best = std::min(best, std::chrono::duration<double>(now - callStart).count());
    // Adds the whole string after each call, which relies on BuildQueryJson replacing the contents
    // of json, not appending to them.
    bytes += json.size();
    ++rounds;
    seconds = std::chrono::duration<double>(now - start).count();
  } while (seconds < 1.0 || rounds < 3);
  // The first rate averages over all rounds, including the loop's small bookkeeping; the best rate
  // divides one answer's size by the fastest call. MB here means 1,000,000 bytes.
  std::printf("%-28s %s  %8.1f MB/s  %7.2f ms per call  best %8.1f MB/s  (%zu bytes)\n", what,
              utf8 ? "utf8" : "gbk ", static_cast<double>(bytes) / seconds / 1e6,
              seconds * 1e3 / rounds, static_cast<double>(json.size()) / best / 1e6,
              json.size());
}

}  // namespace

int main() {
  const std::vector<char> bars = MakeBars(100000);
  const std::vector<char> snapshots = MakeSnapshots(10000);
  const std::vector<char> ticks = MakeTicks(100000);
  // The records are built once and shared by both encodings, so the GBK and UTF-8 figures compare
  // the same input.
  for (bool utf8 : {false, true}) {
    Measure("BuildQueryJson 100000 bars", kQueryMin1Kline, bars, 100000, utf8);
    Measure("BuildQueryJson 10000 snaps", kQueryApiMarketCache, snapshots, 10000, utf8);
    Measure("BuildQueryJson 100000 ticks", kQueryTicks, ticks, 100000, utf8);
  }
  std::printf("target: at least 300 MB/s for bars\n");
  return 0;
}
