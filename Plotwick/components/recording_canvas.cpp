/*
 * Turns each drawing call into one line of text and appends it to a log, so render functions can
 * be checked by comparing strings instead of pixels. A line holds the call's arguments plus the
 * pen, brush, font or text colour that matters to it, read from the Canvas base at that moment.
 * Text sizes are computed from the font's point size alone.
 */
#include "Plotwick/components/recording_canvas.h"

#include "common/qt/fonts.h"

namespace plotwick {

namespace {

std::string Num(int v) { return std::to_string(v); }
std::string Box(int l, int t, int r, int b) { return Num(l) + "," + Num(t) + "," + Num(r) + "," + Num(b); }
// The text goes in as UTF-8, and quotes inside it are not escaped.
std::string Quoted(const QString& s) { return "\"" + s.toStdString() + "\""; }

}  // namespace

// Keeps the order of drawing. An empty prefix matches every line; a line shorter than the prefix
// does not match.
std::vector<std::string> RecordingCanvas::Lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& l : log_)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// Colours are written in decimal: a pen of 0x808080, width 1 and style 0 gives " pen=8421504/1/0".
std::string RecordingCanvas::Pen() const {
  return " pen=" + std::to_string(pen_color()) + "/" + Num(pen_width()) + "/" + Num(static_cast<int>(pen_style()));
}
std::string RecordingCanvas::Brush() const {
  return has_brush() ? " brush=" + std::to_string(brush_color()) : std::string(" brush=null");
}
std::string RecordingCanvas::Text() const {
  return " color=" + std::to_string(text_color()) + " font=" + font_face().toStdString() + "/" + Num(font_points()) +
         (font_bold() ? "/bold" : "");
}

void RecordingCanvas::Line(int x1, int y1, int x2, int y2) { Add("Line " + Box(x1, y1, x2, y2) + Pen()); }

void RecordingCanvas::Polyline(const QPoint* points, int count) {
  std::string s = "Polyline";
  for (int i = 0; i < count; ++i) s += " " + Num(points[i].x()) + "," + Num(points[i].y());
  Add(s + Pen());
}

void RecordingCanvas::Rectangle(int l, int t, int r, int b) { Add("Rectangle " + Box(l, t, r, b) + Pen() + Brush()); }

void RecordingCanvas::FillRect(int l, int t, int r, int b, uint32_t color) {
  Add("FillRect " + Box(l, t, r, b) + " color=" + std::to_string(color));
}

void RecordingCanvas::RoundRect(int l, int t, int r, int b, int ew, int eh) {
  Add("RoundRect " + Box(l, t, r, b) + " " + Num(ew) + "," + Num(eh) + Pen() + Brush());
}

void RecordingCanvas::Ellipse(int l, int t, int r, int b) { Add("Ellipse " + Box(l, t, r, b) + Pen() + Brush()); }

void RecordingCanvas::GradientBox(int l, int t, int r, int b, uint32_t from, uint32_t to, int mode) {
  Add("GradientBox " + Box(l, t, r, b) + " " + std::to_string(from) + "->" + std::to_string(to) + " mode=" + Num(mode));
}

void RecordingCanvas::SetPixel(int x, int y, uint32_t color) {
  Add("SetPixel " + Num(x) + "," + Num(y) + " color=" + std::to_string(color));
}

void RecordingCanvas::TextOut(int x, int y, const QString& text) {
  Add("TextOut " + Num(x) + "," + Num(y) + Text() + " " + Quoted(text));
}

void RecordingCanvas::DrawText(int l, int t, int r, int b, const QString& text, int flags) {
  Add("DrawText " + Box(l, t, r, b) + " flags=" + Num(flags) + Text() + " " + Quoted(text));
}

// Position and size only: two different images of the same size log the same line.
void RecordingCanvas::DrawImage(int x, int y, const QImage& image) {
  Add("DrawImage " + Num(x) + "," + Num(y) + " " + Num(image.width()) + "x" + Num(image.height()));
}

void RecordingCanvas::SetClip(int l, int t, int r, int b) { Add("SetClip " + Box(l, t, r, b)); }

void RecordingCanvas::ResetClip() { Add("ResetClip"); }

QSize RecordingCanvas::TextExtent(const QString& text) {
  const int px = ostrevin::PointsToPixels(font_points());
  int w = 0;
  // Counts UTF-16 units, so a character outside the BMP is 2 x px wide. At 9 points px is 12 and
  // "A高" gives 6 + 12 = 18.
  for (QChar c : text) w += c.unicode() < 0x80 ? (px + 1) / 2 : px;
  return QSize(w, Metrics().height);
}

// At 9 points: ascent 12, descent 3, height 15, average width 6. Integer division rounds the
// descent down, so px 13 would give 3 too.
TextMetrics RecordingCanvas::Metrics() {
  const int px = ostrevin::PointsToPixels(font_points());
  TextMetrics m;
  m.ascent = px;
  m.descent = px / 4;
  m.height = m.ascent + m.descent;
  m.averageCharWidth = (px + 1) / 2;
  return m;
}

}  // namespace plotwick
