// The wall clock the program's timed behaviour reads (the daily restart),
// behind a seam so tests can set the time. Read as China Standard Time
// through common/'s clock, whatever zone the machine is set to.
#pragma once

#include <cstdint>

#include "common/cst_clock.h"

namespace velquist {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970 UTC.
  virtual int64_t NowEpochSeconds() const = 0;
  // The same instant's China Standard Time fields.
  ostrevin::CivilTime NowCst() const { return ostrevin::CstFromEpoch(NowEpochSeconds()); }
};

// The system's real-time clock.
class SystemClock : public Clock {
 public:
  int64_t NowEpochSeconds() const override { return ostrevin::NowEpochSeconds(); }
};

}  // namespace velquist
