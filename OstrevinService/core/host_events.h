// Host events: every event but the log lines (core/log.h) goes through
// PostHostEvent: queued to the event-dispatch thread while it runs, else
// delivered at once on the raising thread (EventQuote is then dropped and
// its block returned). Never call PostHostEvent with anything but
// EventQuote while holding an engine lock: the host callback may block or
// call back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OstrevinService/core/host_callback.h"

namespace ostrevin {

// Raises one event. Addresses in a and b are copied when the event is queued
// (texts to their terminator; the response-information record of 74402 and
// 74409-failure as 85 bytes, the logout record of 74409-success and 74504 as
// 27 bytes). When ownsPoolBlock, b is a quote-pool block that goes back to
// the pool after delivery or drop. Returns the callback's result when it ran
// at once, else 0.
int PostHostEvent(int code, intptr_t a, intptr_t b, bool ownsPoolBlock);
// The same with b a record of bSize bytes to copy (for records whose size
// only the raiser knows, such as the trader login answer of 74502).
int PostHostEventRecord(int code, intptr_t a, const void* b, size_t bSize);

// Event-dispatch thread. Start does nothing while it runs (restarts it when
// it ended); it needs a host callback. Stop delivers nothing more: queued
// items are dropped and their blocks returned. Returns false (and logs) when
// the thread cannot be started.
bool StartEventDispatcher();
void StopEventDispatcher();
bool EventDispatcherRunning();

}  // namespace ostrevin
