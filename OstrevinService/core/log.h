// The log: lines go to the host at once on the writing thread (and to the
// daily log file when the file log is on). Never call WriteLog while
// holding an engine lock: the host callback may block or call back. Collect
// the lines under the lock (LogBatch, FormatLogLine), release, then log.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

// Debug and sanitizer builds check that a thread writing a log line holds no
// engine lock (core/mutex.h counts them there), and abort naming the line
// if it does.
inline constexpr bool kLogChecksHeldLocks = kEngineLocksCounted;

// One log line of internal (GBK) text, cut to 1023 bytes. Safe on any
// thread that holds no engine lock. Returns the callback's result.
int WriteLog(const char* text);
// One formatted log line. The format is a UTF-8 source literal, converted to
// GBK before formatting; %s arguments must already be internal (GBK or
// ASCII) texts.
int WriteLogf(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));

// Formats a log line as WriteLogf does, for writing later (after the locks
// held while composing it are released): UTF-8 literal format turned into
// GBK, cut to 1023 bytes at a character boundary.
std::string FormatLogLine(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatLogLine(const char* utf8Format, va_list args);

// Limits a log line that remote peers can trigger to one per interval;
// the line that gets through reports how many were held back.
class LogRateLimiter {
 public:
  explicit LogRateLimiter(int64_t intervalMs = 1000) : intervalMs_(intervalMs) {}
  // True when a line may be written now; *suppressed receives the number of
  // lines dropped since the last one that got through.
  bool Allow(uint64_t* suppressed) EXCLUDES(mu_);
 private:
  const int64_t intervalMs_;
  Mutex mu_;
  int64_t lastMs_ GUARDED_BY(mu_) = INT64_MIN / 2;
  uint64_t dropped_ GUARDED_BY(mu_) = 0;
};

}  // namespace ostrevin
