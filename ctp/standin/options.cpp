/*
 * Holds one set of timings for the whole process under a mutex. SetTimings changes only the values
 * given above zero, and GetTimings returns a copy, so a reader never sees a half-made change.
 */
#include <mutex>

#include "ctp/standin_options.h"

namespace ctp_standin {
namespace {
std::mutex mu;
Timings current;
}  // namespace

void SetTimings(const Timings& t) {
  std::lock_guard<std::mutex> l(mu);
  if (t.reconnect_ms > 0) current.reconnect_ms = t.reconnect_ms;
  if (t.heartbeat_warning_ms > 0) current.heartbeat_warning_ms = t.heartbeat_warning_ms;
  if (t.heartbeat_timeout_ms > 0) current.heartbeat_timeout_ms = t.heartbeat_timeout_ms;
  if (t.release_wait_ms > 0) current.release_wait_ms = t.release_wait_ms;
}

Timings GetTimings() {
  std::lock_guard<std::mutex> l(mu);
  return current;
}

}  // namespace ctp_standin
