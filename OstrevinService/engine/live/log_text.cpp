/*
 * Formats log lines into strings and drains collected events and lines, events first.
 */
#include "OstrevinService/engine/live/log_text.h"

#include <cstdarg>

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/log.h"

namespace ostrevin {

std::string LogText(const char* utf8Format, ...) {
  va_list args;
  va_start(args, utf8Format);
  std::string line = VFormatLogLine(utf8Format, args);
  va_end(args);
  return line;
}

void Outbox::Flush() {
  for (Event& e : events) {
    // The text pointer is taken only now, because growth of the vector moves the events and could
    // invalidate a pointer taken earlier.
    intptr_t a = e.textInA ? reinterpret_cast<intptr_t>(e.text.c_str()) : e.a;
    PostHostEvent(e.code, a, e.b, false);
  }
  events.clear();
  for (const std::string& line : logs) WriteLog(line.c_str());
  logs.clear();
}

}  // namespace ostrevin
