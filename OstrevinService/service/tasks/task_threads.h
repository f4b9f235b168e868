// One-shot task threads of the engine (TDX import, main-contract update,
// night-flag update). Nobody waits for a task when it is started; the
// teardown asks running tasks to stop and waits for them, bounded.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <thread>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

class TaskRegistry {
 public:
  TaskRegistry() = default;
  TaskRegistry(const TaskRegistry&) = delete;
  TaskRegistry& operator=(const TaskRegistry&) = delete;
  // Waits, without bound, for tasks a bounded Stop left running: their
  // threads still touch the registry when they end.
  ~TaskRegistry();

  // Runs body on a new thread. False (errno kept) when the thread could not
  // be created; body is then not run.
  bool Start(std::function<void()> body) EXCLUDES(mu_);

  // Set while the teardown wants tasks to end early; long tasks poll it.
  const std::atomic<bool>& CancelFlag() const { return cancel_; }

  // Tasks started and not yet ended.
  int RunningCount() EXCLUDES(mu_);

  // Raises the cancel flag and waits until every task ended or timeoutMs
  // passed; joins the ended threads. Tasks still running after the wait are
  // left detached and logged. The flag is lowered again afterwards.
  void Stop(int timeoutMs) EXCLUDES(mu_);

 private:
  struct Task {
    std::thread thread;
    bool ended = false;  // guarded by mu_ (of the registry holding it)
  };

  // Moves the tasks that ended into *reaped, to be joined after mu_.
  void ReapLocked(std::list<Task>* reaped) REQUIRES(mu_);
  static void JoinAll(std::list<Task>* reaped);

  Mutex mu_;
  CondVar cv_;  // signalled when a task ends
  std::list<Task> tasks_ GUARDED_BY(mu_);
  int running_ GUARDED_BY(mu_) = 0;
  std::atomic<bool> cancel_{false};
};

}  // namespace ostrevin
