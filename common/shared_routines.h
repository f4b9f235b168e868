// Small routines that the desktop program and the UI library both use for
// quote texts and places (their Qt ones are in common/qt/window_util.h).
// Pure functions, safe on any thread; nothing goes through the locale.
#pragma once

#include <cstdint>
#include <string>

#include "common/cst_clock.h"
#include "plotwick/plotwick.h"

namespace ostrevin {

// Digits after the "." of x written with 13 significant digits ("%.13g"):
// 3456.5 -> 1, 3456 -> 0, 2.2 + 0.1 -> 1, 1e20 -> 0 (an exponent, no ".").
int CountDecimals(double x);

// Colour (COLORREF) of a change from b to a: 128 (red) when a - b > 1e-7,
// 8421376 (teal) when below -1e-7, else 6316128 (grey).
uint32_t ChangeColor(double a, double b);

// (a / b - 1) x 100, rounded to places decimals when places > 0; 0 when
// |b| <= 1e-7.
double PercentChange(double a, double b, int places);

// 1970-01-01 00:00:00 plus seconds, no time-zone shift (a wall-clock time
// stored as if it were UTC comes out as that wall-clock time). 64-bit, so
// times after 2038 work.
CivilTime UnixToDateTime(int64_t seconds);

// The text of t in style 1..12 (GBK; empty for another style):
//  1 "2024年3月5日9时30分" (time parts down to the last one that is not 0)
//  2 "2024年3月5日"   3 "9时30分0秒"   4 "20240305093000"   5 "20240305"
//  6 "2024/03/05"      7 "2024/03"      8 "03/05"   9 "03/05 09:30"
// 10 "09:30:00"       11 "09:30"       12 "30:00"
std::string FormatDateTime(const CivilTime& t, int style);

// Fills the four fields of record in order; a null record is ignored.
inline void SetRectRecord(RectRecord* record, int32_t left, int32_t top, int32_t width, int32_t height) {
  if (!record) return;
  record->left = left;
  record->top = top;
  record->width = width;
  record->height = height;
}

}  // namespace ostrevin
