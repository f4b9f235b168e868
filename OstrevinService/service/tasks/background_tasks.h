// The state of the engine's background operations (slots.h): their task
// threads and whether a TDX import is pending or running.
#pragma once

#include <atomic>

#include "OstrevinService/service/tasks/task_threads.h"

namespace ostrevin {

struct BackgroundTasks {
  std::atomic<bool> tdxBusy{false};  // an import is pending or running
  TaskRegistry threads;              // last: waits for its tasks before the flag goes
};

}  // namespace ostrevin
