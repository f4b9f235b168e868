// The program's HostCallback and the route it follows.
//
// The engine calls VelquistHostCallback on its own threads (log lines on the
// writing thread, other events on its dispatch thread). The callback hands
// each event, on that thread, to the route's handler and returns 0 at once;
// pointers in a and b die when it returns, so the handler copies what it
// keeps. Until a handler is set, log lines (74400, b the GBK text) go to the
// feedback sink as copies and other events are dropped.
//
// Set the handler before Init and keep it (and the route) until after
// DeleteDataClass: the handler is read without a lock.
#pragma once

#include <cstdint>
#include <functional>

#include "ostrevin/host_callback.h"

namespace velquist {

class FeedbackSink;

class HostEventRoute {
 public:
  using Handler = std::function<void(int code, intptr_t a, intptr_t b)>;

  explicit HostEventRoute(FeedbackSink& sink) : sink_(sink) {}

  // GUI thread, before Init (the main window's DispatchHostEvent goes here).
  void SetHandler(Handler handler) { handler_ = std::move(handler); }
  void Deliver(int code, intptr_t a, intptr_t b);

 private:
  FeedbackSink& sink_;
  Handler handler_;
};

// What the main window installs with SetHandler (its DispatchHostEvent).
using HostEventHandler = HostEventRoute::Handler;

// The route VelquistHostCallback follows; null drops every event. Install
// before Init, uninstall only after DeleteDataClass returned.
void InstallHostEventRoute(HostEventRoute* route);

// The HostCallback given to Init. Always returns 0.
int VelquistHostCallback(int code, int reserved, intptr_t a, intptr_t b);

}  // namespace velquist
