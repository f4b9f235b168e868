// Number formatting for the JSON text. Never goes through the locale or
// printf: the decimal point is always '.', whatever LC_NUMERIC says.
#pragma once

#include <cstdint>
#include <string>

namespace ostrevin {

// Appends value as "%.2f" prints it in the C locale: the exact binary value
// rounded to two decimals (ties to even), a '-' when the sign bit is set
// ("-0.00" included), never an exponent. Infinities and NaN append "0.00".
void AppendPrice(std::string& out, double value);

void AppendInt(std::string& out, int64_t value);
void AppendUint(std::string& out, uint64_t value);

}  // namespace ostrevin
