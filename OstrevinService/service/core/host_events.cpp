/*
 * Delivers engine events and log lines to one host callback, and holds the trading day and data
 * directory shared by the process. While the dispatcher thread runs, a posted event is queued with
 * copies of the text or records it points to, and that thread calls the host later. Without it the
 * posting thread calls the host itself, except for quote events, which are dropped. Log lines
 * bypass the queue and may also go to a file named by the trading day, beside the data directory.
 * The callback must be set first: without one, posting and logging do nothing.
 */
#include "OstrevinService/service/core/host_events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "OstrevinService/engine/core/quote_pool.h"
#include "OstrevinService/service/core/settings.h"
#include "common/codepage.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {

namespace {

constexpr size_t kRspInfoSize = 85;    // ErrorID int32 + ErrorMsg char[81]
constexpr size_t kLogoutRecordSize = 27;  // BrokerID char[11] + UserID char[16]
constexpr size_t kLogLineMax = 1023;

// Read again at each delivery, so a queued event goes to the callback set at that moment, or is
// dropped if that is null.
std::atomic<HostCallback> g_callback{nullptr};

// Calls the host, swallowing anything it throws: an exception must never
// unwind through an engine thread.
int CallHost(HostCallback cb, int code, intptr_t a, intptr_t b) {
  if (!cb) return 0;
  try {
    return cb(code, 0, a, b);
  } catch (...) {
    return 0;
  }
}

// One queued event. When copyA or copyB is set, a or b points into it; moving the item keeps those
// addresses valid, since the heap buffers stay in place. The pool block needs an explicit Release:
// a move leaves ownsPoolBlock set in the source too, so freeing in a destructor would free the
// block twice.
struct EventItem {
  int code = 0;
  intptr_t a = 0;
  intptr_t b = 0;
  bool ownsPoolBlock = false;
  std::unique_ptr<char[]> copyA;
  std::unique_ptr<char[]> copyB;

  void Release() {
    if (ownsPoolBlock) QuotePoolFree(reinterpret_cast<void*>(b));
    ownsPoolBlock = false;
  }
};

std::unique_ptr<char[]> CopyText(intptr_t p) {
  const char* s = reinterpret_cast<const char*>(p);
  size_t n = std::strlen(s) + 1;
  std::unique_ptr<char[]> c(new char[n]);
  std::memcpy(c.get(), s, n);
  return c;
}

std::unique_ptr<char[]> CopyBytes(const void* p, size_t n) {
  std::unique_ptr<char[]> c(new char[n]);
  std::memcpy(c.get(), p, n);
  return c;
}

// Which argument of an event is an address the item must copy.
enum class Payload { kNone, kText, kRspInfo, kLogout };
struct PayloadRule {
  Payload a;
  Payload b;
};

// The poster's memory may be gone when the dispatcher runs, so an event that passes an address
// needs a case here. Codes under default pass both values unchanged. The market logout's b depends
// on a: a logout record for 1, otherwise the error record.
PayloadRule RuleFor(int code, intptr_t a) {
  switch (code) {
    case EventMdLogin: return {Payload::kNone, Payload::kRspInfo};
    case EventMdError:
    case EventMdSubscribed:
    case EventMdUnsubscribed: return {Payload::kText, Payload::kNone};
    case EventMdLogout: return {Payload::kNone, a == 1 ? Payload::kLogout : Payload::kRspInfo};
    case EventTdFrontConnected:
    case EventTdAuthenticated:
    case EventTdError: return {Payload::kNone, Payload::kText};
    case EventTdLogout: return {Payload::kNone, Payload::kLogout};
    case EventTdQuote: return {Payload::kText, Payload::kNone};
    default: return {Payload::kNone, Payload::kNone};
  }
}

// A zero address stays zero and is not read. Otherwise the fixed sizes are read in full, so the
// poster must supply that many readable bytes.
void ApplyCopy(Payload kind, intptr_t* value, std::unique_ptr<char[]>* copy) {
  if (*value == 0) return;
  switch (kind) {
    case Payload::kNone: return;
    case Payload::kText: *copy = CopyText(*value); break;
    case Payload::kRspInfo: *copy = CopyBytes(reinterpret_cast<const void*>(*value), kRspInfoSize); break;
    case Payload::kLogout: *copy = CopyBytes(reinterpret_cast<const void*>(*value), kLogoutRecordSize); break;
  }
  *value = reinterpret_cast<intptr_t>(copy->get());
}

struct Dispatcher {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<EventItem> queue;
  bool run = false;                // guarded by mu
  // Only a hint for Post; Enqueue checks run again under mu.
  std::atomic<bool> running{false};  // mirror of run for lock-free readers
  std::thread thread;
  // Set as the thread's last step, so a start can tell a finished thread that still needs joining
  // from a live one.
  std::atomic<bool> threadEnded{false};
  std::mutex lifecycle;            // serialises start and stop
  // queue is not empty; set under mu, read without it by the dispatcher's
  // short spin before it sleeps.
  std::atomic<bool> queued{false};
};

// Longest spin of the dispatcher for the next event before it sleeps: a
// stream of quote events then costs neither side a wake-up.
constexpr int kSpinBeforeSleepUs = 200;

void SpinForEvents(Dispatcher& d) {
  if (d.queued.load(std::memory_order_acquire)) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinBeforeSleepUs);
  for (int spin = 1; !d.queued.load(std::memory_order_acquire); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
    // The clock is read only on every 64th turn, which keeps the loop cheap; the limit may
    // therefore be overrun slightly.
    if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) return;
  }
}

