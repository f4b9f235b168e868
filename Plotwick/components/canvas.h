// Drawing with GDI's rules, for the components' render functions. A render
// function draws a whole picture through a Canvas&: an ImageCanvas paints a
// QImage (what the widget shows), a RecordingCanvas logs the primitives
// with fixed text metrics (what tests compare).
//
// Rules, as the components were designed around GDI:
// - State carries between calls: the pen (outline and lines), the brush
//   (fill of Rectangle, RoundRect, Ellipse; may be null), the text colour
//   and the font. Text is drawn with a transparent background.
// - Colours are COLORREF (red in the low byte; common/qt/colorref.h).
// - Line leaves out its end point; Polyline leaves out its last point.
// - Rectangle(l, t, r, b), FillRect, RoundRect, Ellipse, GradientBox and
//   DrawText cover x in [l, r) and y in [t, b): the right and bottom edges
//   are not drawn. Rectangle draws the pen's outline on the outermost
//   pixels of that area and fills the inside with the brush.
// - TextOut puts the top-left corner of the text's cell at (x, y).
// - Fonts are a face and points; pixels = points x 96 / 72 whatever the
//   screen (common/qt/fonts.h); Windows faces fall back to CJK fonts.
// - Texts are QString: a component turns GBK into QString once, when the
//   text arrives (common/qt/qt_text.h), and cuts byte limits before that
//   with GbkPrefixLength.
// A canvas belongs to one thread at a time; ImageCanvas is usable on any
// thread (QImage painting needs no GUI thread).
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

namespace plotwick {

enum class PenStyle { kSolid = 0, kDash = 1, kDot = 2, kNull = 5 };

// DrawText flags (GDI's DT_ values).
constexpr int kDtLeft = 0x0, kDtCenter = 0x1, kDtRight = 0x2, kDtTop = 0x0, kDtVCenter = 0x4,
              kDtBottom = 0x8, kDtSingleLine = 0x20;

// GradientBox directions.
constexpr int kGradientDown = 1, kGradientAcross = 2;

struct TextMetrics {
  int height = 0;   // ascent + descent
  int ascent = 0;
  int descent = 0;
  int averageCharWidth = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual int width() const = 0;
  virtual int height() const = 0;

  void SetPen(uint32_t color, int width = 1, PenStyle style = PenStyle::kSolid) {
    pen_color_ = color, pen_width_ = width < 1 ? 1 : width, pen_style_ = style;
  }
  void SetBrush(uint32_t color) { brush_color_ = color, has_brush_ = true; }
  void SetNullBrush() { has_brush_ = false; }
  void SetTextColor(uint32_t color) { text_color_ = color; }
  // face as the components name it (e.g. "微软雅黑"), size in points.
  void SetFont(const QString& face, int points, bool bold = false);

  uint32_t pen_color() const { return pen_color_; }
  int pen_width() const { return pen_width_; }
  PenStyle pen_style() const { return pen_style_; }
  bool has_brush() const { return has_brush_; }
  uint32_t brush_color() const { return brush_color_; }
  uint32_t text_color() const { return text_color_; }
  const QString& font_face() const { return font_face_; }
  int font_points() const { return font_points_; }
  bool font_bold() const { return font_bold_; }

  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void Polyline(const QPoint* points, int count) = 0;
  virtual void Rectangle(int l, int t, int r, int b) = 0;
  virtual void FillRect(int l, int t, int r, int b, uint32_t color) = 0;
  virtual void RoundRect(int l, int t, int r, int b, int ellipseWidth, int ellipseHeight) = 0;
  virtual void Ellipse(int l, int t, int r, int b) = 0;
  // mode kGradientDown: from at the top to to at the bottom; kGradientAcross:
  // left to right.
  virtual void GradientBox(int l, int t, int r, int b, uint32_t from, uint32_t to, int mode) = 0;
  virtual void SetPixel(int x, int y, uint32_t color) = 0;
  virtual void TextOut(int x, int y, const QString& text) = 0;
  // text laid out in [l, r) x [t, b) by the kDt* flags, clipped to it.
  virtual void DrawText(int l, int t, int r, int b, const QString& text, int flags) = 0;
  virtual void DrawImage(int x, int y, const QImage& image) = 0;
  // Later drawing stays inside [l, r) x [t, b) until ResetClip.
  virtual void SetClip(int l, int t, int r, int b) = 0;
  virtual void ResetClip() = 0;

  virtual QSize TextExtent(const QString& text) = 0;
  virtual TextMetrics Metrics() = 0;

