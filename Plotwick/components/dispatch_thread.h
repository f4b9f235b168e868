// The dispatch thread: takes the messages hosts post (PostPlotwickMessage)
// and delivers each quote to the dispatch table's matching entries, one
// message after another in posting order, on this one thread.
//
// - Post copies the code and the record into the queue before it returns,
//   so the poster's memory is never read afterwards.
// - Stop ends the thread and joins it: once Stop returns no callback runs.
//   Messages still queued are dropped. Called on the dispatch thread itself
//   (from a callback) it only asks the thread to end; the next Start or
//   Stop from another thread joins it.
// - DispatchQuitMessage ends the thread after the messages posted before it.
// Safe to use from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "ostrevin/records.h"

namespace plotwick {

class DispatchTable;

class DispatchThread {
 public:
  explicit DispatchThread(const DispatchTable& table) : table_(table) {}
  ~DispatchThread() { Stop(); }
  DispatchThread(const DispatchThread&) = delete;
  DispatchThread& operator=(const DispatchThread&) = delete;

  // Starts the thread unless it runs; returns its thread id (the kernel's,
  // > 0). A running thread is kept and its id returned again.
  int Start();
  void Stop();
  // The running thread's id, 0 when none runs.
  int id() const;

  // 1 when queued, 0 when refused (see PostPlotwickMessage in plotwick.h).
  int Post(int threadId, uint32_t message, const char* code, const void* record, size_t size);

 private:
  struct Message {
    uint32_t message;
    char code[84];
    QuoteSnapshot record;
  };

  void Run();
  // Joins a thread that has ended or been asked to end; mu_ not held.
  void JoinLocked(std::unique_lock<std::mutex>& hold);

  const DispatchTable& table_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Message> queue_;  // guarded by mu_
  std::thread thread_;         // guarded by mu_
  int tid_ = 0;                // guarded by mu_: id while running, else 0
  bool stopping_ = false;      // guarded by mu_
  bool joining_ = false;       // guarded by mu_: a Stop is joining the thread
};

}  // namespace plotwick
