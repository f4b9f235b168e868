// Timing of the stand-in CTP APIs (not part of a broker's SDK: only tests
// and tools built against the stand-in call these). SetTimings replaces
// every field that is positive (a default-constructed Timings restores the
// defaults below); values apply to API objects created afterwards.
#pragma once

namespace ctp_standin {

struct Timings {
  int reconnect_ms = 1000;         // pause before reconnecting after a break
  int heartbeat_warning_ms = 5000; // front quiet this long: OnHeartBeatWarning (repeated each period)
  int heartbeat_timeout_ms = 20000;// front quiet this long: disconnect with 0x2001
  int release_wait_ms = 10000;     // Release from another thread waits this long for a running callback
};

void SetTimings(const Timings& t);
Timings GetTimings();

}  // namespace ctp_standin
