// The engine operations that switch and feed the sharing services.
#include <mutex>

#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/log_batch.h"
#include "OstrevinService/service/share/tcp_service.h"
#include "OstrevinService/service/slots.h"

namespace ostrevin::slot {

namespace {

std::mutex g_switchMu;
bool g_httpSwitch = false;
bool g_tcpSwitch = false;

}  // namespace

// A start that fails leaves its switch off, so the next call tries again.
// The lines are written once the switch lock is released: the host that
// receives them may call back.
int SetShareServices(bool http, bool tcp) {
  LogBatch log;
  std::lock_guard<std::mutex> lock(g_switchMu);
  if (http != g_httpSwitch) {
    if (http) {
      g_httpSwitch = StartHttpService(&log);
    } else {
      StopHttpService(&log);
      g_httpSwitch = false;
    }
  }
  if (tcp != g_tcpSwitch) {
    if (tcp) {
      g_tcpSwitch = StartTcpService(&log);
    } else {
      StopTcpService(&log);
      g_tcpSwitch = false;
    }
  }
  return 0;
}

void BroadcastMessage(const char* text) { BroadcastTcpMessage(text); }

void SetHttpKey(const char* key) { SetHttpAccessKey(key); }

void StopShareServices() {
  LogBatch log;
  std::lock_guard<std::mutex> lock(g_switchMu);
  StopHttpService(&log);
  StopTcpService(&log);
  g_httpSwitch = false;
  g_tcpSwitch = false;
}

}  // namespace ostrevin::slot
