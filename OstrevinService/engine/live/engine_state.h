// The engine's state below the service layer: the settings, the trading
// day, the data directory, the host events
// (with the quote pool) and the live pipeline (with the market-data session
// and the quote states). Made and destroyed explicitly by its owner (the
// library's engine object, or a test) and passed to what needs it.
#pragma once

#include <memory>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/live_engine.h"

namespace ostrevin {

struct EngineState {
  EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;
  // Stops what still runs (Stop).
  ~EngineState();

  // Ends what still runs, in order: the market-data API (released), the
  // live workers, the release threads, the dispatcher. Idempotent.
  void Stop();

  // Each on cache lines of its own: the consumer reads the settings at
  // every quote, while the pool inside the host events is written by the
  // consumer and the dispatcher at every event; sharing a line, each of
  // those writes would cost the consumer's next read a miss.
  alignas(64) Settings settings;
  // Read by the log and the readers, moved by the sessions and the consumer
  // at a new day only; the data directory is set at Init.
  TradingDay tradingDay;
  DataRoot dataRoot;
  alignas(64) HostEvents events{settings, tradingDay, dataRoot};
  alignas(64) LiveEngine live{settings, events, tradingDay, dataRoot};
};

// Makes a state and installs its host events as the root of the log and the
// host events (core/host_events.h) for its lifetime: the library's engine
// object and test fixtures hold one. The destructor stops the state, puts
// back the host events installed before, then destroys the state.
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
  HostEvents* previous_;  // installed again at the end
};

}  // namespace ostrevin
