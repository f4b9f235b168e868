// The engine's two sharing services and the switches SetShareServices turns.
#pragma once


#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/tcp_service.h"

namespace ostrevin {

struct ShareServices {
  HttpService http;
  TcpService tcp;

  Mutex switchMu;      // the switches, and a start or stop through them
  bool httpSwitch GUARDED_BY(switchMu) = false;
  bool tcpSwitch GUARDED_BY(switchMu) = false;
};

}  // namespace ostrevin
