/*
 * Gives each thread its own held-lock count, starting from zero.
 */
#include "OstrevinService/core/mutex.h"

namespace ostrevin::lock_internal {

__thread int held = 0;

}  // namespace ostrevin::lock_internal
