/*
 * Draws small scenes into an ImageCanvas, takes the result out as a QImage and checks it pixel by
 * pixel, or by the bounds of its ink where the exact shapes depend on the font. The shape tests
 * pin the edge rules: a line leaves out its end point and a box its right and bottom edges. The
 * cache tests draw the same scene with and without a TextRunCache and require equal pixels. The
 * last test needs no picture, since RecordingCanvas turns its drawing calls into lines of text
 * that can be compared.
 */
#include "Plotwick/components/canvas.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <functional>
#include <iterator>
#include <tuple>
#include <vector>

#include "Plotwick/components/recording_canvas.h"
#include "Plotwick/testing/gui_testing.h"
#include "common/qt/colorref.h"
#include "common/qt/fonts.h"

namespace plotwick {
namespace {

using ostrevin::Rgb;
using testing::AreaIs;
using testing::BoundsOf;
using testing::CountPixels;
using testing::InkBounds;
using testing::PixelAt;
using testing::SaveScreenshot;

constexpr uint32_t kWhite = 0xFFFFFF;
// Red and blue go through Rgb because the byte order matters for them: red is 0x0000FF here, not
// 0xFF0000. White reads the same in either order.
constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kBlue = Rgb(0, 0, 255);

TEST(CanvasTest, ColorrefHasRedInTheLowByte) {
  ImageCanvas c(QSize(4, 4), 0x0000FF);  // COLORREF 0x0000FF is red
  QImage img = c.TakeImage();
  // Reads the pixel through Qt alone, so that the byte order is settled before the next line
  // relies on PixelAt.
  EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(PixelAt(img, 3, 3), kRed);
  // Red 1 lands in the low byte, green 2 in the next and blue 3 in the third: 0x030201.
  EXPECT_EQ(ostrevin::ColorrefFromColor(QColor(1, 2, 3)), 0x030201u);
}

TEST(CanvasTest, LinesLeaveOutTheirEndPoint) {
  struct Case {
    int x1, y1, x2, y2;
    QRect drawn;  // exactly these pixels (straight lines)
  } cases[] = {
      {2, 5, 12, 5, QRect(2, 5, 10, 1)},   // left to right: 2..11
      {12, 6, 2, 6, QRect(3, 6, 10, 1)},   // right to left: 12..3
      {4, 1, 4, 9, QRect(4, 1, 1, 8)},     // down: 1..8
      {5, 9, 5, 1, QRect(5, 2, 1, 8)},     // up: 9..2
  };
  for (const Case& k : cases) {
    ImageCanvas c(QSize(16, 16), kWhite);
    c.SetPen(kRed);
    c.Line(k.x1, k.y1, k.x2, k.y2);
    QImage img = c.TakeImage();
    // The bounds show where the line starts and stops. Going from 12 to 2, the drawn pixels are 12
    // down to 3, so the rectangle starts at x 3 and is 10 wide.
    EXPECT_EQ(BoundsOf(img, kRed), k.drawn) << k.x1 << "," << k.y1 << " -> " << k.x2 << "," << k.y2;
    // Bounds alone would accept a line with gaps. A count equal to the area, 10 * 1 for the first
    // case, shows that the rectangle is filled.
    EXPECT_EQ(CountPixels(img, img.rect(), kRed), k.drawn.width() * k.drawn.height());
  }
  // A diagonal: the start is drawn, the end is not, one pixel per column.
  ImageCanvas c(QSize(16, 16), kWhite);
  c.SetPen(kBlue);
  c.Line(1, 1, 9, 9);
  // Red appears nowhere else on this canvas, so one red pixel would be enough to show that the
  // null pen drew.
  c.SetPen(kRed, 1, PenStyle::kNull);
  c.Line(0, 0, 10, 0);  // a null pen draws nothing
  QImage img = c.TakeImage();
  EXPECT_EQ(PixelAt(img, 1, 1), kBlue);
  EXPECT_EQ(PixelAt(img, 8, 8), kBlue);
  EXPECT_EQ(PixelAt(img, 9, 9), kWhite);
  // Columns 1 to 8 with one pixel each make 8; the end at (9, 9) would be the ninth.
  EXPECT_EQ(CountPixels(img, img.rect(), kBlue), 8);
  EXPECT_EQ(CountPixels(img, img.rect(), kRed), 0);
}

TEST(CanvasTest, RectanglesCoverLeftTopButNotRightBottom) {
  ImageCanvas c(QSize(20, 20), kWhite);
  c.SetPen(kRed);
  c.SetBrush(kBlue);
  c.Rectangle(2, 3, 12, 10);  // pixels x 2..11, y 3..9
  // Covers x 14..17 and y 14..15, with the right and bottom edges left out as for Rectangle.
  c.FillRect(14, 14, 18, 16, kRed);
  c.SetNullBrush();
  c.Rectangle(14, 2, 18, 6);
  QImage img = c.TakeImage();
  SaveScreenshot(img, "canvas_rectangles");
  // The one pixel outline takes a column or row from each side of x 2..11, y 3..9, which leaves x
  // 3..10 and y 4..8: 8 by 5 blue pixels.
  EXPECT_EQ(BoundsOf(img, kBlue), QRect(3, 4, 8, 5));  // the inside
  EXPECT_TRUE(AreaIs(img, QRect(2, 3, 10, 1), kRed));  // top edge
  EXPECT_TRUE(AreaIs(img, QRect(2, 9, 10, 1), kRed));  // bottom edge at b - 1
  EXPECT_TRUE(AreaIs(img, QRect(11, 3, 1, 7), kRed));  // right edge at r - 1
  EXPECT_EQ(PixelAt(img, 12, 5), kWhite);
  EXPECT_EQ(PixelAt(img, 5, 10), kWhite);
  EXPECT_TRUE(AreaIs(img, QRect(14, 14, 4, 2), kRed));
  EXPECT_EQ(PixelAt(img, 18, 15), kWhite);
  EXPECT_EQ(PixelAt(img, 15, 3), kWhite);  // hollow
  // The outline of a 4 by 4 box is 16 pixels less the 2 by 2 hollow, so 12. The count is limited
  // to this box because the other shapes are red too.
  EXPECT_EQ(CountPixels(img, QRect(14, 2, 4, 4), kRed), 12);
}

TEST(CanvasTest, GradientsRunDownOrAcrossToTheExactEndColours) {
  ImageCanvas c(QSize(40, 40), kWhite);
  c.GradientBox(0, 0, 20, 20, kRed, kBlue, kGradientDown);
  // Starts at x 20, where the first box ends without drawing, so the two gradients touch but do
  // not overlap.
  c.GradientBox(20, 0, 40, 20, kRed, kBlue, kGradientAcross);
  QImage img = c.TakeImage();
  SaveScreenshot(img, "canvas_gradients");
  EXPECT_EQ(PixelAt(img, 5, 0), kRed);
  // The end colour must be reached on row 19, the last one inside the box, not on the excluded row
  // 20.
  EXPECT_EQ(PixelAt(img, 5, 19), kBlue);
  EXPECT_EQ(PixelAt(img, 0, 10), PixelAt(img, 19, 10));  // rows are one colour
  EXPECT_EQ(PixelAt(img, 20, 5), kRed);
  EXPECT_EQ(PixelAt(img, 39, 5), kBlue);
  // The counterpart for the box that runs across: a column keeps one colour from top to bottom.
  EXPECT_EQ(PixelAt(img, 30, 0), PixelAt(img, 30, 19));
  EXPECT_EQ(PixelAt(img, 5, 20), kWhite);
}

TEST(CanvasTest, TextSitsAtItsTopLeftInTheFallbackCjkFont) {
  ImageCanvas c(QSize(200, 60), kWhite);
  c.SetFont(QStringLiteral("微软雅黑"), 12);
  c.SetTextColor(kRed);
  c.TextOut(10, 20, QStringLiteral("当前列表无记录！"));
  const TextMetrics m = c.Metrics();
  const QSize extent = c.TextExtent(QStringLiteral("当前列表无记录！"));
  QImage img = c.TakeImage();
  SaveScreenshot(img, "canvas_text");
  // 12 points are 16 pixels at 96 dpi: a CJK character is about 16 wide.
  EXPECT_EQ(ostrevin::PointsToPixels(12), 16);
  EXPECT_EQ(ostrevin::PointsToPixels(9), 12);
  // The text has eight full-width characters, 8 * 16 = 128 pixels by the rule above. The range 112
  // to 144 leaves room for the advances of different fonts.
  EXPECT_GE(extent.width(), 8 * 14);
  EXPECT_LE(extent.width(), 8 * 18);
  EXPECT_GE(m.height, 16);
  const QRect ink = InkBounds(img, kWhite);
  ASSERT_FALSE(ink.isNull());
  // Glyphs rarely start right at their origin, so the ink may begin up to 3 pixels to the right of
  // x 10, but not to the left of it.
  EXPECT_GE(ink.left(), 10);
  EXPECT_LE(ink.left(), 13);
  EXPECT_GE(ink.top(), 20);
  EXPECT_LE(ink.bottom(), 20 + m.height);
  EXPECT_GT(CountPixels(img, ink, kRed), 20);  // drawn in the text colour
  QFont f = ostrevin::MakeFont(QStringLiteral("微软雅黑"), 9);
  // QFontInfo reports the font that Qt really picked, whereas QFont::family would just repeat the
  // name asked for.
  const QString family = QFontInfo(f).family();
  EXPECT_TRUE(family.contains("WenQuanYi") || family.contains("YaHei") || family.contains("Noto"))
      << family.toStdString();
}

TEST(CanvasTest, DrawTextAlignsInsideItsBoxAndClips) {
  ImageCanvas c(QSize(200, 40), kWhite);
  c.SetTextColor(kBlue);
  c.DrawText(0, 0, 200, 40, QStringLiteral("居中"), kDtCenter | kDtVCenter | kDtSingleLine);
  c.DrawText(0, 0, 200, 40, QStringLiteral("R"), kDtRight | kDtSingleLine);
  c.DrawText(0, 0, 6, 40, QStringLiteral("WWWW"), kDtLeft);  // cut at x 6
  QImage img = c.TakeImage();
  SaveScreenshot(img, "canvas_draw_text");
  // The crop to x 40..159 keeps the other two texts out of the measurement. Moving the result by
  // 40 brings it back to canvas coordinates, where the middle of the box is (100, 20).
  const QRect centre = InkBounds(img.copy(QRect(40, 0, 120, 40)), kWhite).translated(40, 0);
  EXPECT_NEAR(centre.center().x(), 100, 3);
  EXPECT_NEAR(centre.center().y(), 20, 4);
  // Without kDtVCenter the letter stays at the top, so the upper 20 rows of the right end must
  // hold some of it.
  EXPECT_GT(CountPixels(img, QRect(180, 0, 20, 20), kBlue), 0);
  EXPECT_EQ(CountPixels(img, QRect(6, 0, 30, 40), kBlue), 0);
}

TEST(CanvasTest, TextStateChangedBetweenCallsTakesEffect) {
  // One canvas keeps its font and text pen from call to call; each piece
  // must still come out as a fresh canvas draws it alone.
  const QString face = QStringLiteral("微软雅黑");
  const QString text = QStringLiteral("IF2501 沪深");
  struct Piece {
    int top;  // the piece draws in rows [top, top + 25), and nothing else does
    uint32_t ink;
    std::function<void(Canvas&)> draw;
  };
  // The pieces use bands of 25 rows, and six of them fill the 150 rows of the canvas. Their order
  // matters: each one starts from the font, pen and colour the one before left behind.
  const std::vector<Piece> pieces = {
      {0, kRed, [&](Canvas& c) { c.SetFont(face, 9), c.SetTextColor(kRed), c.TextOut(2, 2, text); }},
      {25, kRed, [&](Canvas& c) { c.SetFont(face, 16, true), c.SetTextColor(kRed), c.TextOut(2, 26, text); }},
      {50, kBlue,
       [&](Canvas& c) { c.SetFont(face, 9), c.SetTextColor(kBlue), c.DrawText(0, 50, 200, 75, text, kDtCenter); }},
      // The same font and colour again, after DrawText's own painter state.
      {75, kBlue, [&](Canvas& c) { c.SetFont(face, 9), c.SetTextColor(kBlue), c.TextOut(2, 77, text); }},
      // An outline in another pen, then text in the unchanged text colour.
      {100, kRed, [&](Canvas& c) { c.SetPen(kRed), c.SetNullBrush(), c.Ellipse(2, 102, 40, 120); }},
      {125, kBlue, [&](Canvas& c) { c.SetFont(face, 16, true), c.SetTextColor(kBlue), c.TextOut(2, 126, text); }},
  };
  TextRunCache runs;
  // The cast gives both list elements the same type, which the loop needs to deduce its list. The
  // first pass runs without a cache, the second with one.
  for (TextRunCache* cache : {static_cast<TextRunCache*>(nullptr), &runs}) {
    SCOPED_TRACE(cache ? "with shaped texts kept" : "shaped each time");
    ImageCanvas together(QSize(200, 150), kWhite, cache);
    std::vector<int> heights;
    for (const Piece& p : pieces) {
      p.draw(together);
      // Read straight after the piece, while its font is still set. The ellipse sets no font, so
      // its entry repeats the height of the piece before.
      heights.push_back(together.Metrics().height);
    }
    EXPECT_LT(heights[0], heights[1]);
    // Going back to 9 points after 16 bold must bring back the first height, not keep metrics from
    // the larger font.
    EXPECT_EQ(heights[2], heights[0]);
    EXPECT_EQ(heights[5], heights[1]);
    const QImage all = together.TakeImage();
    if (!cache) SaveScreenshot(all, "canvas_text_state");
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The reference canvas gets no cache in either pass, so the cached pass is also compared
      // with uncached drawing.
      ImageCanvas alone(QSize(200, 150), kWhite);
      pieces[i].draw(alone);
      const QImage one = alone.TakeImage();
      const QRect area(0, pieces[i].top, 200, 25);
      EXPECT_EQ(all.copy(area), one.copy(area)) << "piece " << i;
      // Two blank bands would be equal as well, so the piece must have left some of its own
      // colour.
      EXPECT_GT(CountPixels(one, area, pieces[i].ink), 0) << "piece " << i;
    }
  }
}

TEST(CanvasTest, KeptShapedTextsDrawTheSamePixelsAcrossPicturesAndFonts) {
  // Mixed scripts and fallback faces, blanks at the ends, a text in two
  // fonts, drawn cold and then from the kept shapes by later canvases.
  const QString texts[] = {QStringLiteral("71230"), QStringLiteral("09:30:01:500"), QStringLiteral(" -0.37% "),
                           QStringLiteral("IF2501 沪深"), QStringLiteral("当前列表无记录！"),
                           QStringLiteral("AVWaffi"), QStringLiteral("序")};
  // Lays the seven texts out in four columns of 100 pixels and two rows 24 apart. The three fonts
  // take blocks of 52 rows, 156 in all, which fits the height of 160.
  auto draw = [&](TextRunCache* cache) {
    ImageCanvas c(QSize(400, 160), kWhite, cache);
    int y = 0;
    for (const auto& [face, points, bold] : {std::tuple{QStringLiteral("微软雅黑"), 9, false},
                                             std::tuple{QStringLiteral("微软雅黑"), 12, true},
                                             std::tuple{QStringLiteral("宋体"), 9, false}}) {
      c.SetFont(face, points, bold);
      for (size_t i = 0; i < std::size(texts); ++i) {
        c.SetTextColor(i % 2 ? kRed : kBlue);
        c.TextOut(static_cast<int>(i % 4) * 100 + 1, y + static_cast<int>(i / 4) * 24, texts[i]);
      }
      y += 52;
    }
    return c.TakeImage();
  };
  const QImage plain = draw(nullptr);
  TextRunCache runs;
  EXPECT_EQ(draw(&runs), plain);
  // Seven texts in three fonts make 21 kept entries: the same text in another font counts as a
  // separate one.
  EXPECT_EQ(runs.size(), 3 * static_cast<int>(std::size(texts)));
  EXPECT_EQ(draw(&runs), plain);  // every text from the kept shapes
  EXPECT_EQ(runs.size(), 3 * static_cast<int>(std::size(texts)));

  // Full: the cache starts again and still draws right.
  {
    ImageCanvas c(QSize(100, 20), kWhite, &runs);
    // Fills the cache up to its limit with number texts that are not in it yet, starting at 21,
    // the size it has by now.
    for (int i = runs.size(); i < TextRunCache::kMaxTexts; ++i) c.TextOut(0, 0, QString::number(i));
    EXPECT_EQ(runs.size(), TextRunCache::kMaxTexts);
    c.TextOut(0, 0, QStringLiteral("one more"));
    // The text that no longer fits empties the cache and is then the one entry left.
    EXPECT_EQ(runs.size(), 1);
  }
  // The earlier shapes are gone by now, so this drawing has to build them again and still match.
  EXPECT_EQ(draw(&runs), plain);
}

TEST(CanvasTest, RecordingCanvasLogsStateAndHasFixedMetrics) {
  RecordingCanvas r(100, 50);
  r.SetPen(255, 2, PenStyle::kDot);
  r.Line(0, 0, 10, 0);
  r.SetNullBrush();
  r.Rectangle(1, 2, 3, 4);
  r.SetTextColor(65535);
  r.SetFont(QStringLiteral("微软雅黑"), 9, true);
  r.TextOut(4, 2, QStringLiteral("IF2501 沪深"));
  // The setters leave no lines of their own; the state they set shows up in the drawing calls that
  // use it. The line therefore lists just the pen, while the rectangle adds its null brush.
  EXPECT_EQ(r.log(), (std::vector<std::string>{
                         "Line 0,0,10,0 pen=255/2/2",
                         "Rectangle 1,2,3,4 pen=255/2/2 brush=null",
                         "TextOut 4,2 color=65535 font=微软雅黑/9/bold \"IF2501 沪深\"",
                     }));
  // 9 points = 12 px: ASCII 6 wide, CJK 12.
  EXPECT_EQ(r.TextExtent(QStringLiteral("IF2501 沪深")), QSize(7 * 6 + 2 * 12, 15));
  // TextExtent was called just before, so a count of one also shows that measuring is not logged
  // as drawing.
  EXPECT_EQ(r.Lines("Text").size(), 1u);
}

}  // namespace
}  // namespace plotwick
