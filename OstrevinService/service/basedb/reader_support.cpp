/*
 * Converts result columns into fixed GBK fields, one-byte codes and finite numbers for the
 * readers, and limits how fast errors are logged and retried. NULL and empty columns come out as
 * zero values, so callers need no separate test.
 */
#include "OstrevinService/service/basedb/reader_support.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "OstrevinService/service/basedb/sql.h"
#include "common/codepage.h"

namespace ostrevin {

void CopyGbkField(char* dst, size_t cap, std::string_view text) {
  if (cap == 0) return;
  size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  // One byte is kept for the terminator: a 21-byte field takes at most 20 bytes of text.
  size_t n = GbkPrefixLength(text, cap - 1);
  std::memcpy(dst, text.data(), n);
  std::memset(dst + n, 0, cap - n);
}

template <size_t N>
void CopyNameField(char (&dst)[N], std::string_view utf8) {
  std::string gbk = Utf8ToAnsi(utf8);
  CopyGbkField(dst, N, gbk);
}
// The template body is visible only in this source, so a field of another size needs its own line
// here to link.
template void CopyNameField<21>(char (&)[21], std::string_view);
template void CopyNameField<61>(char (&)[61], std::string_view);
template void CopyNameField<81>(char (&)[81], std::string_view);

char FirstByteOf(const SqlRow& row, int col) {
  std::string_view t = row.Text(col);
  return t.empty() ? '\0' : t[0];
}

char CodeOf(const SqlRow& row, int col) {
  std::string_view t = row.Text(col);
  if (t.empty()) return '\0';
  unsigned char c = static_cast<unsigned char>(t[0]);
  return (c >= 32 && c <= 126) ? t[0] : '0';
}

double FilteredDouble(const SqlRow& row, int col) {
  double v = row.Double(col);
  // NaN needs its own test because it compares false with DBL_MAX; positive infinity is caught by
  // the comparison.
  return (std::isnan(v) || v >= DBL_MAX) ? 0.0 : v;
}

void LogLimited(LogRateLimiter& limiter, const char* utf8Text) {
  uint64_t suppressed = 0;
  if (!limiter.Allow(&suppressed)) return;
  if (suppressed == 0)
    WriteLogf("%s", GbkLiteral(utf8Text));
  else
    WriteLogf("%s（此前1秒内另有%llu条相同提示未显示）", GbkLiteral(utf8Text),
              static_cast<unsigned long long>(suppressed));
}

void PauseAfterSqlError() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace ostrevin
