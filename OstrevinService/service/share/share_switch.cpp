// The sharing services' switches, and the engine operations that switch and
// feed them.

#include "OstrevinService/core/log_batch.h"
#include "OstrevinService/service/share/share_services.h"
#include "OstrevinService/service/slots.h"

namespace ostrevin {

void ShareServices::Switch(bool http, bool tcp) {
  LogBatch log;  // written after the lock below is let go
  MutexLock lock(&switchMu_);
  if (http != httpSwitch_) {
    if (http) {
      httpSwitch_ = StartHttpService(http_, &log);
    } else {
      StopHttpService(http_, &log);
      httpSwitch_ = false;
    }
  }
  if (tcp != tcpSwitch_) {
    if (tcp) {
      tcpSwitch_ = StartTcpService(tcp_, &log);
    } else {
      StopTcpService(tcp_, &log);
      tcpSwitch_ = false;
    }
  }
}

void ShareServices::Stop() {
  LogBatch log;
  MutexLock lock(&switchMu_);
  StopHttpService(http_, &log);
  StopTcpService(tcp_, &log);
  httpSwitch_ = false;
  tcpSwitch_ = false;
}

namespace slot {

int SetShareServices(ShareServices& share, bool http, bool tcp) {
  share.Switch(http, tcp);
  return 0;
}

void BroadcastMessage(ShareServices& share, const char* text) { BroadcastTcpMessage(share.tcp(), text); }

void SetHttpKey(ShareServices& share, const char* key) { SetHttpAccessKey(share.http(), key); }

void StopShareServices(ShareServices& share) { share.Stop(); }

}  // namespace slot
}  // namespace ostrevin
