// The program's entry.
//
// ProgramMain, on the main thread:
//   1. QApplication; the paths (program_paths.h): a bad option prints a
//      line on stderr and returns 2.
//   2. EnsureSingleInstance on the lock file before anything is loaded.
//      Held by another process: the box "Velquist正在运行！" (caption
//      "运行提示："; on the offscreen platform a stderr line instead), then 0,
//      with nothing loaded and no file of the other instance touched. The
//      lock cannot be taken: a stderr line and 1.
//   3. CreateGlobals (globals.h), hooks.beforeInit (install the engine-event
//      handler on globals.route and the sink's handler here), the route
//      installed, StartEngine (start_sequence.h). With VELQUIST_TRACE_START
//      set, a line "velquist-start: init-returned <CLOCK_MONOTONIC ns>" goes
//      to stderr when Init has returned.
//   4. hooks.makeMainWindow, or without it a bare window titled "Velquist";
//      shown; the event loop. SIGTERM, SIGINT and SIGHUP close every window
//      and end the loop.
//   5. ExitCleanup (the window closed but not yet deleted, so nothing that
//      runs during the teardown meets a deleted widget), then the window is
//      deleted; returns 0.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace velquist {

struct VelquistGlobals;

struct ProgramHooks {
  std::function<void(VelquistGlobals&)> beforeInit;
  std::function<std::unique_ptr<QWidget>(VelquistGlobals&)> makeMainWindow;
};

int ProgramMain(int argc, char** argv, const ProgramHooks& hooks);

// True once SIGTERM, SIGINT or SIGHUP arrived: such an end is never turned
// into a restart.
bool StopSignalReceived();

}  // namespace velquist
