#include "Plotwick/market_display/kline_chart_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Plotwick/components/recording_canvas.h"
#include "Plotwick/market_display/chart_test_bars.h"
#include "Plotwick/testing/gui_testing.h"
#include "common/qt/colorref.h"

namespace plotwick {
namespace {

using ostrevin::Rgb;
using testing::PixelAt;
using testing::SaveScreenshot;

constexpr uint32_t kGrid = Rgb(50, 50, 70);
constexpr uint32_t kBackground = Rgb(15, 15, 30);
constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kGreen = Rgb(0, 255, 0);
constexpr uint32_t kYellow = Rgb(255, 255, 0);

// A chart of the given size and bars, the window at the oldest bar.
KlineView ViewOf(const std::vector<KlineBar>& bars, int w, int h, bool panes = true, int visible = 60) {
  KlineState s;
  s.layout.panes = panes;
  s.layout.visible = visible;
  s.SetBars(bars.data(), static_cast<int>(bars.size()));
  s.SetBounds(w, h);
  s.SetName("rebar");
  s.SetCode("rb2410");
  KlineView v;
  MakeKlineView(s, v);
  return v;
}

// Log lines starting with prefix that contain needle.
std::vector<std::string> Find(const RecordingCanvas& c, const std::string& prefix, const std::string& needle) {
  std::vector<std::string> out;
  for (const std::string& l : c.Lines(prefix))
    if (l.find(needle) != std::string::npos) out.push_back(l);
  return out;
}

std::string Pen(uint32_t colour) { return " pen=" + std::to_string(colour) + "/1/0"; }

TEST(KlineDrawTest, GridLinesAndPriceLabels) {
  const KlineView v = ViewOf(WanderingBars(10), 600, 500);  // top 24, bottom 330
  RecordingCanvas c(600, 500);
  DrawKline(v, c);
  // The fourth lies on the price bottom, where the time axis draws its line too.
  for (int y : {100, 177, 253, 330})
    EXPECT_EQ(Find(c, "Line 0," + std::to_string(y) + ",600,", Pen(kGrid)).size(), y == 330 ? 2u : 1u) << y;
  // The five price labels, right-aligned 5 pixels from the edge.
  std::vector<int> tops;
  for (const std::string& l : c.Lines("TextOut")) {
    int x, y;
    char text[64] = {};
    if (std::sscanf(l.c_str(), "TextOut %d,%d color=%*u font=%*s \"%63[^\"]", &x, &y, text) == 3 &&
        l.find("color=" + std::to_string(Rgb(156, 156, 156))) != std::string::npos)
      tops.push_back(y);
  }
  EXPECT_EQ(tops, (std::vector<int>{16, 92, 169, 245, 322}));

  // The frame starts on the grid pen, not on whatever a previous frame left.
  ASSERT_FALSE(c.log().empty());
  EXPECT_EQ(c.log()[0], "Rectangle 0,0,600,350" + Pen(kGrid) + " brush=" + std::to_string(kBackground));

  const QImage img = RenderKline(v, QSize(600, 500));
  for (int y : {100, 177, 253, 330}) EXPECT_EQ(PixelAt(img, 400, y), kGrid) << y;
  EXPECT_EQ(PixelAt(img, 400, 150), kBackground);
}

// One bar repeated: open 3490, close 3510 (or the other way round).
std::vector<KlineBar> Same(int n, double open, double close) {
  KlineBar b{};
  b.timestamp = 1709629260;
  b.open = open;
  b.close = close;
  b.high = 3520;
  b.low = 3480;
  b.volume = 100;
  return std::vector<KlineBar>(static_cast<size_t>(n), b);
}

TEST(KlineDrawTest, CandleBodiesAndWicks) {
  struct Case {
    int width;   // canvas width: spacing = width / 60
    int spacing;
    int bodyFrom, bodyTo, wick;  // x within the slot
  } cases[] = {{240, 4, 1, 2, 2}, {600, 10, 1, 8, 5}};
  for (const Case& k : cases) {
    for (bool rising : {true, false}) {
      const KlineView v = ViewOf(rising ? Same(3, 3490, 3510) : Same(3, 3510, 3490), k.width, 500);
      ASSERT_EQ(v.layout.spacing, k.spacing);
      const QImage img = RenderKline(v, QSize(k.width, 500));
      const uint32_t colour = rising ? kRed : kGreen;
      // Slot 2 (left edge at spacing), in the body between open and close
      // (y 149 .. 205) and in the wick above it (y 140).
      const int slot = k.spacing;
      for (int x = 0; x < k.spacing; ++x) {
        const bool body = x >= k.bodyFrom && x <= k.bodyTo;
        EXPECT_EQ(PixelAt(img, slot + x, 170) == colour, body) << k.spacing << " x " << x;
        EXPECT_EQ(PixelAt(img, slot + x, 140) == colour, x == k.wick) << k.spacing << " x " << x;
      }
    }
  }
}

TEST(KlineDrawTest, FlatBarsAndZeroMacdAreRed) {
  const KlineView v = ViewOf(Same(12, 3500, 3500), 600, 500);
  RecordingCanvas c(600, 500);
  DrawKlineCandles(v, c);
  for (const std::string& l : c.Lines("Rectangle"))
    EXPECT_NE(l.find(" brush=" + std::to_string(kRed)), std::string::npos) << l;
  c.Clear();
  DrawKlineMacdPane(v, c, 425, 75);  // constant closes: every MACD bar is 0
  const auto bars = c.Lines("Rectangle");
  ASSERT_EQ(bars.size(), 12u);
  for (const std::string& l : bars) EXPECT_NE(l.find(" brush=" + std::to_string(kRed)), std::string::npos) << l;
}

TEST(KlineDrawTest, PaneScales) {
  // Volume: the largest volume of the window stands 51 pixels in a pane of 75.
  std::vector<KlineBar> bars = Same(5, 3490, 3510);
  bars[2].volume = 400;
  const KlineView v = ViewOf(bars, 600, 500);  // upper 350, panes of 75
  RecordingCanvas rec(600, 500);
  DrawKlineVolumePane(v, rec, 350, 75);
  // Slot 3 spans x 20..29; the bar stands on the pane's bottom, 51 high,
  // outlined in the grid pen the panes left.
  EXPECT_EQ(Find(rec, "Rectangle 20,374,29,425", Pen(kGrid)).size(), 1u);
  const QImage img = RenderKline(v, QSize(600, 500));
  EXPECT_EQ(PixelAt(img, 25, 375), kRed);
  EXPECT_EQ(PixelAt(img, 25, 423), kRed);
  EXPECT_NE(PixelAt(img, 25, 372), kRed);

  // MACD 5 in a pane at 350 of height 80 lies at y 370; K 60 in a pane at
  // 425 of height 75 at 462.
  KlineView p = ViewOf(Same(2, 3500, 3500), 600, 500);
  for (BarIndicators& x : p.values) {
    x.dif = x.dea = 5;
    x.k = x.d = 60;
  }
  RecordingCanvas c(600, 500);
  DrawKlineMacdPane(p, c, 350, 80);
  EXPECT_EQ(Find(c, "Line 5,370,15,370", Pen(kYellow)).size(), 2u);  // DIF and DEA
  c.Clear();
  DrawKlineKdjPane(p, c, 425, 75);
  EXPECT_EQ(Find(c, "Line 5,462,15,462", Pen(kYellow)).size(), 1u);
  EXPECT_EQ(Find(c, "Line 5,462,15,462", Pen(Rgb(144, 0, 255))).size(), 1u);
}

TEST(KlineDrawTest, LinesStayInsideTheirAreas) {
  // Averages before their period are 0: near 3500 they would plunge to
  // y 7865; a DIF above 10 would leave the fixed MACD scale.
  std::vector<KlineBar> bars = WanderingBars(30);
  for (size_t i = 0; i < bars.size(); ++i) bars[i].close = bars[i].open + 8 * static_cast<double>(i);
  KlineState s;
  s.SetBars(bars.data(), 30);
  s.SetBounds(600, 500);
  s.SetMaLines(1, 1, 1, 1);
  KlineView v;
  MakeKlineView(s, v);
  ASSERT_GT(v.values[20].dif, 10);
  RecordingCanvas c(600, 500);
  DrawKlineMaLines(v, c);
  int perLine[4] = {0, 0, 0, 0};
  const uint32_t colours[4] = {Rgb(255, 0, 255), Rgb(255, 255, 0), Rgb(0, 255, 255), Rgb(255, 255, 255)};
  for (const std::string& l : c.Lines("Line")) {
    int x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(l.c_str(), "Line %d,%d,%d,%d", &x1, &y1, &x2, &y2), 4);
    EXPECT_TRUE(y1 >= 24 && y1 <= 330 && y2 >= 24 && y2 <= 330) << l;
    for (int k = 0; k < 4; ++k)
      if (l.find(Pen(colours[k])) != std::string::npos) ++perLine[k];
  }
  // Segments join bars period .. 30 (some may clip away entirely at the top).
  EXPECT_LE(perLine[0], 30 - 3);
  EXPECT_LE(perLine[3], 30 - 10);
  EXPECT_GT(perLine[3], 0);
  c.Clear();
  DrawKlineMacdPane(v, c, 425, 75);
  for (const std::string& l : c.Lines("Line")) {
    int x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(l.c_str(), "Line %d,%d,%d,%d", &x1, &y1, &x2, &y2), 4);
    EXPECT_TRUE(y1 >= 425 && y1 <= 500 && y2 >= 425 && y2 <= 500) << l;
  }
  for (const std::string& l : c.Lines("Rectangle")) {
    int l0, t, r, b;
    ASSERT_EQ(std::sscanf(l.c_str(), "Rectangle %d,%d,%d,%d", &l0, &t, &r, &b), 4);
    EXPECT_TRUE(t >= 425 && b <= 500) << l;
  }
}