 protected:
  // The font of the current state, built on demand.
  const QFont& font();
  // Changes whenever the font of the state does (never 0), so a canvas can
  // keep what it derived from the font until then.
  uint64_t font_serial() const { return font_serial_; }

 private:
  uint32_t pen_color_ = 0;
  int pen_width_ = 1;
  PenStyle pen_style_ = PenStyle::kSolid;
  bool has_brush_ = true;
  uint32_t brush_color_ = 0xFFFFFF;
  uint32_t text_color_ = 0;
  QString font_face_ = QStringLiteral("微软雅黑");
  int font_points_ = 9;
  bool font_bold_ = false;
  std::unique_ptr<QFont> font_;  // cache of the three above
  uint64_t font_serial_ = 1;
};

// Shaped texts kept from one picture to the next, so a component that
// redraws mostly the same cells many times a second shapes each text once.
// Owned by the component; used by one canvas at a time (not thread-safe).
// Bounded: when it holds kMaxTexts texts it starts again empty.
class TextRunCache {
 public:
  static constexpr int kMaxTexts = 8192;

  TextRunCache() = default;
  TextRunCache(const TextRunCache&) = delete;
  TextRunCache& operator=(const TextRunCache&) = delete;

  int size() const { return count_; }

 private:
  friend class ImageCanvas;
  struct Shaped {
    QList<QGlyphRun> runs;  // positions relative to the text's baseline at x 0
  };
  using Texts = QHash<QString, Shaped>;
  // The texts of one font (face, points, bold as the state names them);
  // valid while generation() stays the same.
  Texts* TextsOf(const QString& face, int points, bool bold);
  uint64_t generation() const { return generation_; }
  // Room for one more text; may empty the cache (a new generation).
  void MakeRoom();

  std::map<QString, Texts> fonts_;  // a map: its values stay where they are
  int count_ = 0;
  uint64_t generation_ = 1;
};

// Paints into a QImage it keeps (Format_RGB32), made at size and filled
// with background. With runs, texts are shaped once for as long as runs
// keeps them (same pixels as shaping each time).
class ImageCanvas final : public Canvas {
 public:
  ImageCanvas(QSize size, uint32_t background, TextRunCache* runs = nullptr);
  ~ImageCanvas() override;
  ImageCanvas(const ImageCanvas&) = delete;
  ImageCanvas& operator=(const ImageCanvas&) = delete;

  // The picture; call when done drawing (ends the painter).
  QImage TakeImage();

  int width() const override { return image_.width(); }
  int height() const override { return image_.height(); }
  void Line(int x1, int y1, int x2, int y2) override;
  void Polyline(const QPoint* points, int count) override;
  void Rectangle(int l, int t, int r, int b) override;
  void FillRect(int l, int t, int r, int b, uint32_t color) override;
  void RoundRect(int l, int t, int r, int b, int ellipseWidth, int ellipseHeight) override;
  void Ellipse(int l, int t, int r, int b) override;
  void GradientBox(int l, int t, int r, int b, uint32_t from, uint32_t to, int mode) override;
  void SetPixel(int x, int y, uint32_t color) override;
  void TextOut(int x, int y, const QString& text) override;
  void DrawText(int l, int t, int r, int b, const QString& text, int flags) override;
  void DrawImage(int x, int y, const QImage& image) override;
  void SetClip(int l, int t, int r, int b) override;
  void ResetClip() override;
  QSize TextExtent(const QString& text) override;
  TextMetrics Metrics() override;

 private:
  class Painter;
  Painter& painter();
  // Gives the painter the state's font and the text colour as its pen, each
  // only when it differs from what the painter holds: setting a font makes
  // Qt look its engine up again, a cost per call that text-heavy pictures
  // (a list draws hundreds of cells) cannot afford.
  Painter& TextPainter();
  // Any other setPen on the painter must call this.
  void ForgetTextPen() { painter_text_pen_valid_ = false; }
  const TextMetrics& CachedMetrics();

  QImage image_;
  std::unique_ptr<Painter> painter_;
  uint64_t painter_font_serial_ = 0;  // font the painter holds; 0: none set
  bool painter_text_pen_valid_ = false;
  uint32_t painter_text_pen_ = 0;  // colour of the painter's pen while valid
  uint64_t metrics_serial_ = 0;    // font metrics_ belongs to; 0: none
  TextMetrics metrics_;
  TextRunCache* runs_;
  // runs_'s texts of the font of runs_serial_, from runs_'s generation
  // runs_generation_.
  TextRunCache::Texts* runs_texts_ = nullptr;
  uint64_t runs_serial_ = 0, runs_generation_ = 0;
};

}  // namespace plotwick
