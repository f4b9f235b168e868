// BuildQueryJson over arbitrary record bytes for every type code: it must
// stay inside the bytes it is given, and its UTF-8 form must be valid UTF-8
// with no raw control byte inside a string.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "OstrevinService/service/query/query.h"

namespace {

bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80) n = 0;
    else if ((c & 0xE0) == 0xC0) n = 1;
    else if ((c & 0xF0) == 0xE0) n = 2;
    else if ((c & 0xF8) == 0xF0) n = 3;
    else return false;
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Outside strings only the framing's line feeds may be below 32; inside,
// every quote and backslash is escaped (a GBK pair counts as one character).
bool WellFramed(const std::string& s, bool gbk) {
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (inString) {
      if (gbk && c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
        const unsigned char t = static_cast<unsigned char>(s[i + 1]);
        if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
          ++i;
          continue;
        }
      }
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      else if (c < 0x20) return false;
    } else if (c == '"') {
      inString = true;
    } else if (c < 0x20 && c != '\n') {
      return false;
    }
  }
  return !inString;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t type = data[0] % 50;
  const int32_t count = static_cast<int8_t>(data[1]);
  const bool gbk = data[2] & 1;
  // A copy of exactly the given bytes, so reading past them is caught.
  std::string records(reinterpret_cast<const char*>(data + 3), size - 3);
  char* exact = new char[records.size()];
  std::memcpy(exact, records.data(), records.size());
  std::string json = ostrevin::BuildQueryJson(type, exact, records.size(), count, !gbk);
  delete[] exact;
  if (json != "[nojsondatas]" && !WellFramed(json, gbk)) __builtin_trap();
  if (!gbk && !ValidUtf8(json)) __builtin_trap();
  std::string escaped = ostrevin::JsonEscape(records, gbk);
  if (!WellFramed("\"" + escaped + "\"", gbk)) __builtin_trap();
  return 0;
}