Dispatcher& D() {
  static Dispatcher* d = new Dispatcher();  // outlives static destruction: threads may still post
  return *d;
}

void DispatchLoop() {
  Dispatcher& d = D();
  for (;;) {
    std::deque<EventItem> batch;
    SpinForEvents(d);
    {
      std::unique_lock<std::mutex> lock(d.mu);
      d.cv.wait(lock, [&] { return !d.queue.empty() || !d.run; });
      // A stop wins over waiting events: they stay in the queue for StopEventDispatcher to release
      // undelivered.
      if (!d.run) break;
      batch.swap(d.queue);
      d.queued.store(false, std::memory_order_relaxed);
    }
    // The batch is delivered without mu held, so the host may post new events from its callback;
    // they join the next batch.
    for (EventItem& item : batch) {
      CallHost(g_callback.load(), item.code, item.a, item.b);
      item.Release();
    }
  }
  d.threadEnded.store(true);
}

// Queues the item when the dispatcher runs; false when it does not.
bool Enqueue(EventItem&& item) {
  Dispatcher& d = D();
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    if (!d.run) return false;
    wasEmpty = d.queue.empty();
    d.queue.push_back(std::move(item));
    d.queued.store(true, std::memory_order_release);
  }
  // The dispatcher waits only on an empty queue: one wake-up per batch, not
  // one system call per event on the raising (quote consumer's) thread.
  if (wasEmpty) d.cv.notify_one();
  return true;
}

// Returns the host's answer only for direct delivery; a queued or dropped event gives 0. With
// ownsPoolBlock, b is a pool block that belongs to this function from the call on, and the caller
// must not free it.
int Post(int code, intptr_t a, intptr_t b, bool ownsPoolBlock, const void* record, size_t recordSize) {
  HostCallback cb = g_callback.load();
  if (!cb) {
    if (ownsPoolBlock) QuotePoolFree(reinterpret_cast<void*>(b));
    return 0;
  }
  if (D().running.load()) {
    EventItem item;
    item.code = code;
    item.a = a;
    item.b = b;
    item.ownsPoolBlock = ownsPoolBlock;
    PayloadRule rule = RuleFor(code, a);
    ApplyCopy(rule.a, &item.a, &item.copyA);
    // A record with an explicit size takes precedence over the rule for b. An owned pool block is
    // not copied, as the item takes it over.
    if (record) {
      item.copyB = CopyBytes(record, recordSize);
      item.b = reinterpret_cast<intptr_t>(item.copyB.get());
    } else if (!ownsPoolBlock) {
      ApplyCopy(rule.b, &item.b, &item.copyB);
    }
    if (Enqueue(std::move(item))) return 0;
    // The dispatcher stopped meanwhile: fall through to direct delivery.
    // (item was moved from only when queued.)
  }
  // Quotes reach the host only through the dispatcher, so one posted while it is stopped is
  // discarded and its block returned.
  if (code == EventQuote) {
    if (ownsPoolBlock) QuotePoolFree(reinterpret_cast<void*>(b));
    return 0;
  }
  if (record) b = reinterpret_cast<intptr_t>(record);
  int r = CallHost(cb, code, a, b);
  if (ownsPoolBlock) QuotePoolFree(reinterpret_cast<void*>(b));
  return r;
}

