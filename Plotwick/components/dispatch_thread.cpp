/*
 * Runs one worker that takes messages from a queue and passes quotes to the table. Start, Stop,
 * Post and Run share their state under mu_, and wake_ signals new work as well as changes of that
 * state. Run swaps the whole queue into a local batch and lets go of the mutex for each delivery.
 */
#include "Plotwick/components/dispatch_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "Plotwick/components/dispatch_table.h"
#include "plotwick/plotwick.h"

namespace plotwick {

int DispatchThread::Start() {
  std::unique_lock<std::mutex> hold(mu_);
  if (tid_ != 0 && !stopping_) return tid_;
  JoinLocked(hold);
  if (tid_ != 0 && !stopping_) return tid_;  // another Start won the race while we joined
  stopping_ = false;
  queue_.clear();
  thread_ = std::thread([this] { Run(); });
  // The wait releases the mutex, which Run needs to set its id.
  wake_.wait(hold, [&] { return tid_ != 0; });
  return tid_;
}

void DispatchThread::JoinLocked(std::unique_lock<std::mutex>& hold) {
  // A thread cannot join itself, so a Stop from a callback leaves it joinable for a later call.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  if (joining_) {
    wake_.wait(hold, [&] { return !joining_; });
    return;
  }
  joining_ = true;
  // Moved out under the mutex, then joined without it, because Run must take the mutex to finish.
  std::thread t = std::move(thread_);
  hold.unlock();
  t.join();
  hold.lock();
  joining_ = false;
  wake_.notify_all();
}

void DispatchThread::Stop() {
  std::unique_lock<std::mutex> hold(mu_);
  stopping_ = true;
  queue_.clear();
  wake_.notify_all();
  JoinLocked(hold);
}

int DispatchThread::id() const {
  std::lock_guard<std::mutex> hold(mu_);
  return stopping_ ? 0 : tid_;
}

int DispatchThread::Post(int threadId, uint32_t message, const char* code, const void* record, size_t size) {
  Message m;
  m.message = message;
  m.code[0] = '\0';
  if (message == DispatchQuoteMessage) {
    if (!code || !record || size != sizeof(QuoteSnapshot)) return 0;
    // Looks one byte past the limit, so a code that is too long is told from one that just fits.
    const size_t n = strnlen(code, kPlotwickMaxCodeBytes + 1);
    if (n == 0 || n > kPlotwickMaxCodeBytes) return 0;
    std::memcpy(m.code, code, n);
    m.code[n] = '\0';
    std::memcpy(&m.record, record, sizeof m.record);
  } else if (message != DispatchQuitMessage) {
    return 0;
  }
  std::lock_guard<std::mutex> hold(mu_);
  if (tid_ == 0 || stopping_ || threadId != tid_) return 0;
  if (queue_.size() >= kPlotwickQueueCapacity) return 0;
  queue_.push_back(m);
  // A queue that already held something has had its wake-up.
  if (queue_.size() == 1) wake_.notify_all();
  return 1;
}

void DispatchThread::Run() {
  std::unique_lock<std::mutex> hold(mu_);
  tid_ = static_cast<int>(::syscall(SYS_gettid));
  wake_.notify_all();
  std::deque<Message> batch;
  while (true) {
    wake_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) break;
    batch.swap(queue_);
    bool quit = false;
    while (!batch.empty()) {
      // Stop drops what is still queued, this batch included.
      if (stopping_) break;
      const Message& m = batch.front();
      if (m.message == DispatchQuitMessage) {
        quit = true;
        break;
      }
      // Unlocked so that callbacks can call Post or Stop; m stays valid because batch belongs to
      // this thread alone.
      hold.unlock();
      table_.Deliver(m.code, &m.record);
      hold.lock();
      batch.pop_front();
    }
    batch.clear();
    if (quit) {
      stopping_ = true;
      queue_.clear();
      break;
    }
  }
  tid_ = 0;
  wake_.notify_all();
}

}  // namespace plotwick
