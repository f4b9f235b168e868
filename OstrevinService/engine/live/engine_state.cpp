#include "OstrevinService/engine/live/engine_state.h"

#include "OstrevinService/engine/live/md_session.h"

namespace ostrevin {

EngineState::EngineState() = default;

EngineState::~EngineState() { Stop(); }

void EngineState::Stop() {
  ReleaseApi(live.session.DetachApi());
  StopQuoteWorker(live);
  live.session.JoinReleaseThreads();
  events.StopDispatcher();
}

ScopedEngineState::ScopedEngineState()
    : state_(std::make_unique<EngineState>()), previous_(InstalledHostEvents()) {
  InstallHostEvents(&state_->events);
}

ScopedEngineState::~ScopedEngineState() {
  // Threads first (they log through the root), then the root, then the state.
  state_->Stop();
  InstallHostEvents(previous_);
  state_.reset();
}

}  // namespace ostrevin
