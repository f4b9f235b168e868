// Live pipeline figures: quotes fed to the adapter's OnRtnDepthMarketData
// as fast as one thread can (the CTP callback thread is one thread), every
// storage option on, for 200, 2,000 and 20,000 instruments. Prints the
// sustained rate, quotes dropped, the longest quoteStateLock hold, the
// latency from the callback to EventQuote at 35,000 quotes/s (p50, p99)
// and the time StopQuoteWorker takes to put everything on disk; beside the
// rate, the single-thread limit (ingest_limit.h) measured in the same run,
// and the ratio of the two.
//
// "live_bench overload [seconds] [instruments]" feeds as fast as one thread
// can without pause (a front far faster than the engine and its disk) and
// prints the resident memory every ten seconds, then stops and counts the
// ticks on disk against the accepted quotes.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/md_spi.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/live/state_lock.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/market_cache_sink.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "bench/ingest_limit.h"
#include "common/text.h"

namespace ostrevin {
namespace {

// The MarketCache rows go to one base database for the whole program, as
// they go to the engine's.
SnapshotSink& BenchSink() {
  static BaseInfoDb* db = new BaseInfoDb();
  static BaseDbSnapshotSink* sink = new BaseDbSnapshotSink(db);
  return *sink;
}

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Send times by sequence number (carried in CurrDelta), for the latency;
// when the callback returned and when the event arrived, for the slow ones.
std::vector<int64_t> g_sent, g_returned, g_delivered;
std::mutex g_latencyMu;  // the dispatcher may still deliver while main reads
std::vector<int64_t> g_latency;
std::atomic<uint64_t> g_events{0};
std::atomic<bool> g_measure{false};

int Host(int code, int, intptr_t, intptr_t b) {
  if (code != EventQuote || !b) return 0;
  g_events.fetch_add(1, std::memory_order_relaxed);
  if (g_measure.load(std::memory_order_relaxed)) {
    const QuoteSnapshot* q = reinterpret_cast<const QuoteSnapshot*>(b);
    size_t seq = static_cast<size_t>(q->CurrDelta);
    if (seq < g_sent.size() && g_sent[seq] != 0) {
      const int64_t now = NowNs();
      std::lock_guard<std::mutex> lock(g_latencyMu);
      g_latency.push_back(now - g_sent[seq]);
      g_delivered[seq] = now;
    }
  }
  return 0;
}

struct Feed {
  std::vector<CThostFtdcDepthMarketDataField> fields;
  std::vector<int> volume;
  uint64_t n = 0;

