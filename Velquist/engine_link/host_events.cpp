#include "Velquist/engine_link/host_events.h"

#include "Velquist/app/feedback_sink.h"

#include <atomic>
#include <cstring>

namespace velquist {

namespace {
// HostCallback carries no context pointer, so the one route of the process
// is reached through this; it is set and cleared by ProgramMain (or a test).
std::atomic<HostEventRoute*> g_route{nullptr};
}  // namespace

void HostEventRoute::Deliver(int code, intptr_t a, intptr_t b) {
  if (handler_) {
    handler_(code, a, b);
    return;
  }
  if (code == EventLogText) {
    const char* text = reinterpret_cast<const char*>(b);
    sink_.Post(kLogLineCode, 0, text ? QByteArray(text, static_cast<qsizetype>(std::strlen(text)))
                                     : QByteArray());
  }
}

void InstallHostEventRoute(HostEventRoute* route) { g_route.store(route, std::memory_order_release); }

int VelquistHostCallback(int code, int /*reserved*/, intptr_t a, intptr_t b) {
  HostEventRoute* route = g_route.load(std::memory_order_acquire);
  if (route) route->Deliver(code, a, b);
  return 0;
}

}  // namespace velquist
