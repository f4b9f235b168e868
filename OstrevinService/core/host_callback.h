// Calling the host's callback, the one way the engine reaches its host (the
// callback itself is held by the engine's host events, core/host_events.h).
#pragma once

#include <cstdint>

#include "ostrevin/host_callback.h"

namespace ostrevin {

// Calls cb (nothing when null) and returns its result, swallowing anything
// it throws: an exception must never unwind through an engine thread.
int CallHost(HostCallback cb, int code, intptr_t a, intptr_t b);

}  // namespace ostrevin