  explicit Feed(int instruments) : fields(instruments), volume(instruments, 0) {
    for (int i = 0; i < instruments; ++i) {
      CThostFtdcDepthMarketDataField& f = fields[i];
      std::memset(&f, 0, sizeof f);
      char id[16];
      std::snprintf(id, sizeof id, "b%d", 100000 + i);
      CopyField(f.InstrumentID, id);
      CopyField(f.ExchangeID, "SHFE");
      CopyField(f.TradingDay, "20250102");
      CopyField(f.ActionDay, "20250102");
      f.LastPrice = 1000 + i % 50;
      f.OpenPrice = f.HighestPrice = f.LowestPrice = f.LastPrice;
      f.BidPrice1 = f.LastPrice - 1;
      f.AskPrice1 = f.LastPrice + 1;
      f.OpenInterest = 5000;
    }
  }
  // The next quote: every instrument in turn, volume rising, the clock
  // moving on 100 ms per round.
  CThostFtdcDepthMarketDataField* Next(double seq) {
    size_t i = n % fields.size();
    uint64_t round = n / fields.size();
    ++n;
    CThostFtdcDepthMarketDataField& f = fields[i];
    f.Volume = ++volume[i];
    f.Turnover = f.Volume * f.LastPrice;
    f.LastPrice += (round % 3) - 1.0;
    int64_t ms = 9 * 3600 * 1000 + static_cast<int64_t>(round) * 100;
    int s = static_cast<int>(ms / 1000) % 86400;
    f.UpdateTime[0] = static_cast<char>('0' + s / 36000);
    f.UpdateTime[1] = static_cast<char>('0' + s / 3600 % 10);
    f.UpdateTime[2] = ':';
    f.UpdateTime[3] = static_cast<char>('0' + s / 600 % 6);
    f.UpdateTime[4] = static_cast<char>('0' + s / 60 % 10);
    f.UpdateTime[5] = ':';
    f.UpdateTime[6] = static_cast<char>('0' + s % 60 / 10);
    f.UpdateTime[7] = static_cast<char>('0' + s % 10);
    f.UpdateTime[8] = '\0';
    f.UpdateMillisec = static_cast<int>(ms % 1000);
    f.CurrDelta = seq;
    return &f;
  }
};

// CPU seconds the calling thread has used (the CTP callback thread's share
// when it is the thread that feeds the adapter).
double OwnCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The /proc folder of the thread named name (first match), or empty.
std::string ThreadProcFolder(const char* name) {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return {};
  std::string found;
  while (dirent* d = readdir(dir)) {
    if (d->d_name[0] == '.') continue;
    std::string base = std::string("/proc/self/task/") + d->d_name;
    char comm[64] = {};
    if (FILE* f = std::fopen((base + "/comm").c_str(), "r")) {
      if (!std::fgets(comm, sizeof comm, f)) comm[0] = '\0';
      std::fclose(f);
    }
    if (std::strncmp(comm, name, std::strlen(name)) != 0) continue;
    found = base;
    break;
  }
  closedir(dir);
  return found;
}

// CPU seconds used so far by the thread named name, from /proc: a figure
// that a busy machine disturbs less than wall-clock rates.
double ThreadCpuSeconds(const char* name) {
  const std::string base = ThreadProcFolder(name);
  double secs = 0;
  if (FILE* f = base.empty() ? nullptr : std::fopen((base + "/stat").c_str(), "r")) {
    char buf[1024] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // Fields after the ")" that closes the name: utime and stime are the
    // 12th and 13th.
    const char* p = std::strrchr(buf, ')');
    unsigned long long ut = 0, st = 0;
    if (p && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &ut, &st) == 2)
      secs = static_cast<double>(ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return secs;
}

// Times the thread named name was taken off its processor while it could
// run (preempted; with slept, the times it went to sleep), from /proc:
// beside a latency, it tells a busy machine from a slow engine.
long long ThreadPreemptions(const char* name, bool slept = false) {
  const std::string base = ThreadProcFolder(name);
  long long n = 0;
  if (FILE* f = base.empty() ? nullptr : std::fopen((base + "/status").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, slept ? "voluntary_ctxt_switches: %lld" : "nonvoluntary_ctxt_switches: %lld", &n) == 1) break;
    std::fclose(f);
  }
  return n;
}

// The machine's load over the last minute: latencies taken above the
// number of processors measure the scheduler more than the engine.
double LoadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

// The live pipeline of the running engine (one at a time).
LiveEngine* g_live = nullptr;
LiveEngine& Live() { return *g_live; }

// The front is never held back by the engine (a full queue refuses quotes);
// the benchmark holds itself back at half the queue's limit, so it measures
// the sustained rate rather than refusals.
void PaceAtQueue() {
  LiveEngine& e = Live();
  const size_t high = e.queueLimit.load() / 2;
  while (e.queue.Waiting() >= high) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

bool WaitProcessed(uint64_t target, int seconds) {
  auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Live().processedQuotes.load() < target) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The hold sites of one phase, the longest hold first: where the state
// lock is held, how long and how much of the longest on a processor.
void PrintHoldSites(const char* phase, const std::vector<StateHoldSite>& sites) {
  std::vector<StateHoldSite> sorted = sites;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.longestNs > b.longestNs; });
  std::printf("  state-lock holds, %s (longest first; cpu: the holder's CPU time within its longest hold; "
              "most cpu: the most CPU time of any hold):\n",
              phase);
  for (size_t i = 0; i < sorted.size() && i < 8; ++i) {
    const StateHoldSite& h = sorted[i];
    std::printf("    %-22s %-9s longest %8.1f us (cpu %8.1f us), most cpu %7.1f us, mean %6.2f us, %9llu holds, %5llu over 100 us\n",
                h.name, h.shared ? "shared" : "exclusive", h.longestNs / 1000.0, h.longestCpuNs / 1000.0, h.mostCpuNs / 1000.0,
                h.holds ? static_cast<double>(h.totalNs) / static_cast<double>(h.holds) / 1000.0 : 0.0,
                static_cast<unsigned long long>(h.holds), static_cast<unsigned long long>(h.over100us));
  }
}

// Where the slowest quotes of the paced phase spent their time: the
// callback itself, and the holds of the state lock (by site) that overlap
// the way from the callback to the event (the consumer's own among them).
void PrintSlowQuotes(const std::vector<StateHoldSite>& sites, const std::vector<StateTracedHold>& holds,
                     int64_t thresholdNs) {
  size_t slow = 0, slowCallback = 0, overlapped = 0;
  std::vector<uint64_t> bySite(sites.size(), 0);
  std::vector<int64_t> overlapNs(sites.size(), 0);
  for (size_t k = 1; k < g_sent.size(); ++k) {
    if (g_sent[k] == 0 || g_delivered[k] == 0 || g_delivered[k] - g_sent[k] < thresholdNs) continue;
    ++slow;
    if (g_returned[k] - g_sent[k] >= thresholdNs / 2) ++slowCallback;
    bool any = false;
    // Holds are in end order and short next to the whole phase: a linear
    // pass per slow quote is enough for a benchmark.
    for (const StateTracedHold& h : holds) {
      if (h.endNs <= g_sent[k] || h.startNs >= g_delivered[k]) continue;
      const int64_t from = std::max(h.startNs, g_sent[k]), to = std::min(h.endNs, g_delivered[k]);
      ++bySite[static_cast<size_t>(h.site)];
      overlapNs[static_cast<size_t>(h.site)] += to - from;
      any = true;
    }
    overlapped += any ? 1 : 0;
  }
  std::printf("  slow quotes (callback -> EventQuote >= %.1f us): %zu; callback itself >= half of it: %zu; "
              "overlapping a traced hold (>= %.0f us): %zu\n",
              thresholdNs / 1000.0, slow, slowCallback, StateLock::kTracedHoldNs / 1000.0, overlapped);
  for (size_t i = 0; i < sites.size(); ++i) {
    if (bySite[i] == 0) continue;
    std::printf("    overlapped by %-22s %-9s %6llu times, mean overlap %7.1f us\n", sites[i].name,
                sites[i].shared ? "shared" : "exclusive", static_cast<unsigned long long>(bySite[i]),
                overlapNs[i] / 1000.0 / static_cast<double>(bySite[i]));
  }
}

// With LIVE_BENCH_HOLDS set, the holds of at least LIVE_BENCH_HOLDS_US
// (100 unless set; the trace keeps holds from 20 us) go to that file
// (phase, site, kind, start and end on the steady clock in ns, CPU ns), to
// line up with a profiler's samples (perf record -k CLOCK_MONOTONIC).
void DumpLongHolds(const char* phase, const std::vector<StateHoldSite>& sites,
                   const std::vector<StateTracedHold>& holds) {
  const char* path = std::getenv("LIVE_BENCH_HOLDS");
  if (!path) return;
  const char* us = std::getenv("LIVE_BENCH_HOLDS_US");
  const int64_t fromNs = (us ? std::atoll(us) : 100) * 1000;
  FILE* f = std::fopen(path, "a");
  if (!f) return;
  for (const StateTracedHold& h : holds) {
    if (h.endNs - h.startNs < fromNs) continue;
    const StateHoldSite& s = sites[static_cast<size_t>(h.site)];
    std::fprintf(f, "%s %s %s %lld %lld %lld\n", phase, s.name, s.shared ? "shared" : "exclusive",
                 static_cast<long long>(h.startNs), static_cast<long long>(h.endNs), static_cast<long long>(h.cpuNs));
  }
  std::fclose(f);
}

struct Figures {
  int instruments = 0;
  double rate = 0, limit = 0, holdUs = 0, sharedUs = 0, holdCpuUs = 0, p99Us = 0;
  long long preempted = 0;  // the consumer's and the dispatcher's, in the paced phase
};

Figures Run(int instruments) {
  Figures fig;
  fig.instruments = instruments;
  // The limit first, on the same stream length, before any engine thread
  // exists.
  const uint64_t quotes = std::max<uint64_t>(2000000, static_cast<uint64_t>(instruments) * 20);
  fig.limit = ingest_limit::MeasureRate(static_cast<size_t>(instruments), quotes);
  testing::TempDir dir;
  ScopedEngineState state;  // a fresh engine for each run
  g_live = &state->live;
  state->events.SetCallback(&Host);
  state->dataRoot.Set(dir.Join("data"));
  Settings& s = state->settings;
  s.cacheAll = true;
  s.storeTicks = s.storeSec5 = s.storeMin1 = s.storeMin5 = s.storeDay = s.storeMarketCacheDb = true;
  if (!std::getenv("LIVE_BENCH_NO_EVENTS")) state->events.StartDispatcher();
  if (const char* only = std::getenv("LIVE_BENCH_ONLY")) {  // one kind of storage, to find costs
    std::string k = only;
    s.storeTicks = k == "ticks";
    s.storeSec5 = k == "sec5";
    s.storeMin1 = s.storeMin5 = k == "min";
    s.storeDay = k == "day";
  }
  Live().session.SetSubscribedCountForTest(instruments);  // as after subscribing them: MarketCache batches by it
  CustomMdSpi spi(Live());
  Feed feed(instruments);

  // The consumer alone: a backlog queued before it starts, then drained.
  const uint64_t backlog = std::max<uint64_t>(1000000, static_cast<uint64_t>(instruments) * 10);
  Live().acceptingQuotes = true;  // as if a consumer ran
  auto b0 = Clock::now();
  const double own0 = OwnCpuSeconds();
  for (uint64_t k = 0; k < backlog; ++k) spi.OnRtnDepthMarketData(feed.Next(0));
  const double aloneNs = (OwnCpuSeconds() - own0) * 1e9 / static_cast<double>(backlog);
  auto c0 = Clock::now();
  double producerRate = backlog / std::chrono::duration<double>(c0 - b0).count();
  Live().snapshotSink.store(&BenchSink());
  StartQuoteWorker(Live());
  WaitProcessed(backlog, 120);
  double consumerRate = backlog / std::chrono::duration<double>(Clock::now() - c0).count();
  Live().states.lock.MeasureHolds(true);
  Live().states.lock.ResetLongestHold();
  Live().states.lock.ResetLongestHold();

  // Sustained rate.
  const uint64_t base = Live().processedQuotes.load();
  const double cpu0 = ThreadCpuSeconds("ov-consumer");
  const double own1 = OwnCpuSeconds();
  auto t0 = Clock::now();
  for (uint64_t k = 0; k < quotes; ++k) {
    if (k % 4096 == 0) PaceAtQueue();
    spi.OnRtnDepthMarketData(feed.Next(0));
  }
  const double sustainedNs = (OwnCpuSeconds() - own1) * 1e9 / static_cast<double>(quotes);
  auto fed = Clock::now();
  WaitProcessed(base + quotes, 120);
  auto done = Clock::now();
  const double consumerNs = (ThreadCpuSeconds("ov-consumer") - cpu0) * 1e9 / static_cast<double>(quotes);
  double feedRate = quotes / std::chrono::duration<double>(fed - t0).count();
  double rate = quotes / std::chrono::duration<double>(done - t0).count();
  int64_t longestHold = Live().states.lock.LongestHoldNs();
  int64_t longestShared = Live().states.lock.LongestSharedHoldNs();
  const std::vector<StateHoldSite> sustainedSites = Live().states.lock.HoldSites();
  DumpLongHolds("sustained", sustainedSites, Live().states.lock.TracedHolds());

  // Latency at 35,000 quotes per second for one second.
  const int paced = 35000;
  g_sent.assign(paced + 1, 0);
  g_returned.assign(paced + 1, 0);
  g_delivered.assign(paced + 1, 0);
  {
    std::lock_guard<std::mutex> lock(g_latencyMu);
    g_latency.clear();
    g_latency.reserve(paced);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the dispatcher catch up
  // And the tick writer: the sustained phase leaves up to the whole tick
  // bound buffered, and a consumer that waits at the bound measures the
  // disk's backlog, not the latency at 35,000/s. At most 20 s.
  const auto drainStart = Clock::now();
  const uint64_t halfBound = Live().tickBufferLimit.load() / 2;
  const uint64_t bufferedBefore = Live().bufferedTickBytes.load();
  while (Live().bufferedTickBytes.load() > halfBound && Clock::now() - drainStart < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double drainMs = std::chrono::duration<double, std::milli>(Clock::now() - drainStart).count();
  Live().states.lock.ResetLongestHold();  // the paced phase's holds on their own
  const long long consumerPreempted0 = ThreadPreemptions("ov-consumer");
  const long long dispatcherPreempted0 = ThreadPreemptions("host-events");
  const long long consumerSlept0 = ThreadPreemptions("ov-consumer", true);
  const long long dispatcherSlept0 = ThreadPreemptions("host-events", true);
  g_measure = true;
  auto start = Clock::now();
  for (int k = 1; k <= paced; ++k) {
    auto due = start + std::chrono::nanoseconds(static_cast<int64_t>(k) * 1000000000 / paced);
    while (Clock::now() < due) {
    }
    g_sent[k] = NowNs();
    spi.OnRtnDepthMarketData(feed.Next(k));
    g_returned[k] = NowNs();
  }
  WaitProcessed(base + quotes + paced, 60);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  g_measure = false;
  const long long consumerPreempted = ThreadPreemptions("ov-consumer") - consumerPreempted0;
  const long long dispatcherPreempted = ThreadPreemptions("host-events") - dispatcherPreempted0;
  const long long consumerSlept = ThreadPreemptions("ov-consumer", true) - consumerSlept0;
  const long long dispatcherSlept = ThreadPreemptions("host-events", true) - dispatcherSlept0;
  std::vector<int64_t> lat;
  {
    std::lock_guard<std::mutex> lock(g_latencyMu);
    lat = g_latency;
  }
  std::sort(lat.begin(), lat.end());
  auto pct = [&](double p) { return lat.empty() ? 0.0 : lat[static_cast<size_t>(p * (lat.size() - 1))] / 1000.0; };
  longestHold = std::max(longestHold, Live().states.lock.LongestHoldNs());
  longestShared = std::max(longestShared, Live().states.lock.LongestSharedHoldNs());
  const std::vector<StateHoldSite> pacedSites = Live().states.lock.HoldSites();
  const std::vector<StateTracedHold> pacedHolds = Live().states.lock.TracedHolds();
  Live().states.lock.MeasureHolds(false);
  DumpLongHolds("paced", pacedSites, pacedHolds);

  auto s0 = Clock::now();
  StopQuoteWorker(Live());
  double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
  state->events.StopDispatcher();
  std::printf(
      "instruments %6d: producer alone %9.0f quotes/s; consumer alone %9.0f quotes/s; %9.0f quotes/s sustained (fed %9.0f/s, consumer CPU %.0f ns/quote), dropped %llu, refused %llu, peak ticks buffered %.1f MiB (waited %.0f ms at the bound), "
      "events dropped %llu, "
      "longest state-lock hold %.1f us (shared %.1f us), EventQuote latency at %d/s p50 %.1f us p99 %.1f us (%zu seen), "
      "stop %.0f ms\n",
      instruments, producerRate, consumerRate, rate, feedRate, consumerNs, static_cast<unsigned long long>(Live().droppedQuotes.load()),
      static_cast<unsigned long long>(Live().refusedQuotes.load()), Live().peakTickBytes.load() / 1048576.0,
      Live().tickRoomWaitNs.load() / 1e6,
      static_cast<unsigned long long>(Live().eventsDropped.load()), longestHold / 1000.0, longestShared / 1000.0, paced, pct(0.5),
      pct(0.99), lat.size(), stopMs);
  std::printf("instruments %6d: callback thread CPU per quote (feed included): alone %.0f ns, sustained %.0f ns\n",
              instruments, aloneNs, sustainedNs);
  std::printf("instruments %6d: limit %9.0f quotes/s, engine / limit %.2f\n", instruments, fig.limit, rate / fig.limit);
  std::printf("  paced phase: after %.0f ms for the buffered ticks (%.1f MiB) to fall to half the bound; consumer preempted "
              "%lld times, event dispatcher %lld times; slept %lld and %lld times; load average %.1f on %ld processors\n",
              drainMs, bufferedBefore / 1048576.0, consumerPreempted, dispatcherPreempted, consumerSlept, dispatcherSlept,
              LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
  PrintHoldSites("sustained", sustainedSites);
  PrintHoldSites("paced", pacedSites);
  if (!lat.empty()) PrintSlowQuotes(pacedSites, pacedHolds, std::max<int64_t>(lat[(lat.size() - 1) * 99 / 100], 1));
  std::fflush(stdout);
  state->events.SetCallback(nullptr);
  fig.rate = rate;
  fig.holdUs = longestHold / 1000.0;
  for (const std::vector<StateHoldSite>* sites : {&sustainedSites, &pacedSites})
    for (const StateHoldSite& h : *sites) fig.holdCpuUs = std::max(fig.holdCpuUs, h.mostCpuNs / 1000.0);
  fig.preempted = consumerPreempted + dispatcherPreempted;
  fig.sharedUs = longestShared / 1000.0;
  fig.p99Us = pct(0.99);
  return fig;
}

size_t ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) >> 20;
}

// A front faster than everything behind it, for seconds seconds.
int Overload(int seconds, int instruments) {
  testing::TempDir dir;
  ScopedEngineState state;  // a fresh engine for each run
  g_live = &state->live;
  state->events.SetCallback(&Host);
  state->dataRoot.Set(dir.Join("data"));
  Settings& s = state->settings;
  s.cacheAll = true;
  s.storeTicks = s.storeSec5 = s.storeMin1 = s.storeMin5 = s.storeDay = s.storeMarketCacheDb = true;
  state->events.StartDispatcher();
  Live().session.SetSubscribedCountForTest(instruments);
  CustomMdSpi spi(Live());
  Feed feed(instruments);
  Live().snapshotSink.store(&BenchSink());
  StartQuoteWorker(Live());
  std::printf("overload, %d instruments, unpaced for %d s: resident memory", instruments, seconds);
  std::fflush(stdout);
  const auto start = Clock::now();
  size_t peakMiB = 0, after10 = 0, last = 0;
  uint64_t fed = 0;
  for (int tenth = 1; tenth <= seconds * 10; ++tenth) {
    const auto until = start + std::chrono::milliseconds(100 * tenth);
    while (Clock::now() < until) {
      for (int k = 0; k < 1024; ++k) spi.OnRtnDepthMarketData(feed.Next(0));
      fed += 1024;
    }
    last = ResidentMiB();
    peakMiB = std::max(peakMiB, last);
    if (tenth == 100) after10 = last;
    if (tenth % 100 == 0) {
      std::printf(" %ds %zu MiB;", tenth / 10, last);
      std::fflush(stdout);
    }
  }
  StopQuoteWorker(Live());
  state->events.StopDispatcher();
  LiveEngine& e = Live();
  const uint64_t accepted = e.processedQuotes.load();
  uint64_t onDisk = 0;
  for (int i = 0; i < instruments; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "b%d", 100000 + i);
    int32_t count = 0;
    TickRecord* out = nullptr;
    (void)ReadTickFile(DataDirectory(), MakeStateKey("SHFE", id).c_str(), "20250102", &count, &out);
    if (out) onDisk += static_cast<uint64_t>(count);
    delete[] out;
  }
  // Every fed quote raises its instrument's volume: each accepted quote but
  // an instrument's first is a tick.
  const uint64_t expected = accepted - static_cast<uint64_t>(instruments);
  std::printf(
      "\n  fed %llu, accepted %llu, refused %llu, events dropped %llu, peak ticks buffered %.1f MiB; "
      "peak resident %zu MiB, at 10 s %zu MiB, at the end %zu MiB (target: flat after 10 s, under 1024); "
      "ticks on disk %llu of %llu accepted (%s)\n",
      static_cast<unsigned long long>(fed), static_cast<unsigned long long>(accepted),
      static_cast<unsigned long long>(e.refusedQuotes.load()), static_cast<unsigned long long>(e.eventsDropped.load()),
      e.peakTickBytes.load() / 1048576.0, peakMiB, after10, last, static_cast<unsigned long long>(onDisk),
      static_cast<unsigned long long>(expected), onDisk == expected ? "all" : "MISSING");
  // The quote queue's share: at most the limit's chunks, whatever the run's length.
  std::printf("  quote queue: peak %zu chunks of %zu quotes (%zu MiB), the limit's %zu\n", e.queue.PeakMappedChunks(),
              QuoteChunk::kQuotes, e.queue.PeakMappedChunks() * (QuoteChunk::kBytes >> 20),
              e.queueLimit.load() / QuoteChunk::kQuotes + 2);
  state->events.SetCallback(nullptr);
  return onDisk == expected ? 0 : 1;
}

}  // namespace
}  // namespace ostrevin

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "overload") == 0)
    return ostrevin::Overload(argc > 2 ? std::atoi(argv[2]) : 60, argc > 3 ? std::atoi(argv[3]) : 2000);
  std::vector<int> sizes = {200, 2000, 20000};
  if (argc > 1) sizes = {std::atoi(argv[1])};
  std::vector<ostrevin::Figures> figs;
  for (int n : sizes) figs.push_back(ostrevin::Run(n));
  std::printf("\n%-44s", "what");
  for (const ostrevin::Figures& f : figs) std::printf(" %10d", f.instruments);
  std::printf("   target\n%-44s", "ingest / limit, all stores on");
  for (const ostrevin::Figures& f : figs) std::printf(" %10.2f", f.rate / f.limit);
  std::printf("   >= 0.5 each\n%-44s", "engine quotes/s");
  for (const ostrevin::Figures& f : figs) std::printf(" %10.0f", f.rate);
  std::printf("   >= 3 M at 2,000\n%-44s", "limit quotes/s");
  for (const ostrevin::Figures& f : figs) std::printf(" %10.0f", f.limit);
  std::printf("\n%-44s", "longest quoteStateLock hold, us");
  for (const ostrevin::Figures& f : figs) std::printf(" %10.1f", f.holdUs);
  std::printf("   < 100 at 20,000\n%-44s", "longest shared hold (storage scans), us");
  for (const ostrevin::Figures& f : figs) std::printf(" %10.1f", f.sharedUs);
  std::printf("\n%-44s", "most CPU time of one hold (any site), us");
  for (const ostrevin::Figures& f : figs) std::printf(" %10.1f", f.holdCpuUs);
  std::printf("\n%-44s", "callback -> EventQuote p99 at 35,000/s, us");
  for (const ostrevin::Figures& f : figs) std::printf(" %10.1f", f.p99Us);
  std::printf("   < 50 each\n%-44s", "  consumer + dispatcher preempted meanwhile");
  for (const ostrevin::Figures& f : figs) std::printf(" %10lld", f.preempted);
  std::printf("\n");
  return 0;
}
