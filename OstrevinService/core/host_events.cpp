#include "OstrevinService/core/host_events.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>

#include "OstrevinService/core/log.h"

namespace ostrevin {

namespace {

constexpr size_t kRspInfoSize = 85;    // ErrorID int32 + ErrorMsg char[81]
constexpr size_t kLogoutRecordSize = 27;  // BrokerID char[11] + UserID char[16]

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

// Longest spin of the dispatcher for the next event before it sleeps: a
// stream of quote events then costs neither side a wake-up. Longer than the
// consumer's own pauses (a wait behind a storage thread's hold, a page of
// the queue, a preemption on a busy machine): a dispatcher that slept
// through one adds its wake-up, tens to hundreds of microseconds, to the
// events behind it.
constexpr int kSpinBeforeSleepUs = 1000;

std::atomic<HostEvents*> g_installed{nullptr};

}  // namespace

void InstallHostEvents(HostEvents* events) { g_installed.store(events, std::memory_order_release); }
HostEvents* InstalledHostEvents() { return g_installed.load(std::memory_order_acquire); }

HostCallback InstalledHostCallback() {
  const HostEvents* events = InstalledHostEvents();
  return events ? events->callback() : nullptr;
}

HostEvents::HostEvents(const Settings& settings, const TradingDay& tradingDay, DataRoot& dataRoot)
    : settings_(settings), tradingDay_(tradingDay), dataRoot_(dataRoot) {}

HostEvents::~HostEvents() { StopDispatcher(); }

void HostEvents::Release(EventItem& item) {
  if (item.ownsPoolBlock) pool_.Free(reinterpret_cast<void*>(item.b));
  item.ownsPoolBlock = false;
}

void HostEvents::SpinForEvents() {
  if (queued_.load(std::memory_order_acquire)) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinBeforeSleepUs);
  for (int spin = 1; !queued_.load(std::memory_order_acquire); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
    if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) return;
  }
}

void HostEvents::DispatchLoop() {
  pthread_setname_np(pthread_self(), "host-events");  // for top -H and profiles
  std::vector<EventItem> batch;
  for (;;) {
    SpinForEvents();
    {
      MutexLock lock(&mu_);
      while (queue_.empty() && run_) cv_.Wait(&mu_);
      if (!run_) break;
      batch.swap(queue_);
      queued_.store(false, std::memory_order_relaxed);
    }
    for (EventItem& item : batch) {
      CallHost(callback(), item.code, item.a, item.b);
      Release(item);
    }
    batch.clear();
  }
  threadEnded_.store(true);
}

// Queues the item when the dispatcher runs; false when it does not.
bool HostEvents::Enqueue(EventItem&& item) {
  bool wasEmpty;
  {
    MutexLock lock(&mu_);
    if (!run_) return false;
    wasEmpty = queue_.empty();
    queue_.push_back(std::move(item));
    queued_.store(true, std::memory_order_release);
  }
  // The dispatcher waits only on an empty queue: one wake-up per batch, not
  // one system call per event on the raising (quote consumer's) thread.
  if (wasEmpty) cv_.Signal();
  return true;
}

int HostEvents::Deliver(int code, intptr_t a, intptr_t b, bool ownsPoolBlock, const void* record,
                        size_t recordSize) {
  HostCallback cb = callback();
  if (!cb) {
    if (ownsPoolBlock) pool_.Free(reinterpret_cast<void*>(b));
    return 0;
  }
  if (running_.load()) {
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
    if (ownsPoolBlock) pool_.Free(reinterpret_cast<void*>(b));
    return 0;
  }
  if (record) b = reinterpret_cast<intptr_t>(record);
  int r = CallHost(cb, code, a, b);
  if (ownsPoolBlock) pool_.Free(reinterpret_cast<void*>(b));
  return r;
}

void HostEvents::PostQuotes(QuoteSnapshot* const* blocks, size_t n) {
  if (n == 0) return;
  if (callback() && running_.load()) {
    bool queued = false, wasEmpty = false;
    {
      MutexLock lock(&mu_);
      if (run_) {
        wasEmpty = queue_.empty();
        for (size_t i = 0; i < n; ++i) {
          EventItem& item = queue_.emplace_back();
          item.code = EventQuote;
          item.a = item.b = reinterpret_cast<intptr_t>(blocks[i]);
          item.ownsPoolBlock = true;
        }
        queued_.store(true, std::memory_order_release);
        queued = true;
      }
    }
    if (queued) {
      if (wasEmpty) cv_.Signal();
      return;
    }
  }
  // No host, or no dispatcher: quote events are never delivered on the
  // raising thread.
  for (size_t i = 0; i < n; ++i) pool_.Free(blocks[i]);
}

int HostEvents::Post(int code, intptr_t a, intptr_t b, bool ownsPoolBlock) {
  return Deliver(code, a, b, ownsPoolBlock, nullptr, 0);
}

int HostEvents::PostRecord(int code, intptr_t a, const void* b, size_t bSize) {
  return Deliver(code, a, reinterpret_cast<intptr_t>(b), false, b, b ? bSize : 0);
}

bool HostEvents::StartLocked() {
  if (thread_.joinable()) {
    if (!threadEnded_.load()) return true;
    thread_.join();
    MutexLock lock(&mu_);
    run_ = false;
    running_.store(false);
  }
  {
    MutexLock lock(&mu_);
    run_ = true;
    running_.store(true);
  }
  threadEnded_.store(false);
  try {
    thread_ = std::thread([this] { DispatchLoop(); });
  } catch (...) {
    MutexLock lock(&mu_);
    run_ = false;
    running_.store(false);
    return false;
  }
  return true;
}

bool HostEvents::StartDispatcher() {
  bool ok;
  {
    MutexLock life(&lifecycle_);
    ok = StartLocked();
  }
  // The failure line is logged after the lifecycle lock is released (the
  // host may call back from its log callback).
  if (!ok) WriteLogf("QVAPI错误：事件分发线程启动失败");
  return ok;
}

void HostEvents::StopDispatcher() {
  std::vector<EventItem> left;
  {
    MutexLock life(&lifecycle_);
    {
      MutexLock lock(&mu_);
      run_ = false;
      running_.store(false);
    }
    cv_.SignalAll();
    if (thread_.joinable()) thread_.join();
    MutexLock lock(&mu_);
    left.swap(queue_);
  }
  for (EventItem& item : left) Release(item);
}

int PostHostEvent(int code, intptr_t a, intptr_t b, bool ownsPoolBlock) {
  if (HostEvents* events = InstalledHostEvents()) return events->Post(code, a, b, ownsPoolBlock);
  return 0;  // no engine: no host to reach, and no pool block to return
}

int PostHostEventRecord(int code, intptr_t a, const void* b, size_t bSize) {
  if (HostEvents* events = InstalledHostEvents()) return events->PostRecord(code, a, b, bSize);
  return 0;
}

}  // namespace ostrevin
