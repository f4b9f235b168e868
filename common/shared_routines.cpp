/*
 * Works out decimal counts, change colours and percentages for quotes, and formats calendar times
 * as text. Numbers are written with to_chars, which ignores the locale. The time styles take two
 * routes: 1 to 3 are assembled unit by unit in UTF-8 and then converted, while 4 to 12 expand a
 * pattern from a table into plain ASCII, which needs no conversion.
 */
#include "common/shared_routines.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/codepage.h"

namespace ostrevin {

int CountDecimals(double x) {
  char buf[64];
  // to_chars with a precision writes what "%.13g" writes, without the locale.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 13);
  // to_chars writes no terminator, so the search is bounded by the end it returns.
  const char* dot = static_cast<const char*>(std::memchr(buf, '.', static_cast<size_t>(r.ptr - buf)));
  return dot ? static_cast<int>(r.ptr - dot - 1) : 0;
}

uint32_t ChangeColor(double a, double b) {
  // A NaN on either side fails both comparisons and comes out grey.
  const double d = a - b;
  if (d > 1e-7) return 128;
  if (d < -1e-7) return 8421376;
  return 6316128;
}

double PercentChange(double a, double b, int places) {
  if (std::fabs(b) <= 1e-7) return 0;
  double p = (a / b - 1) * 100;
  if (places > 0) {
    // 3456 against 3400 is 1.6470588; with 2 places it is scaled to 164.70588, rounded to 165 and
    // divided back to 1.65.
    const double scale = std::pow(10.0, places);
    p = std::round(p * scale) / scale;
  }
  return p;
}

CivilTime UnixToDateTime(int64_t seconds) { return CivilFromUtcSeconds(seconds); }

namespace {

void Append(std::string* out, int v, int width) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  for (int n = static_cast<int>(r.ptr - buf); n < width; ++n) out->push_back('0');
  out->append(buf, r.ptr);
}

// Styles 4-12: Y the year, M D h m s two digits each; any other character
// stands as it is.
constexpr const char* kNumericStyles[] = {"YMDhms", "YMD", "Y/M/D", "Y/M", "M/D",
                                          "M/D h:m", "h:m:s", "h:m", "m:s"};

std::string FormatPattern(const CivilTime& t, const char* pattern) {
  std::string s;
  for (const char* p = pattern; *p; ++p) {
    switch (*p) {
      case 'Y': Append(&s, t.year, 0); break;
      case 'M': Append(&s, t.month, 2); break;
      case 'D': Append(&s, t.day, 2); break;
      case 'h': Append(&s, t.hour, 2); break;
      case 'm': Append(&s, t.minute, 2); break;
      case 's': Append(&s, t.second, 2); break;
      default: s += *p;
    }
  }
  return s;
}

}  // namespace

std::string FormatDateTime(const CivilTime& t, int style) {
  std::string s;
  // Styles 1-3 hold Chinese units: built in UTF-8, handed out as GBK.
  auto date = [&] {
    Append(&s, t.year, 0), s += "年";
    Append(&s, t.month, 0), s += "月";
    Append(&s, t.day, 0), s += "日";
  };
  switch (style) {
    case 1:
      date();
      // Each unit appears when it or a smaller one is not 0, so 00:00:07 keeps its zeros: 0时0分7秒.
      if (t.hour || t.minute || t.second) Append(&s, t.hour, 0), s += "时";
      if (t.minute || t.second) Append(&s, t.minute, 0), s += "分";
      if (t.second) Append(&s, t.second, 0), s += "秒";
      return Utf8ToAnsi(s);
    case 2:
      date();
      return Utf8ToAnsi(s);
    case 3:
      Append(&s, t.hour, 0), s += "时";
      Append(&s, t.minute, 0), s += "分";
      Append(&s, t.second, 0), s += "秒";
      return Utf8ToAnsi(s);
    default:
      // Style 4 is entry 0 and style 12 is entry 8, so these bounds must change with the table.
      if (style >= 4 && style <= 12) return FormatPattern(t, kNumericStyles[style - 4]);
      return s;
  }
}

}  // namespace ostrevin
