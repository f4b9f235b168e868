// Helpers shared by the base-database readers and list operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "OstrevinService/core/log.h"

namespace ostrevin {

class SqlRow;

// Copies GBK text into a field of cap bytes, cut at a character boundary,
// terminated and zero-filled.
void CopyGbkField(char* dst, size_t cap, std::string_view text);
template <size_t N>
void CopyGbkField(char (&dst)[N], std::string_view text) { CopyGbkField(dst, N, text); }
// A UTF-8 database name converted to GBK, then copied as above.
template <size_t N>
void CopyNameField(char (&dst)[N], std::string_view utf8);

// One-character code of a column: its first byte, '0' when that is outside
// 32..126; 0 for NULL or empty.
char CodeOf(const SqlRow& row, int col);
// The first byte of a column without the printable rule; 0 for NULL or empty.
char FirstByteOf(const SqlRow& row, int col);
// A double column; values at or above the largest finite double give 0.
double FilteredDouble(const SqlRow& row, int col);

// Writes a line that peers can trigger at most once a second per limiter,
// noting how many were held back. text is a UTF-8 source literal.
void LogLimited(LogRateLimiter& limiter, const char* utf8Text);

// The 10 ms pause after a failed statement.
void PauseAfterSqlError();

// Moves records into a new array for the caller; returns the byte count.
template <typename T>
int32_t HandOver(const std::vector<T>& records, T** out) {
  if (records.empty()) return 0;
  T* array = new T[records.size()];
  for (size_t i = 0; i < records.size(); ++i) array[i] = records[i];
  *out = array;
  return static_cast<int32_t>(records.size() * sizeof(T));
}

}  // namespace ostrevin
