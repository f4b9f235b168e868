// Figures of the list and the tab bar, printed beside their targets.
//
// List shaped like the desktop program's subscribed-quotes list: 2,000
// keyed rows, 13 columns plus row numbers, light colours, 1280 x 720,
// offscreen. Fed from threads other than the GUI thread:
//   1. 35,000 UpsertRow/s for 10 s, round robin over all keys: the GUI
//      thread's CPU share (< 25 % of a core), renders/s (<= 60), upsert to
//      painted p99 (< 25 ms), UpsertRow call time p99 (< 50 us: the lock
//      hold and any wait for it), and the final rows against the last texts.
//   2. One thread flat out: off-screen replacements/s (>= 500,000) and
//      on-screen replacements/s (>= 200,000); one full render (< 2 ms),
//      every text shaped and as the list paints with its kept shapes;
//      SetRows of 100,000 rows plus its paint (< 100 ms).
// Tab bar 101 (7 items) and a 50-item bar: hit tests of OnMouseMove within
// an item (< 1 us) and one hover render (< 0.5 ms).
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Plotwick/components/canvas.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/components/list_render.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/components/tab_layout.h"
#include "Plotwick/components/tab_render.h"
#include "common/codepage.h"
#include "common/qt/fonts.h"
#include "plotwick/object_list.h"
#include "plotwick/tab_group.h"

