// Decimal fields of the texts hosts pass in ("80|60|-1", "@255"). Never
// throws and never reads the locale: anything that is not a whole decimal
// number in range counts as 0.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace plotwick {

template <typename T>
T ParseDecimalOr0(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  T v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
  return v;
}

inline int32_t ParseInt32Or0(std::string_view s) { return ParseDecimalOr0<int32_t>(s); }

}  // namespace plotwick