TEST(KlineDrawTest, TooltipBoxFitsTheWidestLine) {
  KlineState s;
  std::vector<KlineBar> bars = WanderingBars(20);
  s.SetBars(bars.data(), 20);
  s.SetBounds(600, 500);
  s.DoubleClick(55, 100);
  KlineView v;
  MakeKlineView(s, v);
  ASSERT_TRUE(v.hasCursorBar);
  RecordingCanvas c(600, 500);
  c.SetFont(QStringLiteral("微软雅黑"), 10);  // fixed metrics: text height 16
  ASSERT_EQ(c.Metrics().height, 16);
  DrawKlineTooltip(v, c);
  const auto box = c.Lines("Rectangle");
  ASSERT_EQ(box.size(), 1u);
  int l, t, r, b;
  ASSERT_EQ(std::sscanf(box[0].c_str(), "Rectangle %d,%d,%d,%d", &l, &t, &r, &b), 4);
  EXPECT_EQ(l, 6);
  EXPECT_EQ(t, 30);
  EXPECT_EQ(b, 120);
  const auto texts = c.Lines("TextOut");
  ASSERT_EQ(texts.size(), 5u);
  int widest = 0;
  for (const std::string& line : texts) {
    const size_t q = line.find('"');
    widest = std::max(widest, c.TextExtent(QString::fromStdString(line.substr(q + 1, line.size() - q - 2))).width());
  }
  EXPECT_EQ(r, 6 + widest + 12);
  EXPECT_NE(texts[0].find("时间:2024年3月5日"), std::string::npos) << texts[0];
}

