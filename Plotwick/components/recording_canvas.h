// A Canvas that draws nothing and logs every primitive, for tests of render
// functions: the log is exact whatever fonts the machine has.
//
// Fixed metrics: with px = the font's pixel size (points x 96 / 72), a
// character below U+0080 is (px + 1) / 2 wide and any other px wide; ascent
// px, descent px / 4, height ascent + descent.
//
// Log lines, one per primitive, state that matters included, e.g.
//   "Line 0,0,10,0 pen=255/1/0"          (colour/width/style)
//   "Rectangle 0,0,10,10 pen=0/1/0 brush=65535" (brush "null" when none)
//   "FillRect 0,0,10,10 color=255"
//   "TextOut 4,2 color=0 font=微软雅黑/9 \"text\""
#pragma once

#include <string>
#include <vector>

#include "Plotwick/components/canvas.h"

namespace plotwick {

class RecordingCanvas final : public Canvas {
 public:
  RecordingCanvas(int width, int height) : width_(width), height_(height) {}

  const std::vector<std::string>& log() const { return log_; }
  void Clear() { log_.clear(); }
  // Log lines that start with prefix (e.g. "TextOut").
  std::vector<std::string> Lines(const std::string& prefix) const;

  int width() const override { return width_; }
  int height() const override { return height_; }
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
  std::string Pen() const;
  std::string Brush() const;
  std::string Text() const;
  void Add(std::string line) { log_.push_back(std::move(line)); }

  int width_, height_;
  std::vector<std::string> log_;
};

}  // namespace plotwick
