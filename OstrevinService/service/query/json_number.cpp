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

int DigitCount(uint64_t v) {
  int n = 1;
  while (v >= 10000) {
    v /= 10000;
    n += 4;
  }
  if (v >= 1000) return n + 3;
  if (v >= 100) return n + 2;
  if (v >= 10) return n + 1;
  return n;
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
    const double scaled = value * 100.0;
    const double whole = std::floor(scaled);
    const double frac = scaled - whole;
    const double margin = scaled * 4.5e-16 + 1e-300;
    if (std::fabs(frac - 0.5) > margin) {
      const uint64_t hundredths = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
      p = WriteUint(p, hundredths / 100);
      const unsigned cents = static_cast<unsigned>(hundredths % 100) * 2;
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