TEST(KlineDrawTest, DegenerateInputDrawsSafely) {
  // All-zero bars (hi = lo = 0), a canvas narrower than the slots
  // (spacing 0), no volume, an empty window, tiny and negative sizes.
  std::vector<KlineBar> zeros(5, KlineBar{});
  const std::vector<KlineBar> none;
  struct Case {
    const std::vector<KlineBar>* bars;
    int w, h;
  } cases[] = {{&zeros, 600, 500}, {&zeros, 30, 500}, {&none, 600, 500}, {&zeros, 0, 0},
               {&zeros, 600, 20}, {&none, -10, -10}};
  for (const Case& k : cases) {
    KlineState s;
    s.SetBars(k.bars->data(), static_cast<int>(k.bars->size()));
    s.SetBounds(k.w, k.h);
    s.crosshair = true;
    s.cursorBar = 1;
    KlineView v;
    MakeKlineView(s, v);
    RecordingCanvas c(std::max(k.w, 1), std::max(k.h, 1));
    DrawKline(v, c);
    for (const std::string& l : c.Lines("TextOut"))
      EXPECT_EQ(l.find("99999999"), std::string::npos) << l;  // no sentinel labels
    RenderKline(v, QSize(std::max(k.w, 1), std::max(k.h, 1)));
  }
  // An empty window labels nothing on the price axis.
  KlineView empty = ViewOf(none, 600, 500);
  RecordingCanvas c(600, 500);
  DrawKlinePriceAxis(empty, c);
  EXPECT_TRUE(c.log().empty());
}

TEST(KlineDrawTest, SameStateSamePicture) {
  const KlineView v = ViewOf(WanderingBars(80), 800, 480);
  EXPECT_EQ(RenderKline(v, QSize(800, 480)), RenderKline(v, QSize(800, 480)));
}

TEST(KlineDrawTest, Screenshots) {
  const std::vector<KlineBar> bars = WanderingBars(150);
  auto shot = [&](int mode, bool crosshair, const std::string& name) {
    KlineState s;
    s.SetBars(bars.data(), 150);
    s.SetBounds(900, 560);
    s.SetMaLines(1, 1, 1, 1);
    s.paneMode = mode;
    s.SetName(testing::Gbk("螺纹钢").c_str());
    s.SetCode("rb2410");
    for (int i = 0; i < 30; ++i) s.Key(kVkLeft);
    if (crosshair) s.DoubleClick(420, 200);
    KlineView v;
    MakeKlineView(s, v);
    EXPECT_FALSE(SaveScreenshot(RenderKline(v, QSize(900, 560)), name).empty());
  };
  shot(0, false, "kline_mode0");
  shot(1, false, "kline_mode1");
  shot(2, false, "kline_mode2");
  shot(2, true, "kline_mode2_crosshair");
  KlineState flat;
  flat.layout.panes = false;
  flat.SetBars(bars.data(), 150);
  flat.SetBounds(900, 400);
  KlineView v;
  MakeKlineView(flat, v);
  SaveScreenshot(RenderKline(v, QSize(900, 400)), "kline_no_panes");
}

}  // namespace
}  // namespace plotwick
