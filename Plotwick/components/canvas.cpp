/*
 * Paints the canvas primitives into a QImage through a QPainter that is made at the first draw and
 * ended by TakeImage. Solid upright outlines, straight one-pixel lines and fills become exact
 * pixel rectangles; other shapes go through Qt pens and brushes. The drawing state lives in the
 * base class, and its font serial tells the painter's font, the metrics and the shaped texts when
 * they are stale. Shapes that set their own pen call ForgetTextPen first, or the next text could
 * take that pen's colour.
 */
#include "Plotwick/components/canvas.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "common/qt/colorref.h"
#include "common/qt/fonts.h"

namespace plotwick {

using ostrevin::ColorFromColorref;

void Canvas::SetFont(const QString& face, int points, bool bold) {
  // Setting the same font again keeps the serial, so nothing derived from the font is rebuilt.
  if (face == font_face_ && points == font_points_ && bold == font_bold_) return;
  font_face_ = face;
  font_points_ = points;
  font_bold_ = bold;
  font_.reset();
  ++font_serial_;
}

const QFont& Canvas::font() {
  if (!font_) font_ = std::make_unique<QFont>(ostrevin::MakeFont(font_face_, font_points_, font_bold_));
  return *font_;
}

class ImageCanvas::Painter : public QPainter {
 public:
  explicit Painter(QImage* image) : QPainter(image) { setRenderHint(QPainter::Antialiasing, false); }
};

TextRunCache::Texts* TextRunCache::TextsOf(const QString& face, int points, bool bold) {
  // The key joins face, points and a bold mark: Arial, 9, bold gives "Arial/9/b".
  return &fonts_[face + QLatin1Char('/') + QString::number(points) + (bold ? QStringLiteral("/b") : QString())];
}

// Called before each insert, so count_ already includes the coming text; that is why it restarts
// at 1, not 0. Clearing fonts_ invalidates every pointer TextsOf gave out, which the new
// generation signals.
void TextRunCache::MakeRoom() {
  if (count_ < kMaxTexts) {
    ++count_;
    return;
  }
  fonts_.clear();
  count_ = 1;
  ++generation_;
}

// A side below 1 is raised to 1, since a null image cannot be painted on: 0 x 50 becomes 1 x 50.
ImageCanvas::ImageCanvas(QSize size, uint32_t background, TextRunCache* runs)
    : image_(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32), runs_(runs) {
  image_.fill(ColorFromColorref(background));
}

// Defined here because unique_ptr needs the complete Painter type to delete it.
ImageCanvas::~ImageCanvas() = default;

ImageCanvas::Painter& ImageCanvas::painter() {
  if (!painter_) painter_ = std::make_unique<Painter>(&image_);
  return *painter_;
}

// A draw after this makes a new painter with Qt's default font and pen, so the record of what the
// old one held is dropped as well.
QImage ImageCanvas::TakeImage() {
  painter_.reset();
  painter_font_serial_ = 0;
  painter_text_pen_valid_ = false;
  return image_;
}

ImageCanvas::Painter& ImageCanvas::TextPainter() {
  Painter& p = painter();
  if (painter_font_serial_ != font_serial()) {
    p.setFont(font());
    painter_font_serial_ = font_serial();
  }
  // A separate flag is needed because 0 is a real colour, black.
  if (!painter_text_pen_valid_ || painter_text_pen_ != text_color()) {
    p.setPen(ColorFromColorref(text_color()));
    painter_text_pen_ = text_color();
    painter_text_pen_valid_ = true;
  }
  return p;
}

const TextMetrics& ImageCanvas::CachedMetrics() {
  if (metrics_serial_ != font_serial()) {
    QFontMetrics m(font());
    metrics_.ascent = m.ascent();
    metrics_.descent = m.descent();
    metrics_.height = m.height();
    metrics_.averageCharWidth = m.averageCharWidth();
    metrics_serial_ = font_serial();
  }
  return metrics_;
}

namespace {

QPen MakePen(const Canvas& c) {
  if (c.pen_style() == PenStyle::kNull) return QPen(Qt::NoPen);
  QPen pen(ColorFromColorref(c.pen_color()));
  pen.setWidth(c.pen_width() > 1 ? c.pen_width() : 0);  // 0: cosmetic one pixel
  // A flat cap leaves out the end point, as GDI lines do.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  // Dash lengths count in pen widths: at width 3, kDash draws 18 pixels and skips 6.
  switch (c.pen_style()) {
    case PenStyle::kDash: pen.setDashPattern({6, 2}); break;
    case PenStyle::kDot: pen.setDashPattern({1, 1}); break;
    default: break;
  }
  return pen;
}

// Orders swapped edges and keeps r and b excluded: (10, 0, 4, 5) covers x 4 to 9 and y 0 to 4.
QRect Area(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return QRect(l, t, r - l, b - t);
}

}  // namespace

void ImageCanvas::Line(int x1, int y1, int x2, int y2) {
  if (pen_style() == PenStyle::kNull || (x1 == x2 && y1 == y2)) return;
  Painter& p = painter();
  if (pen_style() == PenStyle::kSolid && pen_width() == 1 && (x1 == x2 || y1 == y2)) {
    // Straight lines are exact runs of pixels, end point left out.
    QRect run;
    // A backward line keeps its start and drops its end: from y 10 to y 4 it fills y 5 to 10.
    if (x1 == x2)
      run = y2 > y1 ? QRect(x1, y1, 1, y2 - y1) : QRect(x1, y2 + 1, 1, y1 - y2);
    else
      run = x2 > x1 ? QRect(x1, y1, x2 - x1, 1) : QRect(x2 + 1, y1, x1 - x2, 1);
    p.fillRect(run, ColorFromColorref(pen_color()));
    return;
  }
  ForgetTextPen();
  p.setPen(MakePen(*this));
  p.drawLine(x1, y1, x2, y2);
}

void ImageCanvas::Polyline(const QPoint* points, int count) {
  // Each segment leaves out its end point, which the next one starts on, so only the last point
  // stays undrawn. A dash pattern starts anew at each segment, and fewer than two points draw
  // nothing.
  for (int i = 0; i + 1 < count; ++i) Line(points[i].x(), points[i].y(), points[i + 1].x(), points[i + 1].y());
}

void ImageCanvas::Rectangle(int l, int t, int r, int b) {
  const QRect area = Area(l, t, r, b);
  if (area.isEmpty()) return;
  Painter& p = painter();
  if (has_brush()) p.fillRect(area, ColorFromColorref(brush_color()));
  if (pen_style() == PenStyle::kNull) return;
  if (pen_style() == PenStyle::kSolid) {
    // The outline lies inside the area, pen width thick.
    const QColor c = ColorFromColorref(pen_color());
    // Limited so that a thick pen stays inside: pen 6 on a 10 x 4 area gives w 4, all outline.
    const int w = std::min({pen_width(), area.width(), area.height()});
    p.fillRect(QRect(area.left(), area.top(), area.width(), w), c);
    // QRect::bottom() is the last row inside: for rows 0 to 9 and w 2, the edge starts at row 8.
    p.fillRect(QRect(area.left(), area.bottom() - w + 1, area.width(), w), c);
    p.fillRect(QRect(area.left(), area.top(), w, area.height()), c);
    p.fillRect(QRect(area.right() - w + 1, area.top(), w, area.height()), c);
    return;
  }
  ForgetTextPen();
  p.setPen(MakePen(*this));
  p.setBrush(Qt::NoBrush);
  // QPainter strokes a rectangle one pixel beyond its width and height, so the area is shrunk by
  // one to keep a one-pixel outline inside.
  p.drawRect(area.adjusted(0, 0, -1, -1));
}

void ImageCanvas::FillRect(int l, int t, int r, int b, uint32_t color) {
  const QRect area = Area(l, t, r, b);
  if (!area.isEmpty()) painter().fillRect(area, ColorFromColorref(color));
}

void ImageCanvas::RoundRect(int l, int t, int r, int b, int ellipseWidth, int ellipseHeight) {
  const QRect area = Area(l, t, r, b);
  if (area.isEmpty()) return;
  Painter& p = painter();
  ForgetTextPen();
  p.setPen(MakePen(*this));
  p.setBrush(has_brush() ? QBrush(ColorFromColorref(brush_color())) : QBrush(Qt::NoBrush));
  // Qt takes radii where the caller gives the corner ellipse's full size: ellipseWidth 8 becomes
  // 4.0.
  p.drawRoundedRect(QRectF(area.adjusted(0, 0, -1, -1)), ellipseWidth / 2.0, ellipseHeight / 2.0);
}

void ImageCanvas::Ellipse(int l, int t, int r, int b) {
  const QRect area = Area(l, t, r, b);
  if (area.isEmpty()) return;
  Painter& p = painter();
  ForgetTextPen();
  p.setPen(MakePen(*this));
  p.setBrush(has_brush() ? QBrush(ColorFromColorref(brush_color())) : QBrush(Qt::NoBrush));
  p.drawEllipse(area.adjusted(0, 0, -1, -1));
}

void ImageCanvas::GradientBox(int l, int t, int r, int b, uint32_t from, uint32_t to, int mode) {
  const QRect area = Area(l, t, r, b);
  if (area.isEmpty()) return;
  // Stops at the first and last pixel centres, so both edges get the
  // exact end colours.
  QLinearGradient g = mode == kGradientAcross
                          ? QLinearGradient(area.left() + 0.5, 0, area.right() + 0.5, 0)
                          : QLinearGradient(0, area.top() + 0.5, 0, area.bottom() + 0.5);
  g.setColorAt(0, ColorFromColorref(from));
  g.setColorAt(1, ColorFromColorref(to));
  painter().fillRect(area, g);
}

void ImageCanvas::SetPixel(int x, int y, uint32_t color) {
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
  painter().fillRect(QRect(x, y, 1, 1), ColorFromColorref(color));
}

void ImageCanvas::TextOut(int x, int y, const QString& text) {
  if (text.isEmpty()) return;
  // y is the top of the text's cell but Qt draws from the baseline: y 20 with ascent 12 draws at
  // 32.
  const int ascent = CachedMetrics().ascent;
  Painter& p = TextPainter();
  if (!runs_) {
    p.drawText(QPoint(x, y + ascent), text);
    return;
  }
  // Fetches the font's table again only after a font change or an emptied cache. Otherwise the
  // kept pointer holds, as adding other fonts to a std::map does not move its values.
  auto texts = [&] {
    if (runs_serial_ != font_serial() || runs_generation_ != runs_->generation()) {
      runs_texts_ = runs_->TextsOf(font_face(), font_points(), font_bold());
      runs_serial_ = font_serial();
      runs_generation_ = runs_->generation();
    }
    return runs_texts_;
  };
  auto it = texts()->constFind(text);
  if (it == texts()->constEnd()) {
    // Shaped as QPainter::drawText shapes it: one line, the painter's font
    // on this image.
    QTextLayout layout(text, font(), &image_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    line.setPosition(QPointF(0, -line.ascent()));  // baseline at y 0
    TextRunCache::Shaped shaped{layout.glyphRuns()};
    // May empty the cache and free the table looked up above, so it must come before the insert,
    // and texts() is asked again afterwards.
    runs_->MakeRoom();
    it = texts()->insert(text, std::move(shaped));
  }
  const QPointF baseline(x, y + ascent);
  // Glyph runs carry no colour and take the painter's pen, so one shaped text serves every text
  // colour.
  for (const QGlyphRun& run : it->runs) p.drawGlyphRun(baseline, run);
}

void ImageCanvas::DrawText(int l, int t, int r, int b, const QString& text, int flags) {
  const QRect area = Area(l, t, r, b);
  if (area.isEmpty() || text.isEmpty()) return;
  // Centre wins over right, and vertical centre over bottom. Left and top are 0, so they are
  // simply what remains: flags 0x25 mean one line centred both ways.
  int align = (flags & kDtCenter) ? Qt::AlignHCenter : (flags & kDtRight) ? Qt::AlignRight : Qt::AlignLeft;
  align |= (flags & kDtVCenter) ? Qt::AlignVCenter : (flags & kDtBottom) ? Qt::AlignBottom : Qt::AlignTop;
  if (flags & kDtSingleLine) align |= Qt::TextSingleLine;
  // Font and pen are set before save, so restore leaves them as recorded.
  Painter& p = TextPainter();
  p.save();
  // Intersecting keeps an earlier SetClip in force while the text is drawn; restore then brings
  // that clip back alone.
  p.setClipRect(area, Qt::IntersectClip);
  p.drawText(area, align, text);
  p.restore();
}

void ImageCanvas::DrawImage(int x, int y, const QImage& image) { painter().drawImage(x, y, image); }

// Replaces the previous clip rather than narrowing it, so clips do not nest.
void ImageCanvas::SetClip(int l, int t, int r, int b) { painter().setClipRect(Area(l, t, r, b)); }

void ImageCanvas::ResetClip() { painter().setClipping(false); }

QSize ImageCanvas::TextExtent(const QString& text) {
  // The height is the font's, not the text's: an empty text measures 0 wide but a full line high.
  return QSize(QFontMetrics(font()).horizontalAdvance(text), CachedMetrics().height);
}

TextMetrics ImageCanvas::Metrics() { return CachedMetrics(); }

}  // namespace plotwick
