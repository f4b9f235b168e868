// The host's callback: the one way the engine reaches its host, used by the
// log and by the host events.
#pragma once

#include <cstdint>

#include "ostrevin/host_callback.h"

namespace ostrevin {

// The latest callback handed to Init; null means nothing is delivered or
// logged at all.
void SetHostCallback(HostCallback callback);
HostCallback GetHostCallback();

// Calls cb (nothing when null) and returns its result, swallowing anything
// it throws: an exception must never unwind through an engine thread.
int CallHost(HostCallback cb, int code, intptr_t a, intptr_t b);

}  // namespace ostrevin
