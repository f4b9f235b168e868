/*
 * Opens a listener together with the descriptor that wakes its threads, and paces an accept loop
 * after errors.
 */
#include "OstrevinService/service/share/service_config.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "OstrevinService/core/log_batch.h"
#include "common/codepage.h"

namespace ostrevin {

namespace {
constexpr int kAcceptBackoffMs = 100;
}  // namespace

ServiceSocket OpenServiceSocket(uint32_t address, uint16_t port, int backlog, const char* utf8Name,
                                LogBatch* log) {
  ServiceSocket s;
  s.wake = std::make_unique<net::WakeFd>();
  // Holds the eventfd error if the wake descriptor failed; OpenListener replaces it when it fails
  // itself.
  int error = errno;
  if (s.wake->ok()) s.fd = net::OpenListener(address, port, backlog, &error);
  if (s.fd < 0) {
    log->Add("QVAPI错误：%s启动失败，端口%u无法绑定或监听，错误码：%d", GbkLiteral(utf8Name),
             static_cast<unsigned>(port), error);
    s.wake.reset();
  }
  return s;
}

bool BackOffAfterAcceptError(int acceptErrno, int wakeFd) {
  // A connection that went away before it was taken, or a signal: retry now.
  if (acceptErrno == EINTR || acceptErrno == EAGAIN || acceptErrno == EWOULDBLOCK ||
      acceptErrno == ECONNABORTED)
    return true;
  // The wake descriptor is the one waited on, so kReady means a stop and gives false; 100 ms
  // without a signal gives true.
  return net::WaitFd(wakeFd, POLLIN, -1, kAcceptBackoffMs) != net::WaitResult::kReady;
}

}  // namespace ostrevin