namespace plotwick {
namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

int64_t Percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

// Runs the GUI thread's event loop (sleeping while idle, as a real program
// does) until work, run on another thread, returns.
template <class F>
void RunWhile(F work) {
  QEventLoop loop;
  std::thread t([&] {
    work();
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec();
  t.join();
}

constexpr int kRows = 2000;

std::string Code(int i) { return "cu" + std::to_string(2501 + i); }

// A quote row as the desktop program formats it, with a sequence number in
// its volume cell.
std::string QuoteRow(int i, int64_t seq) {
  const char* c = (seq % 3 == 0) ? "@128" : (seq % 3 == 1) ? "@8421376" : "@6316128";
  std::string s = Code(i) + "|09:30:01:500|71230" + c + "|0.52" + c + "|370" + c + "|71220" + c + "|12|71230" + c +
                  "|8|71500" + c + "|70800" + c + "|183220|" + std::to_string(seq) + "@_" + Code(i);
  return s;
}

// Watches the events of the GUI thread: when a render started (the event
// during which the canvas's render count changed) and when it was painted.
class PaintWatch final : public QObject {
 public:
  explicit PaintWatch(PwCanvas* canvas) : canvas_(canvas), count_(canvas->render_count()) {}
  bool eventFilter(QObject* object, QEvent* event) override {
    const int64_t now = NowNs();
    if (canvas_->render_count() != count_) {
      count_ = canvas_->render_count();
      pendingRender_ = eventStart_;  // the copy was taken during the previous event
    }
    eventStart_ = now;
    if (object == canvas_ && event->type() == QEvent::Paint && pendingRender_ > 0) {
      std::lock_guard<std::mutex> hold(mu_);
      frames_.push_back({pendingRender_, now});
      pendingRender_ = 0;
    }
    return false;
  }
  struct Frame {
    int64_t renderStart, painted;
  };
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> hold(mu_);
    return frames_;
  }

 private:
  PwCanvas* canvas_;
  int count_;
  int64_t eventStart_ = 0, pendingRender_ = 0;
  std::mutex mu_;
  std::vector<Frame> frames_;
};

struct ListBench {
  QTemporaryDir dir;
  LibraryContext context{dir.path().toStdString()};
  QWidget host;
  ObjectList* list = nullptr;
  PwCanvas* canvas = nullptr;

  ListBench() {
    context.set_started(true);
    host.resize(1280, 720);
    host.show();
    list = static_cast<ObjectList*>(NewObjectList(context));
    ListCreateArgs a;
    a.parent = &host;
    a.id = 103;
    static const std::string titles =
        ostrevin::Utf8ToAnsi("代码|时间|最新价|涨幅%|涨跌|买一价|买一量|卖一价|卖一量|最高价|最低价|持仓量|成交量");
    a.titles = titles.c_str();
    a.widths = "50|78|50|45|40|50|42|50|42|48|48|58|58|60|-1";
    a.headerHeight = 24;
    a.rowHeight = 24;
    a.rowNumbers = 1;
    a.lightTheme = 1;
    list->Create(a);
    list->SetBounds(RectRecord{0, 0, 1280, 720});
    canvas = host.findChild<PwCanvas*>();
    for (int i = 0; i < kRows; ++i) list->UpsertRow(QuoteRow(i, 0).c_str());
    for (int i = 0; i < 20; ++i) Pump();
  }
  ~ListBench() { list->Destroy(); }
};

void SustainedUpserts() {
  ListBench b;
  constexpr int kRate = 35000, kSeconds = 10;
  const int onScreenFirst = kRows - 28;  // 29 rows fit in 696 pixels of body
  PaintWatch watch(b.canvas);
  qApp->installEventFilter(&watch);
  std::vector<std::string> last(kRows);
  std::vector<int64_t> callNs;
  std::vector<std::pair<int64_t, int>> onScreenSent;  // (time after the call, row)
  callNs.reserve(static_cast<size_t>(kRate) * kSeconds);
  const int renders0 = b.canvas->render_count();
  const double cpu0 = ThreadCpuSeconds();
  const auto start = Clock::now();
  RunWhile([&] {
    int64_t seq = 1;
    for (int ms = 0; ms < kSeconds * 1000; ++ms) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
      for (int k = 0; k < kRate / 1000; ++k, ++seq) {
        const int i = static_cast<int>(seq % kRows);
        std::string row = QuoteRow(i, seq);
        const int64_t t0 = NowNs();
        b.list->UpsertRow(row.c_str());
        const int64_t t1 = NowNs();
        callNs.push_back(t1 - t0);
        if (i >= onScreenFirst) onScreenSent.push_back({t1, i});
        last[i] = std::move(row);
      }
    }
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ThreadCpuSeconds() - cpu0;
  const int renders = b.canvas->render_count() - renders0;
  for (int i = 0; i < 20; ++i) Pump();
  qApp->removeEventFilter(&watch);

  // Upsert to painted: the first frame whose render began after the call.
  std::vector<PaintWatch::Frame> frames = watch.Frames();
  std::vector<int64_t> latency;
  size_t f = 0;
  for (const auto& [sent, row] : onScreenSent) {
    while (f < frames.size() && frames[f].renderStart < sent) ++f;
    if (f < frames.size()) latency.push_back(frames[f].painted - sent);
  }
  std::vector<std::string> rows;
  b.list->CopyRows(&rows);
  int wrong = 0;
  for (int i = 0; i < kRows; ++i)
    if (!last[i].empty() && rows[i] != last[i]) ++wrong;

  std::printf("sustained %d UpsertRow/s for %.1f s over %d keys (%zu on screen)\n", kRate, seconds, kRows,
              onScreenSent.size());
  std::printf("  GUI thread CPU          %6.1f %% of a core   (target < 25 %%)\n", 100.0 * cpu / seconds);
  std::printf("  renders                 %6.1f /s             (target <= 60 /s)\n", renders / seconds);
  std::printf("  upsert to painted p50   %6.2f ms  p99 %6.2f ms  max %6.2f ms (target p99 < 25 ms)\n",
              Percentile(latency, 0.5) / 1e6, Percentile(latency, 0.99) / 1e6, Percentile(latency, 1.0) / 1e6);
  std::printf("  UpsertRow call p50      %6.2f us  p99 %6.2f us  (lock held and waited for; target p99 < 50 us)\n",
              Percentile(callNs, 0.5) / 1e3, Percentile(callNs, 0.99) / 1e3);
  std::printf("  final rows equal to the last texts sent: %s (%d differ)\n", wrong == 0 ? "yes" : "NO", wrong);
}

void FlatOut() {
  ListBench b;
  // Off screen: the first rows, while the view shows the end.
  auto rate = [&](int firstKey, int keys, double seconds) {
    int64_t n = 0;
    std::vector<std::string> texts;
    for (int k = 0; k < keys; ++k) texts.push_back(QuoteRow(firstKey + k, 7));
    const auto start = Clock::now();
    RunWhile([&] {
      while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        for (int k = 0; k < keys; ++k) b.list->UpsertRow(texts[k].c_str());
        n += keys;
      }
    });
    return static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::printf("one thread flat out\n");
  std::printf("  off-screen replacements %9.0f /s   (target >= 500,000 /s)\n", rate(0, 1000, 1.0));
  std::printf("  on-screen replacements  %9.0f /s   (target >= 200,000 /s)\n", rate(kRows - 28, 28, 1.0));

  // One full render of what is on screen.
  ListRenderState s;
  s.width = 1280;
  s.height = 720;
  s.headerHeight = 24;
  s.rowHeight = 24;
  for (const char* t : {"序号", "代码", "时间", "最新价", "涨幅%", "涨跌", "买一价", "买一量", "卖一价", "卖一量",
                        "最高价", "最低价", "持仓量", "成交量"})
    s.titles.push_back(QString::fromUtf8(t));
  s.widths = {42, 50, 78, 50, 45, 40, 50, 42, 50, 42, 48, 48, 58, 58, 60, -1};
  s.rowNumbers = true;
  s.firstRow = kRows - 28;
  for (int i = kRows - 29; i < kRows; ++i) s.rows.push_back(QuoteRow(i, 5));
  s.lastRowOnScreen = true;
  s.selectedRow = kRows - 3;
  s.empty = false;
  s.thumbTop = 690;
  s.thumbHeight = 20;
  s.colours = LightListColours();
  std::vector<int64_t> renderNs;
  for (int i = 0; i < 200; ++i) {
    const int64_t t0 = NowNs();
    ImageCanvas c(QSize(1280, 720), s.colours.background);
    RenderList(s, c);
    QImage image = c.TakeImage();
    renderNs.push_back(NowNs() - t0);
  }
  std::printf("  full render 1280x720    p50 %5.2f ms  p99 %5.2f ms   (target < 2 ms; every text shaped)\n",
              Percentile(renderNs, 0.5) / 1e6, Percentile(renderNs, 0.99) / 1e6);
  // As the list paints: its kept shapes from the frames before, while
  // 8 of the 29 rows on screen (a new volume and colour each) change per
  // frame, about what 35,000 upserts/s over 2,000 keys do at 60 frames/s.
  TextRunCache runs;
  renderNs.clear();
  for (int i = 0; i < 200; ++i) {
    for (int k = 0; k < 8; ++k) {
      const size_t r = static_cast<size_t>(i * 8 + k) % s.rows.size();
      s.rows[r] = QuoteRow(kRows - 29 + static_cast<int>(r), 6 + i);
    }
    const int64_t t0 = NowNs();
    ImageCanvas c(QSize(1280, 720), s.colours.background, &runs);
    RenderList(s, c);
    QImage image = c.TakeImage();
    renderNs.push_back(NowNs() - t0);
  }
  std::printf("  full render, as painted p50 %5.2f ms  p99 %5.2f ms   (target < 2 ms; 8 rows new a frame)\n",
              Percentile(renderNs, 0.5) / 1e6, Percentile(renderNs, 0.99) / 1e6);

  // SetRows of 100,000 rows and its paint.
  std::vector<std::string> many;
  many.reserve(100000);
  for (int i = 0; i < 100000; ++i) many.push_back(QuoteRow(i % kRows, i));
  for (int i = 0; i < 10; ++i) Pump();
  const int before = b.canvas->render_count();
  const auto t0 = Clock::now();
  b.list->SetRows(std::move(many));
  while (b.canvas->render_count() == before) Pump();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  std::printf("  SetRows 100,000 + paint %6.1f ms            (target < 100 ms)\n", ms);
}

void TabBar() {
  QTemporaryDir dir;
  LibraryContext context(dir.path().toStdString());
  context.set_started(true);
  QWidget host;
  host.resize(800, 100);
  host.show();
  auto bar = [&](int items, int width) {
    auto* t = static_cast<TabGroup*>(NewTabGroup(context));
    std::string names;
    for (int i = 0; i < items; ++i) names += (i ? "|" : "") + ostrevin::Utf8ToAnsi("合约") + std::to_string(i);
    TabGroupCreateArgs a;
    a.parent = &host;
    a.id = 900 + items;
    a.names = names.c_str();
    a.bounds = RectRecord{0, 0, width, 24};
    t->Create(a);
    return t;
  };
  TabGroup* big = bar(50, 5000);
  // Inside the hovered item's rectangle (item 41 spans 4002 .. 4098): the
  // hit test alone, no redraw.
  big->OnMouseMove(4050, 12);
  constexpr int kCalls = 1000000;
  int64_t t0 = NowNs();
  int sum = 0;
  for (int i = 0; i < kCalls; ++i) sum += big->OnMouseMove(4050 + (i & 7), 12);
  const double moveNs = static_cast<double>(NowNs() - t0) / kCalls;
  std::vector<TabItem> items = MakeTabItems("a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|"
                                            "A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|V|W|X|Y",
                                            1, 0, 0);
  LayoutHorizontal(&items, 2, 0, 5000, 24);
  t0 = NowNs();
  for (int i = 0; i < kCalls; ++i) sum += HitTabItem(items, false, 4990 - (i & 7), 12);
  const double hitNs = static_cast<double>(NowNs() - t0) / kCalls;
  big->Destroy();

  // Hover render of bar 101.
  TabState s;
  s.width = 490;
  s.height = 24;
  s.items = MakeTabItems(ostrevin::Utf8ToAnsi("行情数据|Tick数据|分时数据|K线数据|交易所|品种信息|合约信息"), 1, 0,
                         0xFFFFFF);
  s.labels = MakeTabLabels(s.items);
  LayoutHorizontal(&s.items, 2, 0, 490, 24);
  s.selected = 1;
  s.hover = 3;
  s.background = 0xF0F0F0;
  s.lineColour = 0xD77800;
  std::vector<int64_t> ns;
  for (int i = 0; i < 500; ++i) {
    const int64_t r0 = NowNs();
    ImageCanvas c(QSize(490, 24), s.background);
    RenderTabs(s, c);
    QImage image = c.TakeImage();
    ns.push_back(NowNs() - r0);
  }
  std::printf("tab bar (%d)\n", sum & 1);
  std::printf("  OnMouseMove over 50 items %6.0f ns; hit test alone %5.0f ns (target < 1 us)\n", moveNs, hitNs);
  std::printf("  hover render of bar 101   p50 %5.3f ms  p99 %5.3f ms (target < 0.5 ms)\n",
              Percentile(ns, 0.5) / 1e6, Percentile(ns, 0.99) / 1e6);
}

}  // namespace
}  // namespace plotwick

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ostrevin::InstallFontSubstitutions();
  plotwick::TabBar();
  plotwick::FlatOut();
  plotwick::SustainedUpserts();
  return 0;
}
