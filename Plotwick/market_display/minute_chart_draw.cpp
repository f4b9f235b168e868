/*
 * Paints the minute chart from a MinView that it only reads, so the same view can be drawn whole
 * or piece by piece. DrawMin fixes the order, and later pieces cover earlier ones: backgrounds
 * first, then lines and labels, with the crosshair on top. Price lines and the reference line
 * share one price-to-pixel scale, taken from the view's layout and range. RenderMin runs the whole
 * sequence on an image canvas.
 */
#include "Plotwick/market_display/minute_chart_draw.h"

#include <algorithm>
#include <cmath>

#include "Plotwick/market_display/chart_math.h"
#include "Plotwick/market_display/chart_text.h"
#include "Plotwick/market_display/display_common.h"
#include "Plotwick/components/canvas.h"
#include "common/shared_routines.h"

namespace plotwick {

namespace {

constexpr uint32_t kHeaderBand = Rgb(25, 25, 45);
constexpr uint32_t kPriceBackground = Rgb(15, 15, 30);
constexpr uint32_t kLowerBackground = Rgb(10, 10, 25);
constexpr uint32_t kGrid = Rgb(50, 50, 70);
constexpr uint32_t kTitle = Rgb(223, 186, 9);
constexpr uint32_t kPriceLabel = Rgb(156, 156, 156);
constexpr uint32_t kLabel = Rgb(128, 128, 128);
// These two colour the axis percentages; the header's values take their colour from UpDownColor
// instead.
constexpr uint32_t kPercentUp = Rgb(255, 0, 0);
constexpr uint32_t kPercentDown = Rgb(0, 255, 0);
constexpr uint32_t kPriceLine = Rgb(0, 160, 255);
constexpr uint32_t kAverageLine = Rgb(255, 180, 0);
constexpr uint32_t kCaption = Rgb(192, 192, 192);
constexpr uint32_t kCrosshair = Rgb(100, 100, 120);
constexpr uint32_t kLabelBox = Rgb(30, 50, 200);
constexpr uint32_t kLabelText = Rgb(255, 255, 255);

PriceScale Scale(const MinView& v) {
  return PriceScale{static_cast<double>(v.layout.top), static_cast<double>(v.layout.bottom),
                    v.range.hi, v.range.lo};
}

int Count(const MinView& v) { return static_cast<int>(v.points.size()); }

// Leaves a 5 pixel margin: text 40 wide against an edge at 600 starts at x = 555.
void RightAligned(Canvas& c, int rightEdge, int y, const QString& text) {
  c.TextOut(rightEdge - c.TextExtent(text).width() - 5, y, text);
}

// A polyline over the points' x positions, clipped to the price area (a
// pushed quote's range need not hold every point); value(i) gives the
// price of point i (0-based) or false where the point has none.
template <typename Value>
void Polyline(const MinView& v, Canvas& c, Value value) {
  const int n = Count(v);
  const PriceScale p = Scale(v);
  bool havePrev = false;
  double px = 0, py = 0;
  for (int i = 1; i <= n; ++i) {
    double price;
    if (!value(i - 1, price)) {
      // A missing point breaks the line instead of being bridged. With point 3 of 5 missing,
      // segments 1-2 and 4-5 are drawn and nothing joins 2 to 4.
      havePrev = false;
      continue;
    }
    const double x = MinPointX(v.layout.width, i, n), y = p.Place(price);
    if (havePrev) {
      // Clipping works on copies, so the next segment still starts from the true point and keeps
      // its slope.
      double x1 = px, y1 = py, x2 = x, y2 = y;
      if (ClipToBand(x1, y1, x2, y2, v.layout.top, v.layout.bottom))
        c.Line(Pixel(x1), Pixel(y1), Pixel(x2), Pixel(y2));
    }
    px = x;
    py = y;
    havePrev = true;
  }
}

}  // namespace

void DrawMinFrame(const MinView& v, Canvas& c) {
  const int w = v.layout.width;
  c.FillRect(0, 0, w, v.layout.upper, kPriceBackground);
  c.SetPen(kGrid);
  const double top = v.layout.top, bottom = v.layout.bottom;
  // Quarter lines below the top edge, the last one on the bottom edge: an area from 24 to 324 gets
  // lines at 99, 174, 249 and 324.
  for (int i = 1; i <= 4; ++i) {
    const int y = Pixel(top + i * (bottom - top) / 4);
    c.Line(0, y, w, y);
  }
}

void DrawMinHeader(const MinView& v, Canvas& c) {
  const int w = v.layout.width;
  const double last = v.current.LastPrice;
  // Before the first trade LastPrice is 0: no change against the reference
  // and no percent, drawn flat.
  const bool traded = std::fabs(last) > kPriceEpsilon;
  // The change is taken against reference but the percentage against PreSettlementPrice, so their
  // signs can differ. With reference 3500, settlement 3520 and a last price of 3510, the change is
  // +10 while the percentage is negative; all values take the colour of the change.
  const double change = traded ? last - v.reference : 0.0;
  const double preSettle = v.current.PreSettlementPrice;
  const double percent = traded ? ostrevin::PercentChange(last, preSettle, 0) : 0.0;
  const uint32_t valueColour = UpDownColor(change, 0);
  // DrawMinFrame fills from y = 0, so the header has to be painted after it or its band would be
  // covered.
  c.FillRect(0, 0, w, kMinHeaderHeight, kHeaderBand);
  c.SetPen(kGrid);
  c.Line(0, 23, w, 23);
  c.SetTextColor(kTitle);
  c.TextOut(5, 4, Utf8Text(v.nameText) + QStringLiteral("  [") + Utf8Text(v.codeText) + QStringLiteral("]"));
  // Narrow charts give a negative step: the labels move left of x = 120.
  const int step = std::min((w - 120) / 8, 40);
  const QString texts[8] = {
      QStringLiteral("最新："), Utf8Text(PriceText(last, v.decimals)),
      QStringLiteral("涨幅："), Utf8Text(PriceText(percent, 2)) + QStringLiteral("%"),
      QStringLiteral("涨跌："), Utf8Text(PriceText(change, v.decimals)),
      QStringLiteral("现量："), QString::number(static_cast<qlonglong>(v.currentVolume)),
  };
  // Odd entries are captions drawn from the left of their slot, even ones are values aligned to
  // the right of theirs. At a width of 600 the step is 40: the first caption starts at 120, its
  // value ends at 195 and the next caption starts at 200.
  for (int i = 1; i <= 8; ++i) {
    const QString& t = texts[i - 1];
    if (i % 2 == 1) {
      c.SetTextColor(kLabel);
      c.TextOut((i - 1) * step + 120, 4, t);
    } else {
      c.SetTextColor(valueColour);
      c.TextOut(i * step + 120 - c.TextExtent(t).width() - 5, 4, t);
    }
  }
}

void DrawMinPriceAxis(const MinView& v, Canvas& c) {
  if (v.range.empty) return;
  const double top = v.layout.top, bottom = v.layout.bottom;
  const double ref = v.reference;
  // Guards the division below. With a reference near 0 the percentages and the reference line are
  // left out, but the prices are still labelled.
  const bool haveRef = std::fabs(ref) > kPriceEpsilon;
  for (int i = 1; i <= 5; ++i) {
    // Five evenly spaced values from hi down to lo: 110 and 100 give 110, 107.5, 105, 102.5 and
    // 100. The y on the next line steps by the same quarters, so labels sit on the grid lines of
    // DrawMinFrame.
    const double value = v.range.hi - (i - 1) * (v.range.hi - v.range.lo) / 4;
    const int y = Pixel(top + (i - 1) * (bottom - top) / 4);
    c.SetTextColor(kPriceLabel);
    RightAligned(c, v.layout.width, y - 8, Utf8Text(PriceText(value, 2)));
    if (haveRef) {
      // Kept in single precision, as the labels always were; clamped first
      // so that no double lies outside the float range.
      const float percent = static_cast<float>(std::clamp((value - ref) / ref * 100, -1e30, 1e30));
      // A value equal to the reference counts as up; the tolerance keeps a tiny negative rounding
      // error from turning it to the down colour.
      c.SetTextColor(percent >= -kPriceEpsilon ? kPercentUp : kPercentDown);
      RightAligned(c, v.layout.width, y + 8, Utf8Text(PriceText(percent, 2)) + QStringLiteral("%"));
    }
  }
  const int y = Scale(v).Y(ref);
  if (haveRef && y >= v.layout.top && y <= v.layout.bottom) {  // not across the header or panes
    c.SetPen(kGrid);
    c.Line(0, y, v.layout.width, y);
  }
}

void DrawMinPriceLine(const MinView& v, Canvas& c) {
  c.SetPen(kPriceLine);
  Polyline(v, c, [&](int i, double& price) {
    price = v.points[static_cast<size_t>(i)].price;
    // Every point counts as having a price, so this line has no gaps.
    return true;
  });
}

void DrawMinOverlayLine(const MinView& v, Canvas& c) {
  c.SetPen(kAverageLine);
  Polyline(v, c, [&](int i, double& price) {
    price = v.points[static_cast<size_t>(i)].average;
    // An average of about 0 means the point has none; the line breaks there instead of diving to
    // the bottom of the chart.
    return std::fabs(price) > kPriceEpsilon;
  });
}

void DrawMinTimeAxis(const MinView& v, Canvas& c) {
  const int w = v.layout.width, u = v.layout.upper;
  c.SetPen(kGrid);
  c.Line(0, u - 20, w, u - 20);
  for (int i = 1; i <= 8; ++i) {
    // Eighths of the width, the last tick on the right edge: 800 pixels give 100, 200 and so on up
    // to 800.
    const int x = Pixel(static_cast<double>(w) * i / 8);
    c.Line(x, v.layout.bottom, x, u - 20 + 5);
  }
  // front() and back() need at least one point; without any, the axis and its ticks are still
  // drawn.
  if (v.points.empty()) return;
  c.SetTextColor(kLabel);
  c.TextOut(5, u - 16, BarDateText(v.points.front().time));
  RightAligned(c, w, u - 16, BarDateText(v.points.back().time));
}

void DrawMinLowerPane(const MinView& v, Canvas& c) {
  const int w = v.layout.width, u = v.layout.upper;
  c.FillRect(0, u, w, v.layout.height, kLowerBackground);
  c.SetPen(kGrid);
  c.Line(0, u, w, u);
  c.Line(0, u + 22, w, u + 22);
  // A mode outside 0 to 2 leaves the pane with its background and two rules but no caption.
  switch (v.paneMode) {
    case 0: DrawMinMacdCaption(v, c, u, v.layout.lower); break;
    case 1: DrawMinKdjCaption(v, c, u, v.layout.lower); break;
    case 2: DrawMinVolumeCaption(v, c, u, v.layout.lower); break;
    default: break;
  }
}

// The captions are fixed text placed from top alone. The view and height go unused, but keep the
// three signatures alike for their callers.
void DrawMinMacdCaption(const MinView&, Canvas& c, int top, int) {
  c.SetTextColor(kCaption);
  c.TextOut(5, top + 4, QStringLiteral("MACD(12,26,9)"));
}

void DrawMinKdjCaption(const MinView&, Canvas& c, int top, int) {
  c.SetTextColor(kCaption);
  c.TextOut(5, top + 4, QStringLiteral("KDJ(9,3,3)"));
}

void DrawMinVolumeCaption(const MinView&, Canvas& c, int top, int) {
  c.SetTextColor(kCaption);
  c.TextOut(5, top + 4, QStringLiteral("成交量"));
}

void DrawMinCrosshair(const MinView& v, Canvas& c) {
  c.SetPen(kCrosshair);
  // The vertical line stays within the price area, while the horizontal one spans the full width
  // at cursorY.
  c.Line(v.cursorX, v.layout.top, v.cursorX, v.layout.bottom);
  c.Line(0, v.cursorY, v.layout.width, v.cursorY);
}

void DrawMinCrosshairLabel(const MinView& v, Canvas& c) {
  const int n = Count(v);
  // cursorIndex is 1-based; a value outside the current points draws no label, which also keeps
  // the lookup below in bounds.
  if (v.cursorIndex < 1 || v.cursorIndex > n) return;
  const MinutePoint& p = v.points[static_cast<size_t>(v.cursorIndex - 1)];
  const QString text =
      BarDateText(p.time) + QStringLiteral(" 价格:") + Utf8Text(PriceText(p.price, 2));
  // The extra 12 and 6 pixels become margins of 6 at each side and 3 above and below the text.
  const int m = c.TextExtent(text).width() + 12, u = c.Metrics().height + 6;
  int l = v.cursorX + 10;
  // Flips the box to the left of the cursor when it would pass the right edge: width 600, cursor
  // 550 and a box of 120 give 420 instead of 560. The vertical test does the same against the
  // bottom of the price area.
  if (l + m - v.layout.width > 0) l = v.cursorX - m - 10;
  int t = v.cursorY + 10;
  if (t + u - v.layout.bottom > 0) t = v.cursorY - u - 10;
  c.SetPen(kCrosshair);
  c.SetBrush(kLabelBox);
  c.Rectangle(l, t, l + m, t + u);
  c.SetTextColor(kLabelText);
  c.TextOut(l + 6, t + 3, text);
}

void DrawMin(const MinView& v, Canvas& c) {
  DrawMinFrame(v, c);
  DrawMinHeader(v, c);
  DrawMinPriceLine(v, c);
  DrawMinOverlayLine(v, c);
  DrawMinPriceAxis(v, c);
  DrawMinTimeAxis(v, c);
  if (v.layout.pane) DrawMinLowerPane(v, c);
  if (v.crosshair) {
    DrawMinCrosshair(v, c);
    DrawMinCrosshairLabel(v, c);
  }
}

}  // namespace plotwick

namespace plotwick {

// size only sets the image; positions come from v.layout, so the view should already be laid out
// for that size.
QImage RenderMin(const MinView& v, QSize size) {
  ImageCanvas canvas(size, 0);
  DrawMin(v, canvas);
  return canvas.TakeImage();
}

}  // namespace plotwick
