/*
 * Paints a copied K-line view onto a canvas. RenderKline creates the canvas, and DrawKline calls
 * the pieces from the background up to the tooltip, so later pieces cover earlier ones. A piece
 * reads only the view and sets the pen, brush or text colour it needs, which lets it be drawn
 * alone as well. Slots count from 1 at the left, and slot i uses element i - 1 of both the bars
 * and their indicator values, so these two vectors must keep the same length.
 */
#include "Plotwick/market_display/kline_chart_draw.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Plotwick/market_display/chart_math.h"
#include "Plotwick/market_display/chart_text.h"
#include "Plotwick/market_display/display_common.h"
#include "Plotwick/components/canvas.h"

namespace plotwick {

namespace {

constexpr uint32_t kPriceBackground = Rgb(15, 15, 30);
constexpr uint32_t kGrid = Rgb(50, 50, 70);
constexpr uint32_t kHeaderBand = Rgb(25, 25, 45);
constexpr uint32_t kTitle = Rgb(255, 255, 0);
constexpr uint32_t kCaption = Rgb(192, 192, 192);
constexpr uint32_t kPriceLabel = Rgb(156, 156, 156);
constexpr uint32_t kTimeLabel = Rgb(128, 128, 128);
// Red for a rise and green for a fall, as is usual in Chinese markets.
constexpr uint32_t kRise = Rgb(255, 0, 0);
constexpr uint32_t kFall = Rgb(0, 255, 0);
// Indexed by the same k as maShown, kMaPeriods and the ma arrays, so the order must match theirs.
constexpr uint32_t kMaColors[4] = {Rgb(255, 0, 255), Rgb(255, 255, 0), Rgb(0, 255, 255),
                                   Rgb(255, 255, 255)};
constexpr uint32_t kLowerBackground = Rgb(10, 10, 25);
constexpr uint32_t kMacdLine = Rgb(255, 255, 0);
constexpr uint32_t kKLine = Rgb(255, 255, 0);
constexpr uint32_t kDLine = Rgb(144, 0, 255);
constexpr uint32_t kCrosshair = Rgb(100, 100, 120);
constexpr uint32_t kTooltipBox = Rgb(20, 40, 220);
constexpr uint32_t kTooltipText = Rgb(255, 255, 255);

// The highest price belongs to the top row and the lowest to the bottom row. DrawKlinePriceAxis
// places its labels by the same pairing, so the two must change together.
PriceScale Scale(const KlineView& v) {
  return PriceScale{static_cast<double>(v.layout.top), static_cast<double>(v.layout.bottom),
                    v.range.hi, v.range.lo};
}

int Count(const KlineView& v) { return static_cast<int>(v.bars.size()); }

// Centre of slot i (1-based).
int CentreX(const KlineView& v, int i) {
  // With a spacing of 8, slot 3 starts at 16 and has its centre at 20.
  const double s = v.layout.spacing;
  return Pixel((i - 1) * s + s / 2);
}

// A bar that closes where it opened counts as rising.
bool Rising(const KlineBar& b) { return b.close - b.open >= -kPriceEpsilon; }

// A segment between two raw (untruncated) points, clipped to a band of rows.
void ClippedLine(Canvas& c, double x1, double y1, double x2, double y2, double ymin, double ymax) {
  // Clipping works on the raw values and comes before the conversion to pixels, so a cut line
  // keeps its slope. Nothing is drawn when no part lies inside the band.
  if (!ClipToBand(x1, y1, x2, y2, ymin, ymax)) return;
  c.Line(Pixel(x1), Pixel(y1), Pixel(x2), Pixel(y2));
}

void RightAligned(Canvas& c, int rightEdge, int y, const QString& text) {
  // Leaves 5 pixels free between the text and the edge.
  c.TextOut(rightEdge - c.TextExtent(text).width() - 5, y, text);
}

}  // namespace

void DrawKlineFrame(const KlineView& v, Canvas& c) {
  const int w = v.layout.width;
  c.SetPen(kGrid);
  c.SetBrush(kPriceBackground);
  // This fill covers the whole upper part, header included, so the frame has to be drawn before
  // everything else there.
  c.Rectangle(0, 0, w, v.layout.upper);
  const double top = v.layout.top, bottom = v.layout.bottom;
  // The lines divide the price area into quarters, and the fourth lies on its bottom edge: for
  // rows 50 to 250 they are at 100, 150, 200 and 250.
  for (int i = 1; i <= 4; ++i) {
    const int y = Pixel(top + i * (bottom - top) / 4);
    c.Line(0, y, w, y);
  }
}

void DrawKlineHeader(const KlineView& v, Canvas& c) {
  const int w = v.layout.width;
  c.SetPen(kGrid);  // the band's outline too, whatever drew before
  c.SetBrush(kHeaderBand);
  c.Rectangle(0, 0, w, kKlineHeaderHeight);
  c.Line(0, 23, w, 23);
  c.SetTextColor(kTitle);
  c.TextOut(5, 4, Utf8Text(v.nameText) + QStringLiteral("    ") + Utf8Text(v.codeText));
  // Without a newest bar the averages are left out instead of being shown as 0.00.
  if (v.hasNewest) {
    c.SetTextColor(kCaption);
    c.TextOut(150, 4,
              QStringLiteral("MA3:") + Utf8Text(PriceText(v.newest.ma[0], 2)) +
                  QStringLiteral(" MA4:") + Utf8Text(PriceText(v.newest.ma[1], 2)));
  }
}

void DrawKlineCandles(const KlineView& v, Canvas& c) {
  const PriceScale p = Scale(v);
  const double s = v.layout.spacing;
  for (int i = 1; i <= Count(v); ++i) {
    const KlineBar& b = v.bars[static_cast<size_t>(i - 1)];
    const uint32_t colour = Rising(b) ? kRise : kFall;
    c.SetPen(colour);
    c.SetBrush(colour);
    const int x = CentreX(v, i);
    c.Line(x, p.Y(b.high), x, p.Y(b.low));
    // The body stays one pixel inside its slot on both sides, which keeps neighbours apart: with x
    // = 20 and a spacing of 8 it runs from 17 to 23, and the next one starts at 25.
    const int left = Pixel(x - s / 2 + 1), right = Pixel(x + s / 2 - 1);
    const int yo = p.Y(b.open), yc = p.Y(b.close);
    // Rows grow downwards, so a rising bar has its close at the smaller y; min and max put the
    // corners in order for both kinds.
    c.Rectangle(left, std::min(yo, yc), right, std::max(yo, yc));
  }
}

void DrawKlineMaLines(const KlineView& v, Canvas& c) {
  const PriceScale p = Scale(v);
  // The bar number of slot 1, counted from 1 in the whole series.
  const int first = v.layout.first;
  // Line 2 is drawn under line 1, then lines 3 and 4.
  for (int k : {1, 0, 2, 3}) {
    if (!v.maShown[k]) continue;
    c.SetPen(kMaColors[k]);
    // Each segment joins slot i - 1 to slot i, so its left end is bar first + i - 2. With first =
    // 1 and a period of 5, i = 5 gives bar 4 and is skipped, and i = 6 starts the line at bar 5.
    for (int i = 2; i <= Count(v); ++i) {
      // An average exists from bar number = its period on; before that it
      // is 0 and would plunge far below the price area.
      if (first + i - 2 < kMaPeriods[k]) continue;
      const double y1 = p.Place(v.values[static_cast<size_t>(i - 2)].ma[k]);
      const double y2 = p.Place(v.values[static_cast<size_t>(i - 1)].ma[k]);
      ClippedLine(c, CentreX(v, i - 1), y1, CentreX(v, i), y2, v.layout.top, v.layout.bottom);
    }
  }
}

void DrawKlinePriceAxis(const KlineView& v, Canvas& c) {
  if (v.range.empty) return;  // nothing scaled, nothing to label
  c.SetTextColor(kPriceLabel);
  const double top = v.layout.top, bottom = v.layout.bottom;
  for (int i = 1; i <= 5; ++i) {
    // Five labels cover the range in four equal steps: 3450 to 3410 gives 3450, 3440, 3430, 3420
    // and 3410. The last four stand at the grid lines of DrawKlineFrame.
    const double value = v.range.hi - (i - 1) * (v.range.hi - v.range.lo) / 4;
    const int y = Pixel(top + (i - 1) * (bottom - top) / 4);
    // Raised by 8 pixels so that the text sits across its line and not below it.
    RightAligned(c, v.layout.width, y - 8, Utf8Text(PriceText(value, 2)));
  }
}

void DrawKlineTimeAxis(const KlineView& v, Canvas& c) {
  const int w = v.layout.width, u = v.layout.upper;
  c.SetPen(kGrid);
  c.Line(0, u - 20, w, u - 20);
  c.SetTextColor(kTimeLabel);
  // The ticks stand at eighths of the width, the last one at the right edge: 100 to 800 for a
  // width of 800.
  for (int i = 1; i <= 8; ++i) {
    const int x = Pixel(static_cast<double>(w) * i / 8);
    c.Line(x, v.layout.bottom, x, u - 20 + 5);
  }
  // front and back need at least one bar; the axis and its ticks are drawn even without any.
  if (v.bars.empty()) return;
  c.TextOut(5, u - 16, BarDateText(v.bars.front().timestamp));
  RightAligned(c, w, u - 16, BarDateText(v.bars.back().timestamp));
}

void DrawKlineLowerPanes(const KlineView& v, Canvas& c) {
  const int w = v.layout.width, u = v.layout.upper, l = v.layout.lower;
  c.SetPen(kGrid);
  c.SetBrush(kLowerBackground);
  c.Rectangle(0, u, w, u + l);
  // The second pane starts at the middle row. For u = 300 and l = 200, m is 400 and h is 100, so
  // the first pane ends where the second begins.
  const int m = Pixel(u + l / 2.0);
  c.Line(0, u, w, u);
  c.Line(0, m, w, m);
  const int h = l / 2;
  switch (v.paneMode) {
    case 0:
      DrawKlineVolumePane(v, c, u, h);
      DrawKlineMacdPane(v, c, m, h);
      break;
    case 1:
      DrawKlineVolumePane(v, c, u, h);
      DrawKlineKdjPane(v, c, m, h);
      break;
    case 2:
      DrawKlineMacdPane(v, c, u, h);
      DrawKlineKdjPane(v, c, m, h);
      break;
    default:
      break;
  }
}

void DrawKlineVolumePane(const KlineView& v, Canvas& c, int a, int b) {
  c.SetTextColor(kCaption);
  c.TextOut(5, a + 4, QStringLiteral("成交量"));
  c.SetPen(kGrid);
  const double s = v.layout.spacing;
  const int64_t largest = v.range.maxVolume;
  for (int i = 1; i <= Count(v); ++i) {
    const KlineBar& bar = v.bars[static_cast<size_t>(i - 1)];
    c.SetBrush(Rising(bar) ? kRise : kFall);
    // Volume bars start at the slot's left edge and end one pixel before the next slot.
    const int left = Pixel((i - 1) * s);
    // The largest volume reaches 24 pixels below the pane top; no scale
    // without a volume or without room under the caption.
    int height = 0;
    // In a pane 124 high, a volume of 2500 against a largest of 5000 gives 2500 * 100 / 5000 = 50
    // pixels. The volume becomes a double before the multiplication, so the product cannot
    // overflow an integer.
    if (largest > 0 && b > 24 && bar.volume > 0)
      height = Pixel(static_cast<double>(bar.volume) * (b - 24) / static_cast<double>(largest));
    c.Rectangle(left, a + b - height, Pixel(left + s - 1), a + b);
  }
}

void DrawKlineMacdPane(const KlineView& v, Canvas& c, int a, int b) {
  c.SetTextColor(kCaption);
  c.TextOut(5, a + 4, QStringLiteral("MACD(12,26,9)"));
  c.SetPen(kMacdLine);
  // Fixed scale: +10 at the pane's top, -10 at its bottom; values beyond
  // are clipped to the pane.
  const double mid = a + b / 2.0;
  // With a = 400 and b = 100 the zero line is at 450 and a value of 5 lands at 425.
  auto place = [&](double value) { return mid - (b / 2.0) * value / 10; };
  const double ymin = a, ymax = a + b;
  for (int i = 1; i <= Count(v); ++i) {
    const BarIndicators& cur = v.values[static_cast<size_t>(i - 1)];
    const int x = CentreX(v, i);
    // The first slot has no left neighbour to join, so it gets only its histogram bar.
    if (i >= 2) {
      const BarIndicators& prev = v.values[static_cast<size_t>(i - 2)];
      const int px = CentreX(v, i - 1);
      ClippedLine(c, px, place(prev.dif), x, place(cur.dif), ymin, ymax);
      ClippedLine(c, px, place(prev.dea), x, place(cur.dea), ymin, ymax);
    }
    c.SetBrush(cur.macd >= -kPriceEpsilon ? kRise : kFall);
    const int y0 = Pixel(mid);
    // A filled bar can be clamped where a line has to be clipped: a value of 15 would land at 375
    // in a pane starting at 400, and the bar simply stops at 400.
    const int y1 = Pixel(std::clamp(place(cur.macd), ymin, ymax));
    c.Rectangle(Pixel(x - 1), std::min(y0, y1), Pixel(x + 1), std::max(y0, y1));
  }
}

void DrawKlineKdjPane(const KlineView& v, Canvas& c, int a, int b) {
  c.SetTextColor(kCaption);
  c.TextOut(5, a + 4, QStringLiteral("KDJ(9,3,3)"));
  // Value 0 is at the pane's bottom and 120 at its top, which leaves the highest sixth free above
  // 100. With a = 400 and b = 120, a value of 100 lands at 420.
  auto place = [&](double value) { return a + b - b * value / 120; };
  const double ymin = a, ymax = a + b;
  // Starts at the second slot, because only lines are drawn here; a single bar shows none.
  for (int i = 2; i <= Count(v); ++i) {
    const BarIndicators& prev = v.values[static_cast<size_t>(i - 2)];
    const BarIndicators& cur = v.values[static_cast<size_t>(i - 1)];
    const int px = CentreX(v, i - 1), x = CentreX(v, i);
    c.SetPen(kKLine);
    ClippedLine(c, px, place(prev.k), x, place(cur.k), ymin, ymax);
    c.SetPen(kDLine);
    ClippedLine(c, px, place(prev.d), x, place(cur.d), ymin, ymax);
  }
}

void DrawKlineCrosshair(const KlineView& v, Canvas& c) {
  c.SetPen(kCrosshair);
  // The vertical line keeps to the price area, while the horizontal one spans the full width at
  // the cursor's row.
  c.Line(v.cursorX, v.layout.top, v.cursorX, v.layout.bottom);
  c.Line(0, v.cursorY, v.layout.width, v.cursorY);
}

void DrawKlineTooltip(const KlineView& v, Canvas& c) {
  if (!v.hasCursorBar) return;
  const KlineBar& b = v.cursorBar;
  const QString lines[5] = {
      QStringLiteral("时间:") + BarDateText(b.timestamp),
      QStringLiteral("开:") + Utf8Text(PriceText(b.open, 2)) + QStringLiteral(" 高:") +
          Utf8Text(PriceText(b.high, 2)) + QStringLiteral(" 低:") + Utf8Text(PriceText(b.low, 2)) +
          QStringLiteral(" 收:") + Utf8Text(PriceText(b.close, 2)),
      QStringLiteral("量:") + QString::number(static_cast<qlonglong>(b.volume)) +
          QStringLiteral(" 额:") + Utf8Text(PriceText(b.turnover, 0)),
      QStringLiteral("持仓增减:") + QString::number(b.openInterestDelta) + QStringLiteral(" 笔数:") +
          QString::number(b.tickCount),
      QStringLiteral("MA3:") + Utf8Text(PriceText(v.cursorValues.ma[0], 2)) +
          QStringLiteral(" MA4:") + Utf8Text(PriceText(v.cursorValues.ma[1], 2)),
  };
  // The box fits the widest line.
  int tw = 0;
  // The widths are measured before anything is drawn, because the box must be filled before the
  // text goes on top of it.
  for (const QString& line : lines) tw = std::max(tw, c.TextExtent(line).width());
  const int th = c.Metrics().height;
  const int x0 = 6, y0 = kKlineHeaderHeight + 6;
  // Five lines of 16 pixels give a height of 90, with 5 pixels free above and below the text.
  const int w = tw + 12, h = 5 * th + 10;
  c.SetPen(kTooltipBox);
  c.SetBrush(kTooltipBox);
  c.Rectangle(x0, y0, x0 + w, y0 + h);
  c.SetTextColor(kTooltipText);
  // The text starts at 12, which is x0 plus half of the 12 pixels added to the width; a change of
  // x0 has to move it as well.
  for (int i = 0; i < 5; ++i) c.TextOut(12, y0 + 5 + i * th, lines[i]);
}

// The frame comes first because it fills the area that the header, candles and axes use. The
// crosshair and the tooltip come last so that no candle or pane hides them.
void DrawKline(const KlineView& v, Canvas& c) {
  DrawKlineFrame(v, c);
  DrawKlineHeader(v, c);
  DrawKlineCandles(v, c);
  DrawKlineMaLines(v, c);
  DrawKlinePriceAxis(v, c);
  DrawKlineTimeAxis(v, c);
  if (v.layout.panes) DrawKlineLowerPanes(v, c);
  if (v.crosshair) {
    DrawKlineCrosshair(v, c);
    DrawKlineTooltip(v, c);
  }
}

}  // namespace plotwick

namespace plotwick {

QImage RenderKline(const KlineView& v, QSize size) {
  // The canvas belongs to this call and the view is only read, so a render needs no access to the
  // live state.
  ImageCanvas canvas(size, 0);
  DrawKline(v, canvas);
  return canvas.TakeImage();
}

}  // namespace plotwick
