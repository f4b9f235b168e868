// The engine's two sharing services and the switches SetShareServices turns.
#pragma once

#include <mutex>

#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/tcp_service.h"

namespace ostrevin {

struct ShareServices {
  HttpService http;
  TcpService tcp;

  std::mutex switchMu;      // the switches, and a start or stop through them
  bool httpSwitch = false;  // guarded by switchMu
  bool tcpSwitch = false;   // guarded by switchMu
};

}  // namespace ostrevin
