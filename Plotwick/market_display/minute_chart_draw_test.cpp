/*
 * Draws minute charts onto a recording canvas and checks the text lines it keeps, so positions and
 * pens are compared without looking at pixels. A test builds a MinState, lets its setters work out
 * range and layout, passes it as the view to a drawing function, then searches the recording by
 * call name and a piece of text such as a pen or colour. Coordinates are read back from the
 * matching lines with sscanf. The last test renders real images and saves them as screenshots.
 */
#include "Plotwick/market_display/minute_chart_draw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Plotwick/components/recording_canvas.h"
#include "Plotwick/market_display/chart_test_bars.h"
#include "Plotwick/market_display/quote_builder.h"
#include "Plotwick/testing/gui_testing.h"
#include "common/qt/colorref.h"

namespace plotwick {
namespace {

using ostrevin::Rgb;

constexpr uint32_t kPriceLine = Rgb(0, 160, 255);
constexpr uint32_t kAverageLine = Rgb(255, 180, 0);

// The pen part of a recorded line. Two calls with equal coordinates are told apart by it, which is
// how the price line and the average line are counted separately.
std::string Pen(uint32_t colour) { return " pen=" + std::to_string(colour) + "/1/0"; }

std::vector<std::string> Find(const RecordingCanvas& c, const std::string& prefix, const std::string& needle) {
  std::vector<std::string> out;
  for (const std::string& l : c.Lines(prefix))
    if (l.find(needle) != std::string::npos) out.push_back(l);
  return out;
}

// No reference quote is set, so the previous close is 0 and the range comes from the points alone:
// three prices of 3500 give 3465 to 3535.
MinView ViewOf(const std::vector<MinutePoint>& pts, int w, int h) {
  MinState s;
  s.SetInstrument("rebar", "rb2410", 0);
  s.SetPoints(pts.data(), static_cast<int>(pts.size()));
  s.SetBounds(w, h);
  return s;
}

TEST(MinuteDrawTest, PolylineOverThePoints) {
  // n points at x = trunc(W * i / n): the last at the right edge.
  const std::vector<MinutePoint> three = {{0, 3500, 0}, {60, 3500, 0}, {120, 3500, 0}};
  RecordingCanvas c(600, 350);
  DrawMin(ViewOf(three, 600, 350), c);
  const auto lines = Find(c, "Line", Pen(kPriceLine));
  // Three points make two segments: x = 600 * 1 / 3 = 200, then 400, then 600. Nothing is drawn
  // from x = 0 to the first point.
  ASSERT_EQ(lines.size(), 2u);
  int x1, y1, x2, y2;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "Line %d,%d,%d,%d", &x1, &y1, &x2, &y2), 4);
  EXPECT_EQ(x1, 200);
  EXPECT_EQ(x2, 400);
  ASSERT_EQ(std::sscanf(lines[1].c_str(), "Line %d,%d,%d,%d", &x1, &y1, &x2, &y2), 4);
  EXPECT_EQ(x1, 400);
  EXPECT_EQ(x2, 600);
  EXPECT_TRUE(Find(c, "Line", Pen(kAverageLine)).empty());  // no averages given

  // No point: no line and no time labels; one point: no line, its date
  // is both labels.
  for (int n : {0, 1}) {
    RecordingCanvas k(600, 350);
    DrawMin(ViewOf(std::vector<MinutePoint>(three.begin(), three.begin() + n), 600, 350), k);
    EXPECT_TRUE(Find(k, "Line", Pen(kPriceLine)).empty()) << n;
    EXPECT_EQ(Find(k, "TextOut", "1970年1月1日").size(), n == 1 ? 2u : 0u) << n;
  }
}

TEST(MinuteDrawTest, AverageLineWhereThePointsCarryOne) {
  // Ten points have nine segments. Index 4 is an end of segments 3-4 and 4-5, so both drop out and
  // seven stay.
  std::vector<MinutePoint> pts = DayPoints(10);
  pts[4].average = 0;  // a gap: the segments on both sides of it go
  RecordingCanvas c(600, 350);
  DrawMinOverlayLine(ViewOf(pts, 600, 350), c);
  EXPECT_EQ(Find(c, "Line", Pen(kAverageLine)).size(), 9u - 2u);
}

TEST(MinuteDrawTest, HeaderOnANarrowCanvas) {
  // Below 120 pixels the step turns negative and the labels move left of 120.
  MinView v = ViewOf(DayPoints(5), 80, 350);
  RecordingCanvas c(80, 350);
  DrawMinHeader(v, c);
  const uint32_t grey = Rgb(128, 128, 128);
  std::vector<int> xs;
  // Grey picks out the four captions. They lie two steps apart, so a step of -5 moves them from
  // 120 down to 90 in tens.
  for (const std::string& l : Find(c, "TextOut", "color=" + std::to_string(grey))) {
    int x, y;
    ASSERT_EQ(std::sscanf(l.c_str(), "TextOut %d,%d", &x, &y), 2);
    xs.push_back(x);
  }
  EXPECT_EQ(xs, (std::vector<int>{120, 110, 100, 90}));  // step trunc(-40 / 8) = -5
}

