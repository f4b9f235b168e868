#include "OstrevinService/service/tasks/task_threads.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "OstrevinService/core/log.h"

namespace ostrevin {

namespace {

struct Task {
  std::thread thread;
  bool ended = false;  // guarded by Registry::mu
};

struct Registry {
  std::mutex mu;
  std::condition_variable cv;
  std::list<Task> tasks;
  int running = 0;
  std::atomic<bool> cancel{false};
};

Registry& R() {
  static Registry* r = new Registry();  // outlives static destruction
  return *r;
}

// Joins the threads of ended tasks; mu held.
void ReapLocked(Registry& r, std::list<Task>* reaped) {
  for (auto it = r.tasks.begin(); it != r.tasks.end();) {
    if (it->ended) {
      auto next = std::next(it);
      reaped->splice(reaped->end(), r.tasks, it);
      it = next;
    } else {
      ++it;
    }
  }
}

void JoinAll(std::list<Task>* reaped) {
  for (Task& t : *reaped)
    if (t.thread.joinable()) t.thread.join();
  reaped->clear();
}

}  // namespace

const std::atomic<bool>& TaskCancelFlag() { return R().cancel; }

int RunningTaskCount() {
  std::lock_guard<std::mutex> lock(R().mu);
  return R().running;
}

bool StartTaskThread(std::function<void()> body) {
  Registry& r = R();
  std::list<Task> reaped;
  std::unique_lock<std::mutex> lock(r.mu);
  ReapLocked(r, &reaped);
  r.tasks.emplace_back();
  Task* task = &r.tasks.back();
  ++r.running;
  try {
    task->thread = std::thread([task, body = std::move(body)] {
      try {
        body();
      } catch (...) {
        // A task reports through the log itself; nothing may end the process.
      }
      Registry& reg = R();
      std::lock_guard<std::mutex> done(reg.mu);
      task->ended = true;
      --reg.running;
      reg.cv.notify_all();
    });
  } catch (const std::system_error& e) {
    r.tasks.pop_back();
    --r.running;
    lock.unlock();
    JoinAll(&reaped);
    errno = e.code().value();
    return false;
  }
  lock.unlock();
  JoinAll(&reaped);
  return true;
}

void StopTaskThreads(int timeoutMs) {
  Registry& r = R();
  r.cancel.store(true);
  std::list<Task> reaped;
  int left;
  {
    std::unique_lock<std::mutex> lock(r.mu);
    r.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return r.running == 0; });
    ReapLocked(r, &reaped);
    left = r.running;
    for (Task& t : r.tasks)
      if (t.thread.joinable()) t.thread.detach();
  }
  JoinAll(&reaped);
  if (left > 0) WriteLogf("QVAPI警告：后台任务%d个在%d毫秒内未结束，不再等待。", left, timeoutMs);
  r.cancel.store(false);
}

}  // namespace ostrevin
