#include "OstrevinService/core/host_events.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "OstrevinService/core/log.h"
#include "OstrevinService/core/quote_pool.h"

namespace ostrevin {

namespace {

constexpr size_t kRspInfoSize = 85;    // ErrorID int32 + ErrorMsg char[81]
constexpr size_t kLogoutRecordSize = 27;  // BrokerID char[11] + UserID char[16]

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
  std::atomic<bool> running{false};  // mirror of run for lock-free readers
  std::thread thread;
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
      if (!d.run) break;
      batch.swap(d.queue);
      d.queued.store(false, std::memory_order_relaxed);
    }
    for (EventItem& item : batch) {
      CallHost(GetHostCallback(), item.code, item.a, item.b);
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

int Post(int code, intptr_t a, intptr_t b, bool ownsPoolBlock, const void* record, size_t recordSize) {
  HostCallback cb = GetHostCallback();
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
  if (code == EventQuote) {
    if (ownsPoolBlock) QuotePoolFree(reinterpret_cast<void*>(b));
    return 0;
  }
  if (record) b = reinterpret_cast<intptr_t>(record);
  int r = CallHost(cb, code, a, b);
  if (ownsPoolBlock) QuotePoolFree(reinterpret_cast<void*>(b));
  return r;
}

}  // namespace

int PostHostEvent(int code, intptr_t a, intptr_t b, bool ownsPoolBlock) {
  return Post(code, a, b, ownsPoolBlock, nullptr, 0);
}

int PostHostEventRecord(int code, intptr_t a, const void* b, size_t bSize) {
  return Post(code, a, reinterpret_cast<intptr_t>(b), false, b, b ? bSize : 0);
}

static bool StartEventDispatcherLocked() {
  Dispatcher& d = D();
  std::lock_guard<std::mutex> life(d.lifecycle);
  if (d.thread.joinable()) {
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

void StopEventDispatcher() {
  Dispatcher& d = D();
  std::lock_guard<std::mutex> life(d.lifecycle);
  {
    std::lock_guard<std::mutex> lock(d.mu);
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

}  // namespace ostrevin
