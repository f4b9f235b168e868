#include "OstrevinService/core/host_callback.h"

#include <atomic>

namespace ostrevin {

namespace {

std::atomic<HostCallback> g_callback{nullptr};

}  // namespace

void SetHostCallback(HostCallback callback) { g_callback.store(callback); }
HostCallback GetHostCallback() { return g_callback.load(); }

int CallHost(HostCallback cb, int code, intptr_t a, intptr_t b) {
  if (!cb) return 0;
  try {
    return cb(code, 0, a, b);
  } catch (...) {
    return 0;
  }
}

}  // namespace ostrevin
