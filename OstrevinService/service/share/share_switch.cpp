// The engine operations that switch and feed the sharing services.

#include "OstrevinService/core/log_batch.h"
#include "OstrevinService/service/share/share_services.h"
#include "OstrevinService/service/slots.h"

namespace ostrevin::slot {

// A start that fails leaves its switch off, so the next call tries again.
// The lines are written once the switch lock is released: the host that
// receives them may call back.
int SetShareServices(ShareServices& share, bool http, bool tcp) {
  LogBatch log;
  MutexLock lock(&share.switchMu);
  if (http != share.httpSwitch) {
    if (http) {
      share.httpSwitch = StartHttpService(share.http, &log);
    } else {
      StopHttpService(share.http, &log);
      share.httpSwitch = false;
    }
  }
  if (tcp != share.tcpSwitch) {
    if (tcp) {
      share.tcpSwitch = StartTcpService(share.tcp, &log);
    } else {
      StopTcpService(share.tcp, &log);
      share.tcpSwitch = false;
    }
  }
  return 0;
}

void BroadcastMessage(ShareServices& share, const char* text) { BroadcastTcpMessage(share.tcp, text); }

void SetHttpKey(ShareServices& share, const char* key) { SetHttpAccessKey(share.http, key); }

void StopShareServices(ShareServices& share) {
  LogBatch log;
  MutexLock lock(&share.switchMu);
  StopHttpService(share.http, &log);
  StopTcpService(share.tcp, &log);
  share.httpSwitch = false;
  share.tcpSwitch = false;
}

}  // namespace ostrevin::slot
