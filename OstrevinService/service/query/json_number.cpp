#include "json_number.h"

#include <charconv>
#include <cmath>

namespace ostrevin {

namespace {

// Digits of v, written backwards from end; returns the first digit.
char* WriteDigitsBackwards(char* end, uint64_t v) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

// Writes hundredths (an integer count of 0.01) as "<int>.<2 digits>".
void AppendHundredths(std::string& out, uint64_t hundredths) {
  char buf[32];
  char* end = buf + sizeof(buf);
  char* p = end;
  *--p = static_cast<char>('0' + hundredths % 10);
  *--p = static_cast<char>('0' + (hundredths / 10) % 10);
  *--p = '.';
  p = WriteDigitsBackwards(p, hundredths / 100);
  out.append(p, static_cast<size_t>(end - p));
}

}  // namespace

void AppendPrice(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("0.00", 4);
    return;
  }
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  // Fast path: the product value*100 carries a rounding error of at most
  // half an ulp (below scaled * 2^-52). When it lies clearly away from a
  // half, that error cannot change the rounded result, which therefore
  // equals the rounding of the exact value.
  if (value < 1e15) {
    double scaled = value * 100.0;
    double whole = std::floor(scaled);
    double frac = scaled - whole;
    double margin = scaled * 4.5e-16 + 1e-300;
    if (std::fabs(frac - 0.5) > margin) {
      uint64_t hundredths = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
      AppendHundredths(out, hundredths);
      return;
    }
  }
  // Near a half or very large: the exact shortest-free conversion.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 2);
  if (r.ec == std::errc()) {
    out.append(buf, static_cast<size_t>(r.ptr - buf));
  } else {
    out.append("0.00", 4);
  }
}

void AppendUint(std::string& out, uint64_t value) {
  char buf[24];
  char* end = buf + sizeof(buf);
  char* p = WriteDigitsBackwards(end, value);
  out.append(p, static_cast<size_t>(end - p));
}

void AppendInt(std::string& out, int64_t value) {
  if (value < 0) {
    out.push_back('-');
    AppendUint(out, 0 - static_cast<uint64_t>(value));
  } else {
    AppendUint(out, static_cast<uint64_t>(value));
  }
}

}  // namespace ostrevin
