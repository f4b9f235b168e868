// The program's main window as ProgramMain makes it: the engine-event
// handler and the feedback handler are installed before Init, the window and
// its controllers after, and the program's worker threads (subscribe worker,
// connection threads) are stopped by ExitCleanup before the engine goes.
#pragma once

#include "Velquist/app/program_main.h"

namespace velquist {

class RestartRequest;

// restart: where the daily restart asks for a new start (null: none).
ProgramHooks MainWindowHooks(RestartRequest* restart = nullptr);

}  // namespace velquist
