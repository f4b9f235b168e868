// The engine's state below the service layer: the settings, the host events
// (with the quote pool) and the live pipeline (with the market-data session
// and the quote states). Made and destroyed explicitly by its owner (the
// library's engine object, or a test) and passed to what needs it.
#pragma once

#include <memory>

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/live_engine.h"

namespace ostrevin {

struct EngineState {
  EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;
  // Stop() first.
  ~EngineState();

  // Ends what still runs, in order: the market-data API (released), the
  // live workers, the release threads, the dispatcher. Idempotent.
  void Stop();

  Settings settings;
  HostEvents events{settings};
  LiveEngine live{settings, events};
};

// The single root: the state whose host events the log and PostHostEvent
// use (core/host_events.h), and which the service layer's operations act on
// until they are handed their engine. Its owner installs it after making it
// and installs null before destroying it. Null when none is installed.
void InstallEngineState(EngineState* state);
EngineState* InstalledEngineState();

// Makes a state and installs it for its own lifetime (the library's engine
// object and test fixtures); the destructor uninstalls it, then destroys it.
class ScopedEngineState {
 public:
  ScopedEngineState();
  ~ScopedEngineState();
  ScopedEngineState(const ScopedEngineState&) = delete;
  ScopedEngineState& operator=(const ScopedEngineState&) = delete;

  EngineState& operator*() { return *state_; }
  EngineState* operator->() { return state_.get(); }

 private:
  std::unique_ptr<EngineState> state_;
  EngineState* previous_;  // installed again at the end
};

}  // namespace ostrevin
