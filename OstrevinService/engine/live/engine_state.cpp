#include "OstrevinService/engine/live/engine_state.h"

#include <atomic>

#include "OstrevinService/engine/live/md_session.h"

namespace ostrevin {

namespace {
std::atomic<EngineState*> g_state{nullptr};
}  // namespace

EngineState::EngineState() = default;

EngineState::~EngineState() { Stop(); }

void EngineState::Stop() {
  ReleaseApi(live.session.DetachApi());
  StopQuoteWorker(live);
  live.session.JoinReleaseThreads();
  events.StopDispatcher();
}

void InstallEngineState(EngineState* state) {
  InstallHostEvents(state ? &state->events : nullptr);
  g_state.store(state, std::memory_order_release);
}

EngineState* InstalledEngineState() { return g_state.load(std::memory_order_acquire); }

ScopedEngineState::ScopedEngineState()
    : state_(std::make_unique<EngineState>()), previous_(InstalledEngineState()) {
  InstallEngineState(state_.get());
}

ScopedEngineState::~ScopedEngineState() {
  // Threads first (they log through the root), then the root, then the state.
  state_->Stop();
  InstallEngineState(previous_);
  state_.reset();
}

}  // namespace ostrevin
