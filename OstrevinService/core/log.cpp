/*
 * Formats, cuts and writes log lines, first to the daily file when that is on and then to the
 * host's callback on the calling thread. Formatted lines pass through VFormatLogLine, and WriteLog
 * is the one exit to the host. Callback, settings, trading day and data directory all come from
 * the installed host events; without a callback nothing is written.
 */
#include "OstrevinService/core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/ensure_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/host_events.h"
#include "common/codepage.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {

namespace {

constexpr size_t kLogLineMax = 1023;

bool AppendLogFile(const HostEvents& events, const char* text) {
  char day[9];
  events.tradingDay().Copy(day);
  // With no trading day set, the file is named by today's date.
  if (day[0] == '\0') CstTodayYmd(day);
  std::string folder = LogFolderFor(events.dataRoot().Path());
  if (folder.empty() || !EnsureDirectory(folder.c_str())) return false;
  std::string name = folder + "/qvlog_" + day + ".log";
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  CivilTime t = CstNow();
  // Room for the longest line: 22 bytes of time stamp, 1023 of text, 2 of line end and the
  // terminator make 1048.
  char line[1100];
  int n = std::snprintf(line, sizeof line, "[%04d-%02d-%02d %02d:%02d:%02d] %s\r\n", t.year, t.month, t.day,
                        t.hour, t.minute, t.second, text);
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) >= sizeof line) n = sizeof line - 1;
  // One write per line: O_APPEND keeps lines of different threads whole.
  ssize_t w;
  do {
    w = ::write(fd, line, static_cast<size_t>(n));
  } while (w < 0 && errno == EINTR);
  ::close(fd);
  return w == n;
}

// A log line under an engine lock reaches the host with the lock held; a
// host that answers it by calling back in deadlocks. Found in tests, never
// left for a host to find.
void CheckNoEngineLockHeld(const char* text) {
  int held = EngineLocksHeld();
  if (held == 0) return;
  std::fprintf(stderr,
               "WriteLog called while holding %d engine lock(s); collect the line, release the lock, "
               "then log: \"%.200s\"\n",
               held, text ? text : "");
  std::abort();
}

}  // namespace

int WriteLog(const char* text) {
  if (kLogChecksHeldLocks) CheckNoEngineLockHeld(text);
  const HostEvents* events = InstalledHostEvents();
  HostCallback cb = events ? events->callback() : nullptr;
  if (!cb || !text || !*text) return 0;
  // The host gets this buffer's address; the next WriteLog on the same thread, even from inside
  // the callback, overwrites it.
  thread_local char buffer[kLogLineMax + 1];
  size_t n = GbkPrefixLength(std::string_view(text, strnlen(text, kLogLineMax + 1)), kLogLineMax);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  if (events->settings().fileLog.load() && n > 0) {
    char local[kLogLineMax + 1];
    std::memcpy(local, buffer, n + 1);
    // The result is ignored: a failed file write does not keep the line from the host.
    AppendLogFile(*events, local);
  }
  return CallHost(cb, EventLogText, 0, reinterpret_cast<intptr_t>(buffer));
}

std::string VFormatLogLine(const char* utf8Format, va_list args) {
  if (!utf8Format) return std::string();
  char line[kLogLineMax + 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(line, sizeof line, GbkLiteral(utf8Format), args);
#pragma GCC diagnostic pop
  if (n < 0) return std::string();
  // vsnprintf returns the untruncated length, so 1500 becomes 1023 here; the prefix call then
  // drops a character cut in half.
  size_t len = std::min(static_cast<size_t>(n), kLogLineMax);
  return std::string(line, GbkPrefixLength(std::string_view(line, len), len));
}

std::string FormatLogLine(const char* utf8Format, ...) {
  va_list ap;
  va_start(ap, utf8Format);
  std::string line = VFormatLogLine(utf8Format, ap);
  va_end(ap);
  return line;
}

int WriteLogf(const char* utf8Format, ...) {
  // Checked before the early return, so a held lock is caught even with no host installed.
  if (kLogChecksHeldLocks) CheckNoEngineLockHeld(utf8Format);
  if (!InstalledHostCallback() || !utf8Format) return 0;
  va_list ap;
  va_start(ap, utf8Format);
  std::string line = VFormatLogLine(utf8Format, ap);
  va_end(ap);
  return WriteLog(line.c_str());
}

// With a 1000 ms interval, calls at 0, 300, 700 and 1200 ms after the first give true, false,
// false, true, the last reporting 2. Dropped calls do not extend the interval.
bool LogRateLimiter::Allow(uint64_t* suppressed) {
  MutexLock lock(&mu_);
  int64_t now = NowEpochMs();
  if (now - lastMs_ < intervalMs_) {
    ++dropped_;
    return false;
  }
  lastMs_ = now;
  if (suppressed) *suppressed = dropped_;
  dropped_ = 0;
  return true;
}

}  // namespace ostrevin
