// Which calendar date a bar's time stands for. Intraday bars count the
// exchange's wall clock as if it were UTC; day bars carry the true instant
// of 00:00 China Standard Time of their trading day. Shifting every stamp by
// +8 h (as for true instants) moves night-session bars from 16:00 on to the
// next date, so only a CST midnight is shifted.
#pragma once

#include <cstdint>

namespace ostrevin {

// Seconds on the wall-clock-as-UTC base: t + 28800 when t is a CST
// midnight ((t + 28800) mod 86400 == 0), else t unchanged.
int64_t BarDate(int64_t t);

}  // namespace ostrevin
