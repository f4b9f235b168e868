// Host events: every event but the log lines (core/log.h) goes through
// PostHostEvent: queued to the event-dispatch thread while it runs, else
// delivered at once on the raising thread (EventQuote is then dropped and
// its block returned). Never call PostHostEvent with anything but
// EventQuote while holding an engine lock: the host callback may block or
// call back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/core/quote_pool.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/core/trading_day.h"

namespace ostrevin {

// One raised event waiting for the dispatcher, with the copies its
// addresses point to.
struct EventItem {
  int code = 0;
  intptr_t a = 0;
  intptr_t b = 0;
  bool ownsPoolBlock = false;
  std::unique_ptr<char[]> copyA;
  std::unique_ptr<char[]> copyB;
};

// The engine's way to its host: the host's callback, the event-dispatch
// thread and its queue, the quote pool whose blocks travel with the events, and the settings,
// trading day and data directory the log reads. One per engine; the settings, the day and the
// directory outlive it.
class HostEvents {
 public:
  HostEvents(const Settings& settings, const TradingDay& tradingDay, DataRoot& dataRoot);
  HostEvents(const HostEvents&) = delete;
  HostEvents& operator=(const HostEvents&) = delete;
  // Stops the dispatcher.
  ~HostEvents();

  // Raises one event. Addresses in a and b are copied when the event is
  // queued (texts to their terminator; the response-information record of
  // 74402 and 74409-failure as 85 bytes, the logout record of 74409-success
  // and 74504 as 27 bytes). When ownsPoolBlock, b is a block of pool() that
  // goes back after delivery or drop. Returns the callback's result when it
  // ran at once, else 0.
  int Post(int code, intptr_t a, intptr_t b, bool ownsPoolBlock);
  // The same with b a record of bSize bytes to copy (for records whose size
  // only the raiser knows, such as the trader login answer of 74502).
  int PostRecord(int code, intptr_t a, const void* b, size_t bSize);
  // Post(EventQuote, block, block, true) for n blocks of pool() in order,
  // queued under one hold of the queue's lock with at most one wake-up.
  void PostQuotes(QuoteSnapshot* const* blocks, size_t n) EXCLUDES(mu_);

  // Event-dispatch thread. Start does nothing while it runs (restarts it
  // when it ended); it needs a host callback. Stop delivers nothing more:
  // queued items are dropped and their blocks returned. Returns false (and
  // logs) when the thread cannot be started.
  bool StartDispatcher() EXCLUDES(lifecycle_, mu_);
  void StopDispatcher() EXCLUDES(lifecycle_, mu_);
  bool DispatcherRunning() const { return running_.load(); }

  // The host's callback (Init hands it over); with none, nothing is
  // delivered or logged at all.
  void SetCallback(HostCallback callback) { callback_.store(callback); }
  HostCallback callback() const { return callback_.load(); }

  QuotePool& pool() { return pool_; }
  const Settings& settings() const { return settings_; }
  const TradingDay& tradingDay() const { return tradingDay_; }
  // The engine's data directory; a test without an engine object of its own
  // points the installed one elsewhere through it.
  const DataRoot& dataRoot() const { return dataRoot_; }
  DataRoot& dataRoot() { return dataRoot_; }

 private:
  int Deliver(int code, intptr_t a, intptr_t b, bool ownsPoolBlock, const void* record, size_t recordSize);
  bool Enqueue(EventItem&& item) EXCLUDES(mu_);
  bool StartLocked() REQUIRES(lifecycle_) EXCLUDES(mu_);
  void SpinForEvents();
  void DispatchLoop() EXCLUDES(mu_);
  void Release(EventItem& item);

  const Settings& settings_;
  const TradingDay& tradingDay_;
  DataRoot& dataRoot_;
  std::atomic<HostCallback> callback_{nullptr};
  QuotePool pool_;

  Mutex lifecycle_;  // serialises start and stop
  std::thread thread_ GUARDED_BY(lifecycle_);
  std::atomic<bool> threadEnded_{false};

  Mutex mu_;
  CondVar cv_;
  // Swapped whole with the dispatcher's batch, which comes back empty with
  // its room: a steady stream of events allocates nothing.
  std::vector<EventItem> queue_ GUARDED_BY(mu_);
  bool run_ GUARDED_BY(mu_) = false;
  std::atomic<bool> running_{false};  // mirror of run_ for lock-free readers
  // queue_ is not empty; set under mu_, read without it by the dispatcher's
  // short spin before it sleeps.
  std::atomic<bool> queued_{false};
};

// The single root of the log and the host events. The owner of the engine
// installs its HostEvents when it makes the engine and installs null before
// it destroys it, after every engine thread has ended: WriteLog and
// PostHostEvent, called from about every file of the engine, reach the
// callback, the dispatcher and the settings through it and nothing else.
// With none installed nothing reaches a host.
void InstallHostEvents(HostEvents* events);
HostEvents* InstalledHostEvents();
// The installed host events' callback; null when none is installed.
HostCallback InstalledHostCallback();

// Post and PostRecord of the installed host events.
int PostHostEvent(int code, intptr_t a, intptr_t b, bool ownsPoolBlock);
int PostHostEventRecord(int code, intptr_t a, const void* b, size_t bSize);

}  // namespace ostrevin
