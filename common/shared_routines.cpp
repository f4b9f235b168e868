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
  const char* dot = static_cast<const char*>(std::memchr(buf, '.', static_cast<size_t>(r.ptr - buf)));
  return dot ? static_cast<int>(r.ptr - dot - 1) : 0;
}

uint32_t ChangeColor(double a, double b) {
  const double d = a - b;
  if (d > 1e-7) return 128;
  if (d < -1e-7) return 8421376;
  return 6316128;
}

double PercentChange(double a, double b, int places) {
  if (std::fabs(b) <= 1e-7) return 0;
  double p = (a / b - 1) * 100;
  if (places > 0) {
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
    case 4:
      Append(&s, t.year, 0), Append(&s, t.month, 2), Append(&s, t.day, 2);
      Append(&s, t.hour, 2), Append(&s, t.minute, 2), Append(&s, t.second, 2);
      return s;
    case 5:
      Append(&s, t.year, 0), Append(&s, t.month, 2), Append(&s, t.day, 2);
      return s;
    case 6:
      Append(&s, t.year, 0), s += '/', Append(&s, t.month, 2), s += '/', Append(&s, t.day, 2);
      return s;
    case 7:
      Append(&s, t.year, 0), s += '/', Append(&s, t.month, 2);
      return s;
    case 8:
      Append(&s, t.month, 2), s += '/', Append(&s, t.day, 2);
      return s;
    case 9:
      Append(&s, t.month, 2), s += '/', Append(&s, t.day, 2), s += ' ';
      Append(&s, t.hour, 2), s += ':', Append(&s, t.minute, 2);
      return s;
    case 10:
      Append(&s, t.hour, 2), s += ':', Append(&s, t.minute, 2), s += ':', Append(&s, t.second, 2);
      return s;
    case 11:
      Append(&s, t.hour, 2), s += ':', Append(&s, t.minute, 2);
      return s;
    case 12:
      Append(&s, t.minute, 2), s += ':', Append(&s, t.second, 2);
      return s;
    default:
      return s;
  }
}

}  // namespace ostrevin
