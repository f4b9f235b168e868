/*
 * Calls the host with a zero second argument, turning exceptions into a 0 result.
 */
#include "OstrevinService/core/host_callback.h"

namespace ostrevin {

int CallHost(HostCallback cb, int code, intptr_t a, intptr_t b) {
  if (!cb) return 0;
  try {
    return cb(code, 0, a, b);
  } catch (...) {
    return 0;
  }
}

}  // namespace ostrevin
