/*
 * Collects formatted log lines and passes them to WriteLog in the order added, once Flush is
 * called.
 */
#include "OstrevinService/service/share/log_batch.h"

#include <cstdarg>
#include <cstdio>

#include "OstrevinService/service/core/host_events.h"
#include "common/codepage.h"

namespace ostrevin {

void LogBatch::Add(const char* utf8Format, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, utf8Format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Only the format goes through GbkLiteral, so string arguments must already be in the log's
  // encoding; text past 1023 bytes is cut.
  std::vsnprintf(line, sizeof line, GbkLiteral(utf8Format), ap);
#pragma GCC diagnostic pop
  va_end(ap);
  lines_.emplace_back(line);
}

void LogBatch::Flush() {
  std::vector<std::string> lines;
  // Empties the batch before the first write, so a second Flush repeats nothing.
  lines.swap(lines_);
  for (const std::string& line : lines) WriteLog(line.c_str());
}

}  // namespace ostrevin
