// Deterministic depth quotes for one instrument: a seeded random walk of
// the last price with a five-level book around it. The n-th push of an
// instrument depends only on the seed, the code and n.
#pragma once

#include <cstdint>
#include <string>

#include "ctp/ctp_api.h"
#include "ctp/sim_front.h"

namespace ostrevin::simfront {

// When the pushes happen: the first at start_ms (milliseconds of the
// calendar day action_day), the n-th interval_ms later.
struct PushClock {
  std::string trading_day;  // YYYYMMDD
  std::string action_day;   // YYYYMMDD of start_ms
  int64_t start_ms = 9 * 3600 * 1000;
  int64_t interval_ms = 500;
};

// "HH:MM:SS" -> milliseconds of the day, or -1.
int64_t ParseTimeOfDay(const std::string& text);
// YYYYMMDD plus days (may cross months and years); empty when malformed.
std::string AddDays(const std::string& yyyymmdd, int64_t days);

struct InstrumentInfo {
  std::string code;
  std::string exchange;  // may be empty (unknown code)
  double tick = 1.0;
  int multiplier = 1;
  double ref_price = 1000.0;
};

class DepthWalk {
 public:
  DepthWalk(const InstrumentInfo& info, uint64_t seed, const PushClock& clock);

  // Advances one push.
  void Step();
  // The current quote (the opening state before the first Step) with the
  // faults applied, into *out.
  void Render(const DepthFaults& faults, CThostFtdcDepthMarketDataField* out) const;
  uint64_t steps() const { return steps_; }
  const std::string& code() const { return info_.code; }
  const std::string& exchange() const { return info_.exchange; }

 private:
  uint64_t Next();
  void Stamp();

  InstrumentInfo info_;
  PushClock clock_;
  uint64_t rng_;
  uint64_t steps_ = 0;
  int64_t price_ticks_ = 0;
  int64_t upper_ticks_ = 0, lower_ticks_ = 0;
  bool per_unit_average_ = false;  // CZCE
  bool dce_ = false;
  int64_t stamped_day_ = INT64_MIN;  // day offset whose ActionDay is in q_
  CThostFtdcDepthMarketDataField q_;
};

}  // namespace ostrevin::simfront
