// The subscribed-quotes list under a full market: 2,000 subscribed codes,
// quotes arriving at 35,000 a second on one delivering thread (as the
// engine's dispatch thread delivers them), list 103 of the real component
// library scrolled by the GUI thread meanwhile, offscreen. Only Velquist's
// side and the list are measured (no engine). Prints the delivering
// thread's CPU time per quote, the GUI thread's share of one core, the
// cache queries made for rows scrolled into view (at most one a second) and
// the time from a visible row's quote arriving to the list's next paint
// (p50/p99 over sampled quotes).
//
// Usage: velquist_pages_quote_rows_bench [seconds, default 30]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "plotwick/object_list.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/engine_link/plotwick_loader.h"
#include "Velquist/engine_link/plotwick_variable.h"
#include "Velquist/engine_link/quote_rows.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

QuoteSnapshot Quote(int i, double last) {
  QuoteSnapshot q;
  std::memset(&q, 0, sizeof q);
  const std::string code = "cu" + std::to_string(10000 + i);
  ostrevin::CopyField(q.InstrumentID, code.c_str());
  ostrevin::CopyField(q.UpdateTime, "09:30:01");
  q.UpdateMillisec = 500;
  q.LastPrice = last;
  q.PreSettlementPrice = 71000;
  q.Levels[0].BidPrice = last - 10;
  q.Levels[0].AskPrice = last + 10;
  q.HighestPrice = 71500;
  q.LowestPrice = 70800;
  q.OpenInterest = 183220;
  q.Volume = 52310;
  return q;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  constexpr int kCodes = 2000;
  constexpr int kRate = 35000;
  QApplication app(argc, argv);
  QTemporaryDir dir;

  velquist::FeedbackSink sink;
  velquist::PlotwickLoader loader(VELQUIST_REAL_PLOTWICK, sink);
  if (!loader.IsLoaded() || !loader.Create_Plotwick(0, dir.path())) {
    std::fprintf(stderr, "no component library\n");
    return 1;
  }
  QWidget host;
  host.resize(724, 241);
  host.show();

  std::atomic<int> cacheQueries{0};
  velquist::QuoteRows rows(
      [&](const std::string&) {
        ++cacheQueries;
        return std::vector<QuoteSnapshot>();
      },
      [](const std::string&) { return true; });
  velquist::ObjectListVariable list(kKindObjectList);
  list.Create(loader);
  ListCreateArgs a;
  a.parent = &host;
  a.id = 103;
  a.callback = [&rows](int, int event, int reason, intptr_t b) {
    if (event == kListEventVisibleRows) rows.OnVisibleKeys(reason, reinterpret_cast<const char*>(b));
  };
  a.titles = "code|time|last|pct|chg|bid|bv|ask|av|high|low|oi|vol";
  a.widths = "50|78|50|45|40|50|42|50|42|48|48|58|58|60|-1";
  a.headerHeight = 24;
  a.rowHeight = 24;
  a.rowNumbers = 1;
  a.lightTheme = 1;
  list->Create(a);
  list->SetBounds(RectRecord{0, 0, 724, 241});
  rows.SetList(list.get());

  // Every code's first quote gives it its row.
  for (int i = 0; i < kCodes; ++i) {
    QuoteSnapshot q = Quote(i, 71230);
    rows.OnQuote(q.InstrumentID, &q);
  }

  // Arrival times of sampled quotes of rows on screen, and their latency to
  // the next paint of the list's canvas.
  std::mutex latencyMutex;
  std::vector<std::chrono::steady_clock::time_point> waiting;
  std::vector<double> latenciesMs;
  struct PaintWatch : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) onPaint();
      return false;
    }
  } watch;
  watch.onPaint = [&] {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> l(latencyMutex);
    for (const auto& t : waiting) latenciesMs.push_back(std::chrono::duration<double, std::milli>(now - t).count());
    waiting.clear();
  };
  for (QWidget* c : host.findChildren<QWidget*>()) c->installEventFilter(&watch);

  std::atomic<bool> stop{false};
  std::atomic<long long> delivered{0};
  double feederCpu = 0;
  std::thread feeder([&] {
    const double cpu0 = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    long long n = 0;
    while (!stop.load()) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const long long due = static_cast<long long>(elapsed * kRate);
      for (; n < due; ++n) {
        QuoteSnapshot q = Quote(static_cast<int>(n % kCodes), 71000 + static_cast<double>(n % 500));
        const bool sample = rows.IsVisible(q.InstrumentID);
        const auto arrived = std::chrono::steady_clock::now();
        rows.OnQuote(q.InstrumentID, &q);
        if (sample) {
          std::lock_guard<std::mutex> l(latencyMutex);
          waiting.push_back(arrived);
        }
      }
      delivered.store(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    feederCpu = ThreadCpuSeconds() - cpu0;
  });

  const double gui0 = ThreadCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  // A user scrolling: a line every 50 ms, up through the list and back down.
  int step = 0;
  QTimer scroll;
  QObject::connect(&scroll, &QTimer::timeout, [&] {
    list->ScrollLine((step / 400) % 2 ? 0 : 1);
    ++step;
  });
  scroll.start(50);
  QTimer::singleShot(seconds * 1000, &app, [&] { app.quit(); });
  app.exec();
  const double guiCpu = ThreadCpuSeconds() - gui0;
  const double wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
  stop = true;
  feeder.join();

  const long long n = delivered.load();
  std::printf("velquist quote rows: %d codes, %d quotes/s for %.1f s, list 103 scrolled\n", kCodes, kRate,
              wallSeconds);
  std::printf("  quotes delivered            %lld\n", n);
  std::printf("  delivering thread per quote %.2f us CPU\n", n ? feederCpu * 1e6 / static_cast<double>(n) : 0.0);
  std::printf("  GUI thread                  %.1f%% of one core (target < 50%%)\n", 100.0 * guiCpu / wallSeconds);
  std::printf("  cache queries while scrolling %.2f/s (target <= 1)\n", cacheQueries.load() / wallSeconds);
  {
    std::lock_guard<std::mutex> l(latencyMutex);
    std::sort(latenciesMs.begin(), latenciesMs.end());
    auto pct = [&](double p) {
      return latenciesMs.empty() ? 0.0 : latenciesMs[static_cast<size_t>(p * static_cast<double>(latenciesMs.size() - 1))];
    };
    std::printf("  visible quote to paint      p50 %.1f ms, p99 %.1f ms over %zu samples (target p99 < 50 ms)\n",
                pct(0.5), pct(0.99), latenciesMs.size());
  }
  list.Destroy();
  loader.Stop_Plotwick();
  return 0;
}
