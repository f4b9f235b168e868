#include "json_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ostrevin {

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t kPow10[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull};

// Digits from the bit length: 1233/4096 is just above log10(2), so t is the
// count or one less, and one compare settles it. v|1 keeps 0 at one digit
// (setting the low bit never crosses a power of ten).
int DigitCount(uint64_t v) {
  v |= 1;
  const int t = ((64 - __builtin_clzll(v)) * 1233) >> 12;
  return t + (v >= kPow10[t] ? 1 : 0);
}

// Writes v's digits so that they end at end (two at a time).
void WriteDigitsEndingAt(char* end, uint64_t v) {
  while (v >= 100) {
    const unsigned pair = static_cast<unsigned>(v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = kPairs[pair];
    end[1] = kPairs[pair + 1];
  }
  if (v >= 10) {
    end -= 2;
    end[0] = kPairs[v * 2];
    end[1] = kPairs[v * 2 + 1];
  } else {
    *--end = static_cast<char>('0' + v);
  }
}

}  // namespace

char* WriteUint(char* p, uint64_t value) {
  char* end = p + DigitCount(value);
  WriteDigitsEndingAt(end, value);
  return end;
}

char* WriteInt(char* p, int64_t value) {
  if (value < 0) {
    *p++ = '-';
    return WriteUint(p, 0 - static_cast<uint64_t>(value));
  }
  return WriteUint(p, static_cast<uint64_t>(value));
}

char* WritePrice(char* p, double value) {
  if (!std::isfinite(value)) {
    std::memcpy(p, "0.00", 4);
    return p + 4;
  }
  if (std::signbit(value)) {
    *p++ = '-';
    value = -value;
  }
  // Fast path: the product value*100 carries a rounding error of at most
  // half an ulp (below scaled * 2^-53). When it lies clearly away from a
  // half, that error cannot change the rounded result, which therefore
  // equals the rounding of the exact value.
  if (value < 1e15) {
    // Truncation is floor here (value >= 0) and, with scaled below 2^63,
    // exact; so is the subtraction, both being multiples of scaled's ulp.
    const double scaled = value * 100.0;
    const uint64_t whole = static_cast<uint64_t>(scaled);
    const double frac = scaled - static_cast<double>(whole);
    const double margin = scaled * 4.5e-16 + 1e-300;
    if (std::fabs(frac - 0.5) > margin) {
      const uint64_t hundredths = whole + (frac > 0.5 ? 1 : 0);
      const uint64_t units = hundredths / 100;
      const unsigned cents = static_cast<unsigned>(hundredths - units * 100) * 2;
      p = WriteUint(p, units);
      p[0] = '.';
      p[1] = kPairs[cents];
      p[2] = kPairs[cents + 1];
      return p + 3;
    }
  }
  // Near a half or very large: the exact conversion.
  auto r = std::to_chars(p, p + (kMaxPriceChars - 1), value, std::chars_format::fixed, 2);
  if (r.ec == std::errc()) return r.ptr;
  std::memcpy(p, "0.00", 4);
  return p + 4;
}

}  // namespace ostrevin
