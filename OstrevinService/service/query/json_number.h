// Number formatting for the JSON text. Never goes through the locale or
// printf: the decimal point is always '.', whatever LC_NUMERIC says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrevin {

// Room WritePrice and WriteInt/WriteUint may need.
constexpr size_t kMaxPriceChars = 320;  // sign, 309 digits, '.', 2 digits
constexpr size_t kMaxIntChars = 20;

// Writes value as "%.2f" prints it in the C locale: the exact binary value
// rounded to two decimals (ties to even), a '-' when the sign bit is set
// ("-0.00" included), never an exponent. Infinities and NaN write "0.00".
// Returns the end of what was written.
char* WritePrice(char* p, double value);
char* WriteInt(char* p, int64_t value);
char* WriteUint(char* p, uint64_t value);

inline void AppendPrice(std::string& out, double value) {
  char buf[kMaxPriceChars];
  out.append(buf, static_cast<size_t>(WritePrice(buf, value) - buf));
}
inline void AppendInt(std::string& out, int64_t value) {
  char buf[kMaxIntChars];
  out.append(buf, static_cast<size_t>(WriteInt(buf, value) - buf));
}
inline void AppendUint(std::string& out, uint64_t value) {
  char buf[kMaxIntChars];
  out.append(buf, static_cast<size_t>(WriteUint(buf, value) - buf));
}

}  // namespace ostrevin
