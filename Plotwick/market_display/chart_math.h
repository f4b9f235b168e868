// Coordinate maths shared by the minute chart and the K-line chart. Plain
// C++; every function is total: degenerate ranges, zero sizes, NaN and huge
// values give defined pixels instead of a division by zero or a cast out of
// range.
#pragma once

namespace plotwick {

// Largest coordinate handed to the canvas; beyond it the drawing backends
// misbehave and the int conversion could overflow.
inline constexpr int kMaxCoordinate = 32767;

// A computed coordinate as a pixel: NaN gives 0, the value is clamped to
// +-kMaxCoordinate and truncated toward zero.
int Pixel(double v);

// A price scale: the band [top, bottom] of pixels shows prices hi (at top)
// down to lo (at bottom).
struct PriceScale {
  double top = 0, bottom = 0;
  double hi = 0, lo = 0;
  // top + (bottom - top) * (hi - v) / (hi - lo), before truncation; the
  // middle of the band when the range is empty (hi - lo within 1e-7).
  double Place(double v) const;
  int Y(double v) const { return Pixel(Place(v)); }
};

// A range whose ends agree within 1e-7 becomes +-1% around the price; a
// price of 0 stays empty (PriceScale places everything in the middle).
void WidenEmptyRange(double& hi, double& lo);

// Clips the segment (x1, y1)-(x2, y2) to the horizontal band ymin <= y <=
// ymax. Returns false when nothing of it lies in the band; the end points
// are moved along the segment otherwise.
bool ClipToBand(double& x1, double& y1, double& x2, double& y2, double ymin, double ymax);

}  // namespace plotwick
