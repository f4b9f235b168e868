// The program's global objects, owned by ProgramMain for the life of the
// process (tests make their own). Built by CreateGlobals in this order and
// torn down by ExitCleanup:
//   sink (first: everything else may log), prompts, secret store, settings,
//   AppState, the engine-event route, the OstrevinBridge (loads the engine),
//   the variables of list 103, the status bar and lists 105, 102 and 104,
//   the PlotwickLoader (loads the component library), the variables of tab
//   bars 101, 100 and 401. The variables hold do-nothing proxies until the
//   main window (or the contract picker) calls their Create(*loader) and
//   then the object's own Create.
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
#include "Velquist/engine_link/plotwick_loader.h"
#include "Velquist/engine_link/plotwick_variable.h"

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
  ObjectListVariable list103{kKindObjectList};      // subscribed quotes (any thread)
  ObjectStatusVariable statusBar{kKindObjectStatus};  // any thread
  ObjectListVariable list105{kKindObjectList};      // products
  ObjectListVariable list102{kKindObjectList};      // query results
  ObjectListVariable list104{kKindObjectList};      // contracts
  std::unique_ptr<PlotwickLoader> loader;
  TabGroupVariable tab101{kKindTabGroup};  // query kinds
  TabGroupVariable tab100{kKindTabGroup};  // pages
  TabGroupVariable tab401{kKindTabGroup};  // contract picker's exchanges

  // Stops and joins one of the program's own worker threads (subscribe
  // worker, connection threads, data-centre test). ExitCleanup runs them
  // first, newest first, before the engine is released. GUI thread.
  std::vector<std::function<void()>> workerStops;

  bool cleanedUp = false;
};

// GUI thread, after QApplication. prompts null: QtPrompts.
std::unique_ptr<VelquistGlobals> CreateGlobals(const ProgramPaths& paths,
                                               std::unique_ptr<Prompts> prompts = nullptr);

// The exit routine, once, on the GUI thread after the main window closed:
// worker stops, then DeleteDataClass (no engine event arrives afterwards),
// the sink closes, each variable's Destroy in the order they were built,
// then Stop_Plotwick once. Later calls do nothing.
void ExitCleanup(VelquistGlobals& globals);

}  // namespace velquist
