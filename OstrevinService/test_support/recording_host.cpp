/*
 * Turns host callbacks into a list that tests can query and wait on. The constructor makes this
 * recorder the current one, and Install points the host events at the static Callback. Callback
 * copies each event into events_ under mu_ and wakes waiters, while the queries read the same list
 * under that mutex. An event that arrives with no current recorder is dropped.
 */
#include "OstrevinService/test_support/recording_host.h"

#include <atomic>
#include <chrono>
#include <cstring>


namespace ostrevin::testing {

namespace {
// Callback has no context argument, so it finds its recorder here.
std::atomic<RecordingHost*> g_current{nullptr};

// Tells Callback which argument may be read as a C string. For EventLogText, inA true gives false
// and inA false gives true: the text is in b.
bool CarriesText(int code, bool inA) {
  switch (code) {
    case EventLogText: return !inA;
    case EventMdError:
    case EventMdSubscribed:
    case EventMdUnsubscribed:
    case EventTdQuote: return inA;
    case EventTdFrontConnected:
    case EventTdAuthenticated:
    case EventTdError: return !inA;
    default: return false;
  }
}
}  // namespace

RecordingHost::RecordingHost() { g_current.store(this); }

RecordingHost::~RecordingHost() {
  RecordingHost* self = this;
  // Clears the slot only while it still names this recorder, so one constructed later stays
  // current.
  g_current.compare_exchange_strong(self, nullptr);
  HostEvents* installed = InstalledHostEvents();
  // Own host events are uninstalled before the members go, so the installed pointer never outlives
  // them.
  if (ownEvents_ && installed == ownEvents_.get()) {
    InstallHostEvents(nullptr);
  } else if (installed && installed->callback() == &RecordingHost::Callback) {
    installed->SetCallback(nullptr);
  }
}

HostCallback RecordingHost::callback() const { return &RecordingHost::Callback; }

void RecordingHost::Install() {
  if (HostEvents* installed = InstalledHostEvents()) {
    installed->SetCallback(&RecordingHost::Callback);
    return;
  }
  ownSettings_ = std::make_unique<Settings>();
  ownSettings_->fileLog = false;
  ownTradingDay_ = std::make_unique<TradingDay>();
  ownDataRoot_ = std::make_unique<DataRoot>();
  ownEvents_ = std::make_unique<HostEvents>(*ownSettings_, *ownTradingDay_, *ownDataRoot_);
  // Set before installation, so the first event raised is already recorded.
  ownEvents_->SetCallback(&RecordingHost::Callback);
  InstallHostEvents(ownEvents_.get());
}

int RecordingHost::Callback(int code, int, intptr_t a, intptr_t b) {
  RecordingHost* host = g_current.load();
  if (!host) return 0;
  RecordedEvent e;
  e.code = code;
  e.a = a;
  e.b = b;
  e.thread = std::this_thread::get_id();
  if (CarriesText(code, true) && a) e.text = reinterpret_cast<const char*>(a);
  if (CarriesText(code, false) && b) e.text = reinterpret_cast<const char*>(b);
  // EventTdQuote passes both tests: its text comes from a, its snapshot bytes from b.
  if ((code == EventQuote || code == EventTdQuote) && b) {
    const char* p = reinterpret_cast<const char*>(b);
    e.record.assign(p, p + sizeof(QuoteSnapshot));
  }
  {
    std::lock_guard<std::mutex> lock(host->mu_);
    host->events_.push_back(e);
  }
  host->cv_.notify_all();
  // Runs after mu_ is released, so the hook may call Events() or Count() without deadlocking.
  if (host->onEvent) host->onEvent(e);
  return 0;
}

std::vector<RecordedEvent> RecordingHost::Events() {
  std::lock_guard<std::mutex> lock(mu_);
  return events_;
}

std::vector<std::string> RecordingHost::Logs() {
  std::vector<std::string> out;
  std::lock_guard<std::mutex> lock(mu_);
  for (const RecordedEvent& e : events_)
    if (e.code == EventLogText) out.push_back(e.text);
  return out;
}

size_t RecordingHost::Count(int code) {
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (const RecordedEvent& e : events_) n += e.code == code;
  return n;
}

bool RecordingHost::HasLogContaining(const std::string& needle) {
  for (const std::string& s : Logs())
    if (s.find(needle) != std::string::npos) return true;
  return false;
}

bool RecordingHost::WaitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& pred, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mu_);
  // pred runs with mu_ held: it must read the vector it is given, not call Events() or Logs().
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(events_); });
}

bool RecordingHost::WaitForCount(int code, size_t n, int timeoutMs) {
  return WaitFor(
      [&](const std::vector<RecordedEvent>& ev) {
        size_t c = 0;
        for (const RecordedEvent& e : ev) c += e.code == code;
        // Events recorded before the wait count too, back to the last Clear.
        return c >= n;
      },
      timeoutMs);
}

void RecordingHost::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  events_.clear();
}

}  // namespace ostrevin::testing
