// The program's global objects, owned by ProgramMain for the life of the
// process (tests make their own). Built by CreateGlobals in this order and
// torn down by ExitCleanup:
//   sink (first: everything else may log), prompts, secret store, settings,
//   AppState, the engine-event route, the OstrevinBridge (loads the engine).
// Members are reached from the GUI thread unless their own header says
// otherwise (the sink, AppState, the bridge and Settings are thread-safe).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/program_paths.h"
#include "Velquist/app/prompts.h"
#include "Velquist/app/secret_store.h"
#include "Velquist/app/settings.h"
#include "Velquist/engine_link/host_events.h"
#include "Velquist/engine_link/ostrevin_bridge.h"

namespace velquist {

struct VelquistGlobals {
  ProgramPaths paths;
  FeedbackSink sink;
  std::unique_ptr<Prompts> prompts;
  std::unique_ptr<SecretStore> secrets;  // null when secret.key cannot be used
  std::unique_ptr<Settings> settings;
  AppState state;
  std::unique_ptr<HostEventRoute> route;
  std::unique_ptr<OstrevinBridge> bridge;

  // Stops and joins one of the program's own worker threads (subscribe
  // worker, connection threads, data-centre test). ExitCleanup runs them
  // first, newest first, before the engine is released. GUI thread.
  std::vector<std::function<void()>> workerStops;

  bool cleanedUp = false;
};

// GUI thread, after QApplication. prompts null: QtPrompts.
std::unique_ptr<VelquistGlobals> CreateGlobals(const ProgramPaths& paths,
                                               std::unique_ptr<Prompts> prompts = nullptr);

// The exit routine, once, on the GUI thread after the main window is gone:
// worker stops, then DeleteDataClass (no engine event arrives afterwards),
// then the sink closes. Later calls do nothing.
void ExitCleanup(VelquistGlobals& globals);

}  // namespace velquist
