// One-shot task threads of the engine (TDX import, main-contract update,
// night-flag update). Nobody waits for a task when it is started; the
// teardown asks running tasks to stop and waits for them, bounded.
#pragma once

#include <atomic>
#include <functional>

namespace ostrevin {

// Runs body on a new thread. False (errno kept) when the thread could not
// be created; body is then not run.
bool StartTaskThread(std::function<void()> body);

// Set while the teardown wants tasks to end early; long tasks poll it.
const std::atomic<bool>& TaskCancelFlag();

// Tasks started and not yet ended.
int RunningTaskCount();

// Raises the cancel flag and waits until every task ended or timeoutMs
// passed; joins the ended threads. Tasks still running after the wait are
// left detached and logged. The flag is lowered again afterwards.
void StopTaskThreads(int timeoutMs);

}  // namespace ostrevin