// --- trading day: eight ASCII digits packed into one atomic word ---
std::atomic<uint64_t> g_tradingDay{0};

// Zero can stand for no day, because eight ASCII digits never pack to zero.
uint64_t PackDay(const char* day) {
  uint64_t v = 0;
  std::memcpy(&v, day, 8);
  return v;
}

// --- data directory ---
std::mutex g_dataDirMu;
std::shared_ptr<const std::string> g_dataDir = std::make_shared<const std::string>();

bool AppendLogFile(const char* text) {
  char day[9];
  CurrentTradingDay(day);
  if (day[0] == '\0') CstTodayYmd(day);
  std::string folder = LogFolderFor(DataDirectory());
  if (folder.empty() || !EnsureDirectory(folder.c_str())) return false;
  std::string name = folder + "/qvlog_" + day + ".log";
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  CivilTime t = CstNow();
  char line[1100];
  int n = std::snprintf(line, sizeof line, "[%04d-%02d-%02d %02d:%02d:%02d] %s\r\n", t.year, t.month, t.day,
                        t.hour, t.minute, t.second, text);
  if (n < 0) n = 0;
  // snprintf returns the length it wanted, not what it stored. WriteLog's longest text fits
  // anyway: 22 bytes of time stamp, 1023 of text and 2 of line end make 1047.
  if (static_cast<size_t>(n) >= sizeof line) n = sizeof line - 1;
  // One write per line: O_APPEND keeps lines of different threads whole.
  ssize_t w;
  do {
    w = ::write(fd, line, static_cast<size_t>(n));
  } while (w < 0 && errno == EINTR);
  ::close(fd);
  return w == n;
}

}  // namespace

void SetHostCallback(HostCallback callback) { g_callback.store(callback); }
HostCallback GetHostCallback() { return g_callback.load(); }

int PostHostEvent(int code, intptr_t a, intptr_t b, bool ownsPoolBlock) {
  return Post(code, a, b, ownsPoolBlock, nullptr, 0);
}

int PostHostEventRecord(int code, intptr_t a, const void* b, size_t bSize) {
  return Post(code, a, reinterpret_cast<intptr_t>(b), false, b, b ? bSize : 0);
}

// Calls the host at once on the calling thread and returns its answer. The host gets this thread's
// buffer, which the next WriteLog on the same thread overwrites, so it must copy text it wants to
// keep. A failed file write is ignored.
int WriteLog(const char* text) {
  HostCallback cb = g_callback.load();
  if (!cb || !text || !*text) return 0;
  thread_local char buffer[kLogLineMax + 1];
  size_t n = GbkPrefixLength(std::string_view(text, strnlen(text, kLogLineMax + 1)), kLogLineMax);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  if (EngineSettings().fileLog.load() && n > 0) {
    char local[kLogLineMax + 1];
    std::memcpy(local, buffer, n + 1);
    AppendLogFile(local);
  }
  return CallHost(cb, EventLogText, 0, reinterpret_cast<intptr_t>(buffer));
}

