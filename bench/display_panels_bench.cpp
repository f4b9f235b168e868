// Quote panel figures: one mode-3 panel 320x800 (five-level book, trade
// list) fed 35,000 quotes/s of its instrument from a worker thread for 10 s
// (argument 1: seconds). Prints the GUI thread's CPU time per wall second,
// PushQuote's median and p99 (timed around the data entry on the worker),
// one mode-3 render's median and max (RenderQuotePanel alone), and
// quote-to-pixels (from the data entry to the paint of the first frame
// drawn after it; p50, p99, max). Targets: GUI thread under 50% of one
// core, PushQuote under 2 us median, a render under 2 ms, quote-to-pixels
// p99 under 20 ms.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/market_display/quote_panel.h"
#include "Plotwick/market_display/quote_panel_draw.h"
#include "common/qt/fonts.h"
#include "common/text.h"

namespace plotwick {
namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int64_t ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double Percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))]);
}

// The n-th quote of the run: volume 2n carries n; prices walk the book.
void Fill(QuoteSnapshot* q, int n) {
  q->Volume = 2 * n;
  q->OpenInterest = 100000 + n % 17;
  q->Turnover = 3400.0 * 10 * 2 * n;
  const double mid = 3400 + n / 500 % 20;
  q->LastPrice = n % 3 == 0 ? mid + 1 : n % 3 == 1 ? mid : mid + 0.5;
  for (int l = 0; l < 5; ++l) q->Levels[l] = {mid - l, 10 + (n + l) % 50, mid + 1 + l, 12 + (n * 3 + l) % 40};
  // Unsigned: the compiler then knows each part has two digits.
  const unsigned s = 9u * 3600u + static_cast<unsigned>(n) / 35000u;
  char t[9];
  std::snprintf(t, sizeof t, "%02u:%02u:%02u", s / 3600 % 24, s / 60 % 60, s % 60);
  ostrevin::CopyField(q->UpdateTime, t);
}

// Paint events of the canvas: the moment a frame reaches the screen.
class PaintWatch : public QObject {
 public:
  PaintWatch(QuotePanel* panel, std::vector<int64_t>* sent) : panel_(panel), sent_(sent) {}
  std::vector<int64_t> latency;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      const int64_t now = NowNs();
      // The frame shows at most the quotes applied by now; those newer than
      // the last painted one get their latency.
      const int shown = panel_->StateCopy().current.Volume / 2;
      for (int n = last_ + 1; n <= shown && n < static_cast<int>(sent_->size()); ++n)
        latency.push_back(now - (*sent_)[static_cast<size_t>(n)]);
      if (shown > last_) last_ = shown;
    }
    return false;
  }

 private:
  QuotePanel* panel_;
  std::vector<int64_t>* sent_;
  int last_ = 0;
};

void RenderAlone() {
  QuotePanelState s;
  s.mode = kModeBookTrades;
  ostrevin::CopyField(s.instrument.InstrumentID, "rb2410");
  ostrevin::CopyField(s.instrument.ExchangeID, "SHFE");
  s.code = "rb2410";
  QuoteSnapshot q{};
  ostrevin::CopyField(q.InstrumentID, "rb2410");
  ostrevin::CopyField(q.TradingDay, "20240305");
  q.PreSettlementPrice = q.PreClosePrice = 3400;
  for (int n = 1; n <= 200; ++n) {
    Fill(&q, n);
    ApplyQuote(&s, q);
  }
  s.visibleRows = DrawnTradeRows(s.current, 800);
  std::vector<int64_t> times;
  for (int i = 0; i < 300; ++i) {
    const int64_t t0 = NowNs();
    QImage image = RenderQuotePanel(s, QSize(320, 800));
    times.push_back(NowNs() - t0);
  }
  std::printf("mode-3 render 320x800 (%zu trade rows): median %.3f ms, max %.3f ms (target < 2 ms)\n",
              s.trades.size(), Percentile(times, 0.5) / 1e6, Percentile(times, 1.0) / 1e6);
}

