// UI library dispatch figures: quotes posted to the dispatch thread, which
// walks a table of 50 entries (one matching) and calls the match. Prints
// the sustained rate (posts/s delivered, one poster retrying on a full
// queue) and the latency from post to callback at 35,000 posts/s (p50,
// p99, max). Targets: 200,000 posts/s or more, p99 under 1 ms.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Plotwick/components/dispatch_table.h"
#include "Plotwick/components/dispatch_thread.h"
#include "plotwick/plotwick.h"

namespace plotwick {
namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The callbacks capture this, so a Bench must stay at one address and outlive the dispatch thread.
// Both benchmarks declare it before the DispatchThread, so it is destroyed after it.
struct Bench {
  DispatchTable table;
  std::vector<std::shared_ptr<Binding>> bindings;
  std::atomic<int64_t> delivered{0};
  std::vector<int64_t> sent, latency;  // by sequence number (carried in Volume)

  Bench() {
    for (int i = 0; i < 50; ++i) {
      // No PlotwickObject lives at 0x1000 to 0x1031; the values are merely distinct and non-null,
      // so they must not be dereferenced.
      bindings.push_back(Binding::Make(reinterpret_cast<PlotwickObject*>(static_cast<intptr_t>(0x1000 + i))));
      // Entry 37 alone gets the posted instrument; entry 5, for example, gets
      // "@IH2515@IC2501-C-5", which does not contain IF2501.
      const std::string key = i == 37 ? "@IF2501" : "@IH25" + std::to_string(10 + i) + "@IC2501-C-" + std::to_string(i);
      table.Register(bindings.back(), key, [this](const QuoteSnapshot* q) {
        const int64_t now = NowNs();
        const size_t seq = static_cast<size_t>(q->Volume);
        // Throughput leaves both vectors empty, so this check also keeps it from touching sent.
        if (seq < latency.size()) latency[seq] = now - sent[seq];
        // Counted last with release order: a poster that reads the full count with acquire also
        // sees the latency values written before it.
        delivered.fetch_add(1, std::memory_order_release);
      });
    }
  }
};

void Throughput() {
  Bench b;
  DispatchThread thread(b.table);
  const int id = thread.Start();
  QuoteSnapshot q{};
  std::strcpy(q.InstrumentID, "IF2501");
  constexpr int kPosts = 2000000;
  int64_t refused = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kPosts; ++i) {
    // Retrying until accepted makes the delivered count reach kPosts; a dropped post would leave
    // the wait below spinning forever.
    while (!thread.Post(id, DispatchQuoteMessage, "IF2501", &q, sizeof q)) {
      ++refused;
      std::this_thread::yield();
    }
  }
  while (b.delivered.load(std::memory_order_acquire) < kPosts) std::this_thread::yield();
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  thread.Stop();
  std::printf("throughput: %d posts to 50 entries (1 matching) in %.3f s = %.0f posts/s delivered "
              "(%lld refusals of a full queue, retried)\n",
              kPosts, secs, kPosts / secs, static_cast<long long>(refused));
}

void Latency() {
  Bench b;
  constexpr int kPosts = 350000;  // 10 s at 35,000/s
  // Sized before the thread starts because callbacks index these vectors. A slot still at -1 marks
  // a refused post.
  b.sent.assign(kPosts, 0);
  b.latency.assign(kPosts, -1);
  DispatchThread thread(b.table);
  const int id = thread.Start();
  QuoteSnapshot q{};
  std::strcpy(q.InstrumentID, "IF2501");
  const int64_t periodNs = 1000000000LL / 35000;
  const int64_t t0 = NowNs();
  int refused = 0;
  for (int i = 0; i < kPosts; ++i) {
    // Due times count from t0 in steps of 28,571 ns, so one late post does not shift the rest;
    // overdue posts go out back to back.
    const int64_t due = t0 + i * periodNs;
    while (NowNs() < due) {
    }
    q.Volume = i;
    // Stamped before Post, since the callback may run before Post returns.
    b.sent[static_cast<size_t>(i)] = NowNs();
    if (!thread.Post(id, DispatchQuoteMessage, "IF2501", &q, sizeof q)) ++refused;
  }
  while (b.delivered.load(std::memory_order_acquire) < kPosts - refused) std::this_thread::yield();
  thread.Stop();
  std::vector<int64_t> lat;
  for (int64_t l : b.latency)
    if (l >= 0) lat.push_back(l);
  std::sort(lat.begin(), lat.end());
  // Truncates to an index in the sorted values: with 350,000 of them, p99 reads index 346,499.
  auto pct = [&](double p) { return lat[static_cast<size_t>(p * (lat.size() - 1))] / 1000.0; };
  std::printf("latency at 35,000 posts/s: %zu delivered, %d refused; p50 %.1f us, p99 %.1f us, max %.1f us\n",
              lat.size(), refused, pct(0.5), pct(0.99), lat.back() / 1000.0);
}

}  // namespace
}  // namespace plotwick

int main() {
  plotwick::Throughput();
  plotwick::Latency();
  return 0;
}
