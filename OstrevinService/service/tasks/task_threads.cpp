/*
 * Runs each task on its own thread and keeps a list entry and a count for it, both under one
 * mutex. A finishing thread marks its entry and signals; the next Start, Stop or the destructor
 * moves marked entries out under the mutex and joins them after releasing it.
 */
#include "OstrevinService/service/tasks/task_threads.h"

#include <cerrno>
#include <chrono>
#include <system_error>

#include "OstrevinService/core/log.h"

namespace ostrevin {

TaskRegistry::~TaskRegistry() {
  std::list<Task> reaped;
  {
    MutexLock lock(&mu_);
    cv_.Wait(&mu_, [&]() REQUIRES(mu_) { return running_ == 0; });
    ReapLocked(&reaped);
  }
  JoinAll(&reaped);
}

void TaskRegistry::ReapLocked(std::list<Task>* reaped) {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->ended) {
      // The successor is taken first, since after the splice the iterator walks the other list.
      auto next = std::next(it);
      reaped->splice(reaped->end(), tasks_, it);
      it = next;
    } else {
      ++it;
    }
  }
}

void TaskRegistry::JoinAll(std::list<Task>* reaped) {
  for (Task& t : *reaped)
    if (t.thread.joinable()) t.thread.join();
  reaped->clear();
}

int TaskRegistry::RunningCount() {
  MutexLock lock(&mu_);
  return running_;
}

bool TaskRegistry::Start(std::function<void()> body) {
  std::list<Task> reaped;
  MutexLock lock(&mu_);
  ReapLocked(&reaped);
  tasks_.emplace_back();
  // List nodes do not move, so the thread can keep this pointer while other tasks come and go.
  Task* task = &tasks_.back();
  // Counted before the thread exists. The mutex stays held until the handle is stored, so even a
  // very short task cannot mark itself ended earlier.
  ++running_;
  try {
    task->thread = std::thread([this, task, body = std::move(body)] {
      try {
        body();
      } catch (...) {
        // A task reports through the log itself; nothing may end the process.
      }
      MutexLock done(&mu_);
      task->ended = true;
      --running_;
      cv_.SignalAll();
    });
  } catch (const std::system_error& e) {
    tasks_.pop_back();
    --running_;
    lock.Unlock();
    JoinAll(&reaped);
    errno = e.code().value();
    return false;
  }
  lock.Unlock();
  JoinAll(&reaped);
  return true;
}

void TaskRegistry::Stop(int timeoutMs) {
  cancel_.store(true);
  std::list<Task> reaped;
  int left;
  {
    MutexLock lock(&mu_);
    cv_.WaitFor(&mu_, std::chrono::milliseconds(timeoutMs), [&]() REQUIRES(mu_) { return running_ == 0; });
    ReapLocked(&reaped);
    left = running_;
    // A detached entry stays listed until its task ends; JoinAll then finds it not joinable.
    for (Task& t : tasks_)
      if (t.thread.joinable()) t.thread.detach();
  }
  JoinAll(&reaped);
  if (left > 0) WriteLogf("QVAPI警告：后台任务%d个在%d毫秒内未结束，不再等待。", left, timeoutMs);
  cancel_.store(false);
}

}  // namespace ostrevin
