// Small helpers for fixed-size text fields.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace ostrevin {

// Copies src (null counts as empty) into a field of cap bytes: at most
// cap - 1 bytes, terminated, the rest of the field zero-filled.
inline void CopyField(char* dst, size_t cap, const char* src) {
  if (cap == 0) return;
  size_t n = 0;
  if (src) {
    while (n + 1 < cap && src[n] != '\0') ++n;
    std::memcpy(dst, src, n);
  }
  std::memset(dst + n, 0, cap - n);
}

// Length of a field that may lack its terminator.
inline size_t FieldLength(const char* field, size_t cap) {
  const void* z = std::memchr(field, 0, cap);
  return z ? static_cast<size_t>(static_cast<const char*>(z) - field) : cap;
}
inline std::string_view FieldView(const char* field, size_t cap) {
  return std::string_view(field, FieldLength(field, cap));
}
template <size_t N>
std::string_view FieldView(const char (&field)[N]) { return FieldView(field, N); }
template <size_t N>
void CopyField(char (&dst)[N], const char* src) { CopyField(dst, N, src); }

// True for exactly eight ASCII digits (a trading day "YYYYMMDD").
inline bool IsEightDigits(const char* s) {
  if (!s) return false;
  for (int i = 0; i < 8; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return s[8] == '\0';
}

}  // namespace ostrevin
