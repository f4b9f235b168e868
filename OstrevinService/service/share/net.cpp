/*
 * Does socket work so that a thread blocks in poll and not in the socket call itself. WaitFd is
 * the centre: SendAll, CloseGracefully and ConnectWithin take non-blocking steps and wait there
 * between them. Time limits become deadlines on the SteadyMs clock, and a WakeFd passed as wakeFd
 * ends a wait early.
 */
#include "OstrevinService/service/share/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace ostrevin::net {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

WakeFd::WakeFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeFd::~WakeFd() {
  if (fd_ >= 0) close(fd_);
}

void WakeFd::Signal() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  // Never read back: the descriptor stays readable for every later poll.
  ssize_t r = write(fd_, &one, sizeof one);
  (void)r;
}

bool WakeFd::Signalled() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

int OpenListener(uint32_t address, uint16_t port, int backlog, int* error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = errno;
    return -1;
  }
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) {
    // errno is saved first because close may overwrite it.
    if (error) *error = errno;
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t LocalPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

std::string Ipv4Text(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) return std::string();
  return text;
}

WaitResult WaitFd(int fd, short events, int wakeFd, int timeoutMs) {
  pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
  int n = wakeFd >= 0 ? 2 : 1;
  // Fixed once, so a signal does not lengthen the wait: with timeoutMs 500 and an EINTR after 200
  // ms, the next poll gets 300.
  int64_t deadline = timeoutMs >= 0 ? SteadyMs() + timeoutMs : 0;
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      int64_t left = deadline - SteadyMs();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    int r = poll(p, n, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kError;
    }
    if (r == 0) return WaitResult::kTimeout;
    // The wake descriptor wins when both are ready, so a busy peer cannot hold off a stop.
    if (n == 2 && p[1].revents) return WaitResult::kWoken;
    // Errors and hang-ups count as ready: the next call reports them.
    return WaitResult::kReady;
  }
}

bool SendAll(int fd, const iovec* parts, int count, int wakeFd, int stallMs) {
  // A working copy, since partial sends move iov_base and shrink iov_len while the caller's parts
  // are const.
  std::vector<iovec> left(parts, parts + count);
  size_t first = 0;
  while (first < left.size()) {
    // Empty parts are stepped over here; a sendmsg with nothing but empty parts returns 0 and the
    // loop would never advance.
    if (left[first].iov_len == 0) {
      ++first;
      continue;
    }
    msghdr msg{};
    msg.msg_iov = left.data() + first;
    msg.msg_iovlen = left.size() - first;
    ssize_t sent = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // stallMs starts afresh at each wait, so it limits a pause between sends and not the whole
      // transfer.
      if (WaitFd(fd, POLLOUT, wakeFd, stallMs) != WaitResult::kReady) return false;
      continue;
    }
    size_t done = static_cast<size_t>(sent);
    // Takes the sent bytes off the front: with parts of 300 and 1000 bytes and 500 sent, the first
    // is finished and the second goes on 200 bytes in with 800 left.
    while (done > 0 && first < left.size()) {
      size_t take = done < left[first].iov_len ? done : left[first].iov_len;
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + take;
      left[first].iov_len -= take;
      done -= take;
      if (left[first].iov_len == 0) ++first;
    }
  }
  return true;
}

void CloseGracefully(int fd, int drainMs) {
  if (fd < 0) return;
  // The peer sees the end of the stream after the data already queued. Unread input at close would
  // make TCP send a reset, which can cost the peer that data, hence the drain below. With drainMs
  // 0 nothing is drained.
  shutdown(fd, SHUT_WR);
  int64_t deadline = SteadyMs() + drainMs;
  char sink[1024];
  for (;;) {
    int64_t left = deadline - SteadyMs();
    if (left <= 0) break;
    if (WaitFd(fd, POLLIN, -1, static_cast<int>(left)) != WaitResult::kReady) break;
    ssize_t r = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (r == 0) break;
    if (r < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) break;
  }
  close(fd);
}

int ConnectWithin(uint32_t address, uint16_t port, int timeoutMs, int* error, bool* noSocket) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (noSocket) *noSocket = fd < 0;
  if (fd < 0) {
    if (error) *error = errno;
    return -1;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  int err = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      WaitResult w = WaitFd(fd, POLLOUT, -1, timeoutMs);
      if (w == WaitResult::kReady) {
        socklen_t len = sizeof err;
        // Writable means only that the connect ended; SO_ERROR tells whether it succeeded, with 0
        // for success.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      } else {
        err = w == WaitResult::kTimeout ? ETIMEDOUT : errno;
      }
    }
  }
  if (err != 0) {
    if (error) *error = err;
    close(fd);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace ostrevin::net