std::string VFormatLogLine(const char* utf8Format, va_list args) {
  if (!utf8Format) return std::string();
  char line[kLogLineMax + 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Only the format is converted from UTF-8; string arguments are inserted byte for byte and must
  // already be in the log's code page.
  int n = std::vsnprintf(line, sizeof line, GbkLiteral(utf8Format), args);
#pragma GCC diagnostic pop
  if (n < 0) return std::string();
  // For cut output n is the full length: 1500 gives len 1023, the bytes actually in line.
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
  if (!g_callback.load() || !utf8Format) return 0;
  va_list ap;
  va_start(ap, utf8Format);
  std::string line = VFormatLogLine(utf8Format, ap);
  va_end(ap);
  return WriteLog(line.c_str());
}

// Counts refused calls and reports them with the next allowed one. With an interval of 1000 and a
// line allowed at 5000, calls at 5400 and 5900 are refused; the call at 6000 passes and sets
// *suppressed to 2.
bool LogRateLimiter::Allow(uint64_t* suppressed) {
  std::lock_guard<std::mutex> lock(mu_);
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

static bool StartEventDispatcherLocked() {
  Dispatcher& d = D();
  std::lock_guard<std::mutex> life(d.lifecycle);
  if (d.thread.joinable()) {
    // Starting twice is harmless: a live thread is kept.
    if (!d.threadEnded.load()) return true;
    d.thread.join();
    std::lock_guard<std::mutex> lock(d.mu);
    d.run = false;
    d.running.store(false);
  }
  {
    std::lock_guard<std::mutex> lock(d.mu);
    d.run = true;
    d.running.store(true);
  }
  // Cleared before the thread exists; done later, it could overwrite the mark of a thread that had
  // already ended.
  d.threadEnded.store(false);
  try {
    d.thread = std::thread(DispatchLoop);
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(d.mu);
      d.run = false;
      d.running.store(false);
    }
    return false;
  }
  return true;
}

bool StartEventDispatcher() {
  // The failure line is logged after the lifecycle lock is released (the
  // host may call back from its log callback).
  if (StartEventDispatcherLocked()) return true;
  WriteLogf("QVAPI错误：事件分发线程启动失败");
  return false;
}

// Lets the batch in delivery finish, then drops what is still queued and returns its pool blocks.
// It waits for the dispatcher thread, so it must be called from another one.
void StopEventDispatcher() {
  Dispatcher& d = D();
  std::lock_guard<std::mutex> life(d.lifecycle);
  {
    std::lock_guard<std::mutex> lock(d.mu);
    // Changed under mu so that the dispatcher cannot miss it between testing its condition and
    // going to sleep.
    d.run = false;
    d.running.store(false);
  }
  d.cv.notify_all();
  if (d.thread.joinable()) d.thread.join();
  std::deque<EventItem> left;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    left.swap(d.queue);
  }
  for (EventItem& item : left) item.Release();
}

bool EventDispatcherRunning() { return D().running.load(); }

// True when the directory exists at the end. Paths of 260 bytes or more are refused, as is one
// made only of slashes.
bool EnsureDirectory(const char* path) {
  if (!path || !*path) return false;
  size_t len = strnlen(path, 260);
  if (len >= 260) return false;
  std::string p(path, len);
  while (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  struct stat st;
  if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // For a/b/c this creates a, then a/b. Failures are ignored here, since the last mkdir decides;
  // its EEXIST case covers another thread creating the directory first.
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] == '/') {
      std::string prefix = p.substr(0, i);
      ::mkdir(prefix.c_str(), 0755);
    }
  }
  if (::mkdir(p.c_str(), 0755) == 0) return true;
  if (errno == EEXIST && ::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return false;
}

std::string CurrentTradingDay() {
  char out[9];
  CurrentTradingDay(out);
  return out;
}

void CurrentTradingDay(char out[9]) {
  uint64_t v = g_tradingDay.load();
  std::memcpy(out, &v, 8);
  out[v ? 8 : 0] = '\0';
}

bool SetCurrentTradingDay(const char* day) {
  if (!IsEightDigits(day)) return false;
  g_tradingDay.store(PackDay(day));
  return true;
}

// Moves the day forward only; an equal or earlier day returns false, whereas SetCurrentTradingDay
// may also go back.
bool AdvanceCurrentTradingDay(const char* day) {
  if (!IsEightDigits(day)) return false;
  uint64_t want = PackDay(day);
  uint64_t cur = g_tradingDay.load();
  for (;;) {
    char curText[9];
    std::memcpy(curText, &cur, 8);
    curText[8] = '\0';
    // Compared as text, where digit order is date order; the packed number's order would depend on
    // the machine's byte order. A failed exchange reloads cur, so a day set meanwhile is compared
    // again.
    if (cur != 0 && std::memcmp(day, curText, 8) <= 0) return false;
    if (g_tradingDay.compare_exchange_weak(cur, want)) return true;
  }
}

void SetDataDirectory(const std::string& path) {
  auto v = std::make_shared<const std::string>(path);
  std::lock_guard<std::mutex> lock(g_dataDirMu);
  g_dataDir = std::move(v);
}

std::string DataDirectory() {
  std::lock_guard<std::mutex> lock(g_dataDirMu);
  return *g_dataDir;
}

// The log folder is a sibling of the data directory: /x/data_Sim/ gives /x/OstrevinLog. A path
// without a slash before its last name gives an empty string, and AppendLogFile then writes
// nothing.
std::string LogFolderFor(const std::string& dataDirectory) {
  std::string d = dataDirectory;
  while (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  size_t slash = d.rfind('/');
  if (slash == std::string::npos) return std::string();
  return d.substr(0, slash) + "/OstrevinLog";
}

}  // namespace ostrevin
