// The engine's two sharing services and the switches SetShareServices turns.
#pragma once

#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/tcp_service.h"

namespace ostrevin {

class ShareServices {
 public:
  ShareServices() = default;
  ShareServices(const ShareServices&) = delete;
  ShareServices& operator=(const ShareServices&) = delete;

  // The services themselves, for their settings (endpoint, key, query
  // runner) and messages; each guards its own state.
  HttpService& http() { return http_; }
  TcpService& tcp() { return tcp_; }

  // Starts or stops each service whose switch differs from the one asked.
  // A start that fails leaves its switch off, so the next call tries
  // again. The lines are written once the switch lock is released: the
  // host that receives them may call back.
  void Switch(bool http, bool tcp) EXCLUDES(switchMu_);
  // Stops both services and turns both switches off.
  void Stop() EXCLUDES(switchMu_);

 private:
  HttpService http_;
  TcpService tcp_;

  Mutex switchMu_;  // the switches, and a start or stop through them
  bool httpSwitch_ GUARDED_BY(switchMu_) = false;
  bool tcpSwitch_ GUARDED_BY(switchMu_) = false;
};

}  // namespace ostrevin