TEST(MinuteDrawTest, HeaderBeforeTheFirstTrade) {
  // A reference quote before the open has LastPrice 0: no change of
  // -3470, no percent of -100, flat.
  MinState s;
  s.SetInstrument("rebar", "rb2410", 0);
  s.SetBounds(600, 350);
  // Refs takes the settlement first and the close second, so the reference here is 3470.
  // Subtracting it from a last price of 0 would give the -3470 that must not appear.
  s.SetReferenceQuote(QuoteBuilder("rb2410").Refs(3480, 3470));
  RecordingCanvas c(600, 350);
  DrawMinHeader(s, c);
  const std::string flat = "color=" + std::to_string(Rgb(156, 156, 156));
  EXPECT_EQ(Find(c, "TextOut", flat).size(), 4u);
  EXPECT_EQ(Find(c, "TextOut", "\"0.00%\"").size(), 1u);
  EXPECT_TRUE(Find(c, "TextOut", "-3470").empty());
}

// The label sits 10 pixels right of and below the cursor, and moves to the other side where it
// would not fit: x = 590 of 600 turns it left, y = 225 with the upper pane ending at 250 turns it
// above. The box size is taken from the recorded rectangle, so the check holds for whatever text
// the label carries.
TEST(MinuteDrawTest, CrosshairLabelFlipsAtTheEdges) {
  MinState s = ViewOf(DayPoints(100), 600, 350);
  struct Case {
    int x, y;
    bool left, above;
  } cases[] = {{100, 60, false, false}, {590, 60, true, false}, {100, 225, false, true}};
  for (const Case& k : cases) {
    s.crosshair = true;
    s.cursorX = k.x;
    s.cursorY = k.y;
    // The cursor fields are set directly, so the index has to be recomputed before drawing: x =
    // 100 with 100 points on 600 pixels gives trunc(16.67) = 16.
    s.CursorIndex();
    RecordingCanvas c(600, 350);
    DrawMinCrosshairLabel(s, c);
    const auto box = c.Lines("Rectangle");
    ASSERT_EQ(box.size(), 1u);
    int l, t, r, b;
    ASSERT_EQ(std::sscanf(box[0].c_str(), "Rectangle %d,%d,%d,%d", &l, &t, &r, &b), 4);
    EXPECT_EQ(l, k.left ? k.x - (r - l) - 10 : k.x + 10) << k.x;
    EXPECT_EQ(t, k.above ? k.y - (b - t) - 10 : k.y + 10) << k.y;
  }
}

TEST(MinuteDrawTest, FlatRangesAndNoPointsDrawSafely) {
  // A pushed quote with high = low = 0 (before the open) and points far
  // from it, a canvas 0 wide, a negative size.
  MinState s;
  s.SetInstrument("rebar", "rb2410", 0);
  std::vector<MinutePoint> pts = DayPoints(50);
  s.SetPoints(pts.data(), 50);
  // Pushed after the points, because SetPoints would replace the quote's range with one computed
  // from the prices.
  s.PushQuote(QuoteBuilder("rb2410").Volume(1));
  for (QSize size : {QSize(600, 350), QSize(0, 350), QSize(-5, -5)}) {
    // For the size -5 by -5 the height becomes 0 and the price area runs from top 24 to bottom
    // -20, so its height is negative. The canvas itself is kept at least 1 pixel in both
    // directions.
    s.SetBounds(size.width(), size.height());
    s.crosshair = true;
    s.cursorIndex = 3;
    RecordingCanvas c(std::max(size.width(), 1), std::max(size.height(), 1));
    DrawMin(s, c);
    RenderMin(s, QSize(std::max(size.width(), 1), std::max(size.height(), 1)));
  }
}

TEST(MinuteDrawTest, Screenshot) {
  MinState s;
  s.SetInstrument(testing::Gbk("螺纹钢").c_str(), "rb2410", 0);
  s.SetBounds(800, 420);
  s.SetReferenceQuote(QuoteBuilder("rb2410").Refs(3495, 3498).Last(3500));
  std::vector<MinutePoint> pts = DayPoints(225);
  s.SetPoints(pts.data(), 225);
  QuoteSnapshot q = QuoteBuilder("rb2410").Refs(3495, 3498).Last(pts.back().price).Volume(5120);
  s.PushQuote(q);
  // The pushed quote has high and low 0 and set its range from them. Giving the points again
  // brings the range back to their prices and the previous close 3498, while the reference stays
  // at the settlement 3495.
  s.SetPoints(pts.data(), 225);
  s.DoubleClick(500, 150);
  const QImage img = RenderMin(s, QSize(800, 420));
  EXPECT_FALSE(testing::SaveScreenshot(img, "minute_chart").empty());
  s.paneMode = 2;
  s.layout.pane = true;
  s.crosshair = false;
  testing::SaveScreenshot(RenderMin(s, QSize(800, 420)), "minute_chart_volume_caption");
}

}  // namespace
}  // namespace plotwick
