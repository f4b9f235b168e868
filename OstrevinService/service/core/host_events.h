// Host events and the log: the engine's only ways to reach its host.
//
// Log lines go to the host at once on the writing thread (and to the daily
// log file when the file log is on). Other events go through PostHostEvent:
// queued to the event-dispatch thread while it runs, else delivered at once
// on the raising thread (EventQuote is then dropped and its block returned).
// Never call WriteLog, or PostHostEvent with anything but EventQuote, while
// holding an engine lock: the host callback may block or call back.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "ostrevin/host_callback.h"

namespace ostrevin {

// The latest callback handed to Init; null means nothing is delivered or
// logged at all.
void SetHostCallback(HostCallback callback);
HostCallback GetHostCallback();

// Raises one event. Addresses in a and b are copied when the event is queued
// (texts to their terminator; the response-information record of 74402 and
// 74409-failure as 85 bytes, the logout record of 74409-success and 74504 as
// 27 bytes). When ownsPoolBlock, b is a quote-pool block that goes back to
// the pool after delivery or drop. Returns the callback's result when it ran
// at once, else 0.
int PostHostEvent(int code, intptr_t a, intptr_t b, bool ownsPoolBlock);
// The same with b a record of bSize bytes to copy (for records whose size
// only the raiser knows, such as the trader login answer of 74502).
int PostHostEventRecord(int code, intptr_t a, const void* b, size_t bSize);

// One log line of internal (GBK) text, cut to 1023 bytes. Safe on any
// thread. Returns the callback's result.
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
  bool Allow(uint64_t* suppressed);
 private:
  int64_t intervalMs_;
  int64_t lastMs_ = INT64_MIN / 2;
  uint64_t dropped_ = 0;
  std::mutex mu_;
};

// Event-dispatch thread. Start does nothing while it runs (restarts it when
// it ended); it needs a host callback. Stop delivers nothing more: queued
// items are dropped and their blocks returned. Returns false (and logs) when
// the thread cannot be started.
bool StartEventDispatcher();
void StopEventDispatcher();
bool EventDispatcherRunning();

// Creates path (UTF-8) and its parents. False for a path of 260 bytes or
// more, or when it exists but is not a directory.
bool EnsureDirectory(const char* path);

// The library-wide trading day, eight ASCII digits or empty. Set refuses
// anything but eight digits; Advance moves it only forward.
std::string CurrentTradingDay();
void CurrentTradingDay(char out[9]);
bool SetCurrentTradingDay(const char* day);
bool AdvanceCurrentTradingDay(const char* day);

// Data directory the files and the log live under, in UTF-8 (Init converts
// the host's GBK path once; every path inside the engine is UTF-8 from then
// on). Published as a whole value: readers always see a complete string.
void SetDataDirectory(const std::string& path);
std::string DataDirectory();
// The folder of the log files for a data directory: its parent (found by the
// last '/' after trailing slashes are removed) + "/OstrevinLog"; empty when
// there is no '/'.
std::string LogFolderFor(const std::string& dataDirectory);

}  // namespace ostrevin