int Run(int seconds) {
  QTemporaryDir folder;
  LibraryContext context(folder.path().toStdString());
  context.set_started(true);
  QWidget host;
  host.resize(320, 800);
  host.show();

  auto* panel = static_cast<QuotePanel*>(NewObjectMarket(context));
  MarketCreateArgs args;
  args.parent = &host;
  args.id = 1;
  args.code = "rb2410";
  args.mode = kModeBookTrades;
  args.bounds = RectRecord{0, 0, 320, 800};
  MarketDataEntry entry = panel->Create(args);

  constexpr int kRate = 35000;
  const int total = kRate * seconds;
  std::vector<int64_t> sent(static_cast<size_t>(total) + 1, 0);
  std::vector<int64_t> pushNs;
  pushNs.reserve(static_cast<size_t>(total));
  std::atomic<int> pushed{0};
  PaintWatch watch(panel, &sent);
  panel->GetHandle()->installEventFilter(&watch);

  QApplication::processEvents();
  const int rendersBefore = panel->RenderCount();
  const int64_t cpu0 = ThreadCpuNs();
  const int64_t wall0 = NowNs();
  std::thread worker([&] {
    QuoteSnapshot q{};
    ostrevin::CopyField(q.InstrumentID, "rb2410");
    ostrevin::CopyField(q.ExchangeID, "SHFE");
    ostrevin::CopyField(q.TradingDay, "20240305");
    q.PreSettlementPrice = q.PreClosePrice = 3400;
    const int64_t start = NowNs();
    for (int n = 1; n <= total; ++n) {
      const int64_t due = start + static_cast<int64_t>(n) * 1000000000 / kRate;
      while (NowNs() < due) {
      }
      Fill(&q, n);
      const int64_t t0 = NowNs();
      sent[static_cast<size_t>(n)] = t0;
      entry(&q);
      pushNs.push_back(NowNs() - t0);
      pushed.store(n, std::memory_order_release);
    }
  });
  // A loop of its own: quitting the application would close the host.
  QEventLoop loop;
  QTimer quitter;
  quitter.setInterval(5);
  QObject::connect(&quitter, &QTimer::timeout, [&] {
    if (pushed.load(std::memory_order_acquire) >= total) loop.quit();
  });
  quitter.start();
  loop.exec();
  worker.join();
  // The last frames reach the screen.
  const int64_t settle = NowNs() + 100000000;
  while (NowNs() < settle) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const int64_t cpu = ThreadCpuNs() - cpu0;
  const int64_t wall = NowNs() - wall0;

  std::printf("quotes %d in %.2f s (%.0f/s), renders %d\n", total, static_cast<double>(wall) / 1e9,
              total / (static_cast<double>(wall) / 1e9), panel->RenderCount() - rendersBefore);
  std::printf("GUI thread CPU: %.1f%% of one core (target < 50%%)\n", 100.0 * static_cast<double>(cpu) / static_cast<double>(wall));
  std::printf("PushQuote: median %.3f us, p99 %.3f us (target median < 2 us)\n", Percentile(pushNs, 0.5) / 1e3,
              Percentile(pushNs, 0.99) / 1e3);
  std::printf("quote-to-pixels (%zu quotes): p50 %.2f ms, p99 %.2f ms, max %.2f ms (target p99 < 20 ms)\n",
              watch.latency.size(), Percentile(watch.latency, 0.5) / 1e6, Percentile(watch.latency, 0.99) / 1e6,
              Percentile(watch.latency, 1.0) / 1e6);
  panel->GetHandle()->removeEventFilter(&watch);
  panel->Destroy();
  QApplication::processEvents();
  return 0;
}

}  // namespace
}  // namespace plotwick

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  QApplication app(argc, argv);
  ostrevin::InstallFontSubstitutions();
  plotwick::RenderAlone();
  return plotwick::Run(seconds);
}
