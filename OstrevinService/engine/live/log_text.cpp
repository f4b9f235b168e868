#include "OstrevinService/engine/live/log_text.h"

#include <cstdarg>
#include <cstdio>

#include "OstrevinService/service/core/host_events.h"
#include "common/codepage.h"

namespace ostrevin {

std::string LogText(const char* utf8Format, ...) {
  std::string format = Utf8ToAnsi(utf8Format);
  char buffer[1024];
  va_list args;
  va_start(args, utf8Format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(buffer, sizeof buffer, format.c_str(), args);
#pragma GCC diagnostic pop
  va_end(args);
  if (n < 0) return std::string();
  size_t len = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
  return std::string(buffer, GbkPrefixLength(std::string_view(buffer, len), len));
}

void Outbox::Flush() {
  for (Event& e : events) {
    intptr_t a = e.textInA ? reinterpret_cast<intptr_t>(e.text.c_str()) : e.a;
    PostHostEvent(e.code, a, e.b, false);
  }
  events.clear();
  for (const std::string& line : logs) WriteLog(line.c_str());
  logs.clear();
}

}  // namespace ostrevin
