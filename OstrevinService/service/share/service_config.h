// What the two sharing services have in common: where they listen, their
// time limits, and how they open their listening socket.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>

#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/share/net.h"

namespace ostrevin {

class LogBatch;

// A service's endpoint and time limits; read and changed from any thread.
template <typename Timing>
class ServiceConfig {
 public:
  explicit ServiceConfig(uint16_t port) : port_(port) {}
  void SetEndpoint(uint32_t address, uint16_t port) {
    MutexLock lock(&mu_);
    address_ = address;
    port_ = port;
  }
  void SetTiming(const Timing& timing) {
    MutexLock lock(&mu_);
    timing_ = timing;
  }
  Timing timing() const {
    MutexLock lock(&mu_);
    return timing_;
  }
  void endpoint(uint32_t* address, uint16_t* port) const {
    MutexLock lock(&mu_);
    *address = address_;
    *port = port_;
  }

 private:
  mutable Mutex mu_;
  uint32_t address_ GUARDED_BY(mu_) = INADDR_ANY;
  uint16_t port_ GUARDED_BY(mu_);
  Timing timing_ GUARDED_BY(mu_);
};

// A service's listening socket and the descriptor that wakes its threads.
struct ServiceSocket {
  int fd = -1;
  std::unique_ptr<net::WakeFd> wake;
};

// Opens address:port with the backlog. On failure logs "<name>启动失败" with
// the port and the error (name is a UTF-8 literal) and returns fd -1.
ServiceSocket OpenServiceSocket(uint32_t address, uint16_t port, int backlog, const char* utf8Name,
                                LogBatch* log);

// After a failed accept: waits briefly so a lasting failure (no descriptors
// left) does not spin. False when the service is stopping.
bool BackOffAfterAcceptError(int acceptErrno, int wakeFd);

}  // namespace ostrevin
