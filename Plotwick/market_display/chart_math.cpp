/*
 * Turns prices into pixel positions and cuts line segments to the visible band, with a defined
 * result for degenerate input.
 */
#include "Plotwick/market_display/chart_math.h"

#include <cmath>

#include "Plotwick/market_display/display_common.h"

namespace plotwick {

int Pixel(double v) {
  // Has to come first: NaN fails both comparisons below and would reach the cast.
  if (std::isnan(v)) return 0;
  if (v > kMaxCoordinate) return kMaxCoordinate;
  if (v < -kMaxCoordinate) return -kMaxCoordinate;
  return static_cast<int>(v);
}

double PriceScale::Place(double v) const {
  const double span = hi - lo;
  if (std::fabs(span) <= kPriceEpsilon || !std::isfinite(span)) return (top + bottom) / 2;
  return top + (bottom - top) * (hi - v) / span;
}

void WidenEmptyRange(double& hi, double& lo) {
  if (std::fabs(hi - lo) > kPriceEpsilon) return;
  const double p = (hi + lo) / 2;
  // fabs keeps hi above lo for negative prices: -20 becomes -19.8 and -20.2.
  hi = p + 0.01 * std::fabs(p);
  lo = p - 0.01 * std::fabs(p);
}

bool ClipToBand(double& x1, double& y1, double& x2, double& y2, double ymin, double ymax) {
  if (!std::isfinite(y1) || !std::isfinite(y2)) return false;
  if ((y1 < ymin && y2 < ymin) || (y1 > ymax && y2 > ymax)) return false;
  const double dy = y2 - y1;
  auto at = [&](double y, double& x, double& yy) {
    // dy cannot be 0 here: both ends would be on the same side of y.
    const double t = (y - y1) / dy;
    x = x1 + (x2 - x1) * t;
    yy = y;
  };
  // Works on copies, since the lambda reads the original ends by reference. For (0,0)-(10,100) in
  // 20..50, t is 0.2 and 0.5, giving x 2 and 5.
  double ax = x1, ay = y1, bx = x2, by = y2;
  if (ay < ymin) at(ymin, ax, ay);
  else if (ay > ymax) at(ymax, ax, ay);
  if (by < ymin) at(ymin, bx, by);
  else if (by > ymax) at(ymax, bx, by);
  x1 = ax;
  y1 = ay;
  x2 = bx;
  y2 = by;
  return true;
}

}  // namespace plotwick
