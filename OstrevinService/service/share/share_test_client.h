// Raw loopback clients for the sharing services' tests (header only, used by
// the *_test.cpp files of this folder).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OstrevinService/service/share/net.h"

namespace ostrevin::testing {

constexpr uint32_t kLoopback = INADDR_LOOPBACK;
constexpr uint32_t kOtherLoopback = 0x7F000002;  // 127.0.0.2: another host to the service

inline int Dial(uint16_t port) {
  int error = 0;
  return net::ConnectWithin(kLoopback, port, 2000, &error);
}

inline bool SendText(int fd, const std::string& text) {
  return net::SendAll(fd, text.data(), text.size(), -1, 2000);
}

// A connection from the local address source (host order, e.g. 127.0.0.2)
// whose connect is started but not waited for: non-blocking, -1 when no
// socket could be made.
inline int DialFromNoWait(uint32_t source, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(source);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(kLoopback);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The same, waited for (up to 2 s) and made blocking; -1 on failure.
inline int DialFrom(uint32_t source, uint16_t port) {
  int fd = DialFromNoWait(source, port);
  if (fd < 0) return -1;
  if (net::WaitFd(fd, POLLOUT, -1, 2000) != net::WaitResult::kReady) {
    close(fd);
    return -1;
  }
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Raises this process's open-file limit to at least n when the hard limit
// allows; false when it does not.
inline bool EnsureOpenFiles(rlim_t n) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
  if (r.rlim_cur >= n) return true;
  if (r.rlim_max != RLIM_INFINITY && r.rlim_max < n) return false;
  r.rlim_cur = n;
  return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

// Resident memory of this process in bytes (0 when unknown).
inline size_t ResidentBytes() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  int got = fscanf(f, "%lu %lu", &size, &resident);
  fclose(f);
  return got == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Reads until the peer closes (or timeoutMs passes). *reset tells whether
// the connection ended with a reset instead of a close.
inline std::string ReadToEnd(int fd, int timeoutMs = 5000, bool* reset = nullptr) {
  std::string out;
  char buf[65536];
  int64_t deadline = net::SteadyMs() + timeoutMs;
  if (reset) *reset = false;
  for (;;) {
    int64_t left = deadline - net::SteadyMs();
    if (left <= 0) break;
    if (net::WaitFd(fd, POLLIN, -1, static_cast<int>(left)) != net::WaitResult::kReady) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && reset) *reset = errno == ECONNRESET;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Reads exactly n bytes (or fewer when the peer closes or time runs out).
inline std::string ReadExactly(int fd, size_t n, int timeoutMs = 5000) {
  std::string out;
  char buf[65536];
  int64_t deadline = net::SteadyMs() + timeoutMs;
  while (out.size() < n) {
    int64_t left = deadline - net::SteadyMs();
    if (left <= 0) break;
    if (net::WaitFd(fd, POLLIN, -1, static_cast<int>(left)) != net::WaitResult::kReady) break;
    size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
    ssize_t r = recv(fd, buf, want, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

// True when nothing arrives within ms.
inline bool Quiet(int fd, int ms) {
  return net::WaitFd(fd, POLLIN, -1, ms) == net::WaitResult::kTimeout;
}

}  // namespace ostrevin::testing
