/*
 * Adds the CST offset and keeps the sum only when it lands on a day boundary.
 */
#include "common/bar_date.h"

#include <limits>

#include "common/cst_clock.h"

namespace ostrevin {

int64_t BarDate(int64_t t) {
  // The addition below would overflow.
  if (t > std::numeric_limits<int64_t>::max() - kCstOffsetSeconds) return t;
  const int64_t wall = t + kCstOffsetSeconds;
  return wall % kSecondsPerDay == 0 ? wall : t;
}

}  // namespace ostrevin
