/*
 * Keeps formatted lines in order until Flush writes them.
 */
#include "OstrevinService/core/log_batch.h"

#include <cstdarg>

#include "OstrevinService/core/log.h"

namespace ostrevin {

void LogBatch::Add(const char* utf8Format, ...) {
  va_list ap;
  va_start(ap, utf8Format);
  lines_.push_back(VFormatLogLine(utf8Format, ap));
  va_end(ap);
}

void LogBatch::Flush() {
  std::vector<std::string> lines;
  // Emptied before writing, so lines added from a host callback wait for the next Flush.
  lines.swap(lines_);
  for (const std::string& line : lines) WriteLog(line.c_str());
}

}  // namespace ostrevin
