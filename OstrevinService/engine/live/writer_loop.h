// The loop every storage writer runs (ticks, 5-second bars, minute and day
// bars): it waits on its hand-over queue, writes the batches of states that
// moved on before anything newer, retries the batches that failed, does the
// writer's own pass over the states, and at the stop makes a final forced
// pass. What a writer takes from a state, how it writes it and how it gives
// it back is its own part (a Writer):
//
//   struct Writer {
//     using Batch = ...;  using Hints = ...;   // as in its HandOver
//     using Taken = ...;                      // what Take moves the hints into
//     static constexpr bool kRetryEachCycle;  // retry before every cycle's batches
//     int WaitMs() const;                     // the longest wait; <= 0: no limit
//     bool Due(const Hints& queued) const;    // queued hints end the wait
//     void Take(Hints& queued, Taken* taken); // under the queue's mutex
//     Attempt Write(Retired<Batch>& r);       // one try; r keeps what is unwritten
//     void GiveUp(Retired<Batch>& r);         // its tries ran out
//     void Cycle(WriterLoop& loop, Taken& taken);  // the writer's own pass
//     void Final(WriterLoop& loop);           // the stop's pass over every state
//   };
//
// Retry rules: a try the writer refuses (a damaged file) uses one of
// kWriteAttempts; one the system refuses (a full disk) uses none, so the
// batch waits in memory until it can be written, and only the stop's final
// pass gives it up.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <utility>

#include "OstrevinService/core/mutex.h"
#include "OstrevinService/engine/live/handover.h"

namespace ostrevin {

// Why a write failed: the writer's log line (GBK, not yet written) and
// whether the system refused the input or output (a full or failing disk)
// rather than the writer refusing the file (a damaged one).
struct WriteFailure {
  std::string line;
  bool io = false;
};

// The outcome of one try of a batch.
enum class Attempt {
  kWritten,    // nothing of it is left to write
  kIoFailure,  // the system refused: no attempt used
  kRefused,    // the writer refused the file: one attempt used
};

inline constexpr int kWriteAttempts = 5;

template <typename Writer>
class WriterLoop {
 public:
  using Batch = typename Writer::Batch;
  using Queue = HandOver<Batch, typename Writer::Hints>;

  // running: cleared (and the queue woken) to stop.
  WriterLoop(Writer& writer, Queue& queue, const std::atomic<bool>& running)
      : writer_(writer), queue_(queue), running_(running) {}

  // Until running is cleared, then the final pass.
  void Run() {
    typename Writer::Taken taken{};  // kept from cycle to cycle, with its room
    while (running_.load()) {
      std::deque<Retired<Batch>> handed;
      {
        MutexLock lock(&queue_.mu);
        auto ready = [&]() REQUIRES(queue_.mu) {
          return writer_.Due(queue_.hints) || !queue_.retired.empty() || !running_.load();
        };
        const int waitMs = writer_.WaitMs();
        if (waitMs > 0)
          queue_.cv.WaitFor(&queue_.mu, std::chrono::milliseconds(waitMs), ready);
        else
          queue_.cv.Wait(&queue_.mu, ready);
        writer_.Take(queue_.hints, &taken);
        handed.swap(queue_.retired);
      }
      if constexpr (Writer::kRetryEachCycle) RetryWaiting();
      for (Retired<Batch>& r : handed) Write(std::move(r));
      if (!running_.load()) break;
      writer_.Cycle(*this, taken);
    }
    FinalPass();
  }

  // One try of r; when it fails, r waits for the next retry, or is given up
  // once its attempts ran out.
  void Write(Retired<Batch>&& r) {
    const Attempt a = writer_.Write(r);
    if (a == Attempt::kWritten) return;
    if (a == Attempt::kRefused || r.attempts >= kWriteAttempts - 1) ++r.attempts;
    if (r.attempts < kWriteAttempts)
      waiting_->push_back(std::move(r));
    else
      writer_.GiveUp(r);
  }
  // A batch whose state moved on while its try failed: it waits for the
  // next retry as it is.
  void Keep(Retired<Batch>&& r) { waiting_->push_back(std::move(r)); }
  // One more try of every waiting batch.
  void RetryWaiting() {
    std::deque<Retired<Batch>> now;
    now.swap(*waiting_);
    for (Retired<Batch>& r : now) Write(std::move(r));
  }
  // Writes what the queue holds now: before a state's newer data, so its
  // files stay in time order.
  void WriteHandedOver() {
    std::deque<Retired<Batch>> handed;
    {
      MutexLock lock(&queue_.mu);
      handed.swap(queue_.retired);
    }
    for (Retired<Batch>& r : handed) Write(std::move(r));
  }

 private:
  // Everything still waiting and queued gets one last try; then the
  // writer's pass over every state, whose failed batches of states that
  // moved on get their last try too.
  void FinalPass() {
    std::deque<Retired<Batch>> last;
    {
      MutexLock lock(&queue_.mu);
      for (Retired<Batch>& r : queue_.retired) waiting_->push_back(std::move(r));
      queue_.retired.clear();
      queue_.hints = typename Writer::Hints{};
    }
    LastTry(waiting_);
    waiting_ = &last;
    writer_.Final(*this);
    LastTry(&last);
    waiting_ = &retry_;
  }
  void LastTry(std::deque<Retired<Batch>>* list) {
    std::deque<Retired<Batch>> now;
    now.swap(*list);
    for (Retired<Batch>& r : now) {
      r.attempts = kWriteAttempts - 1;
      Write(std::move(r));  // given up when it fails
    }
  }

  Writer& writer_;
  Queue& queue_;
  const std::atomic<bool>& running_;
  std::deque<Retired<Batch>> retry_;
  std::deque<Retired<Batch>>* waiting_ = &retry_;  // where failed batches wait
};

}  // namespace ostrevin
