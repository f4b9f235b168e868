// Raw loopback clients for the sharing services' tests (header only, used by
// the *_test.cpp files of this folder).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "OstrevinService/service/share/net.h"

namespace ostrevin::testing {

constexpr uint32_t kLoopback = INADDR_LOOPBACK;

inline int Dial(uint16_t port) {
  int error = 0;
  return net::ConnectWithin(kLoopback, port, 2000, &error);
}

inline bool SendText(int fd, const std::string& text) {
  return net::SendAll(fd, text.data(), text.size(), -1, 2000);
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
