// POSIX socket helpers shared by the sharing services and the data-centre
// client. Every wait is bounded and can be cut short by a wake descriptor,
// so a stop never waits for a silent or hostile peer.
#pragma once

#include <netinet/in.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrevin::net {

// Milliseconds of a monotonic clock (never jumps with the wall clock).
int64_t SteadyMs();

// A descriptor that becomes readable, and stays so, once Signal is called.
// Used to wake every poll of a service at stop.
class WakeFd {
 public:
  WakeFd();
  ~WakeFd();
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void Signal();
  bool Signalled() const;

 private:
  int fd_ = -1;
};

// A listening TCP socket on address:port (address in host order, port 0 for
// any), close-on-exec, address reuse on. Returns the socket or -1 with
// *error set to errno of the failing call.
int OpenListener(uint32_t address, uint16_t port, int backlog, int* error);
// The local port a socket is bound to, 0 when unknown.
uint16_t LocalPort(int fd);
// Dotted IPv4 text of a socket address.
std::string Ipv4Text(const sockaddr_in& address);

enum class WaitResult { kReady, kTimeout, kWoken, kError };
// Waits until fd reports one of events (POLLIN/POLLOUT), wakeFd (may be -1)
// is signalled, or timeoutMs passes (negative: no limit).
WaitResult WaitFd(int fd, short events, int wakeFd, int timeoutMs);

// Sends every byte of the parts with MSG_NOSIGNAL. Gives up when no byte
// could be sent for stallMs, on any error, or when wakeFd (may be -1) is
// signalled. True when everything went out.
bool SendAll(int fd, const iovec* parts, int count, int wakeFd, int stallMs);
inline bool SendAll(int fd, const void* data, size_t length, int wakeFd, int stallMs) {
  iovec part{const_cast<void*>(data), length};
  return SendAll(fd, &part, 1, wakeFd, stallMs);
}

// Ends a connection without cutting what was sent: shuts the sending side,
// reads and drops what the peer still sends for at most drainMs (until it
// closes), then closes.
void CloseGracefully(int fd, int drainMs);

// Connects a new TCP socket to address:port (host order) within timeoutMs.
// Returns the connected blocking socket or -1 with *error set; *noSocket
// (may be null) tells whether no socket could be made at all.
int ConnectWithin(uint32_t address, uint16_t port, int timeoutMs, int* error,
                  bool* noSocket = nullptr);

}  // namespace ostrevin::net
