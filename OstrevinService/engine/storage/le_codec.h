// Explicit little-endian field encoding for the file headers, so the byte
// layout never depends on struct packing or the compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <cstring>

namespace ostrevin::le {

template <typename T>
inline void Put(uint8_t* p, T v) {
  using U = std::make_unsigned_t<T>;
  U u = static_cast<U>(v);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

template <typename T>
inline T Get(const uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  for (size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | (static_cast<U>(p[i]) << (8 * i)));
  return static_cast<T>(u);
}

inline void PutBytes(uint8_t* p, const void* src, size_t n) { std::memcpy(p, src, n); }
inline void GetBytes(void* dst, const uint8_t* p, size_t n) { std::memcpy(dst, p, n); }

}  // namespace ostrevin::le
