/*
 * Runs subscription passes one at a time on a worker thread. Request sets a flag under the mutex,
 * Loop takes it and calls RunOnce unlocked, and Pause sleeps on the same condition variable that
 * Stop signals, so stopping cuts a pause short.
 */
#include "Velquist/pages/subscribe_worker.h"

#include <chrono>

namespace velquist {

// thread_ is declared last, so the mutex, condition variables and flags exist before Loop starts
// using them.
SubscribeWorker::SubscribeWorker(SubscribeCalls calls)
    : calls_(std::move(calls)), thread_([this] { Loop(); }) {}

SubscribeWorker::~SubscribeWorker() { Stop(); }

void SubscribeWorker::Request() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_) return;
  pending_ = true;
  wake_.notify_all();
}

void SubscribeWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void SubscribeWorker::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return stop_ || (!pending_ && !running_); });
}

void SubscribeWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || pending_; });
    if (stop_) break;
    // Cleared before the run, so a Request made during it sets the flag again and causes one more
    // pass.
    pending_ = false;
    running_ = true;
    // Pause locks this non-recursive mutex itself, so holding it across RunOnce would deadlock.
    lock.unlock();
    RunOnce();
    lock.lock();
    running_ = false;
    idle_.notify_all();
  }
  running_ = false;
  idle_.notify_all();
}

bool SubscribeWorker::Pause(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for returns the predicate's value: a timeout gives false, hence true here. A Request also
  // wakes this wait, but the remaining time is still waited out.
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void SubscribeWorker::RunOnce() {
  const SubscribeChoice c = calls_.readChoice();
  const bool cache = calls_.cacheAll();
  if (c.all) {
    QString codes = calls_.allInstruments();
    calls_.subscribe(codes, cache);
    return;
  }
  if (!c.codes.isEmpty()) {
    QString codes = c.codes;
    calls_.subscribe(codes, cache);
    if (!Pause(100)) return;
  }
  if (c.main) {
    QString codes = calls_.mainContracts(1);
    calls_.subscribe(codes, cache);
    if (!Pause(1000)) return;
  }
  if (c.second) {
    QString codes = calls_.mainContracts(2);
    calls_.subscribe(codes, cache);
  }
}

}  // namespace velquist
