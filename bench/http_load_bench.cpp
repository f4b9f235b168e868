// A load client for bench/http_vs_nginx.sh that treats every server alike:
// each of N threads opens a connection, sends one GET with
// "Connection: close", reads until the server closes and starts over.
// (wrk counts a reply that ends with the close as a read error and opens
// two connections for it, which makes it measure itself on such replies.)
//
// Usage: http_load_bench <port> <path and query> <connections> <seconds>
// Prints "<requests per second> <failed> <p50> <p99> <max>", the last
// three the time from connect to the close in microseconds.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/service/share/net.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <port> <path> <connections> <seconds>\n", argv[0]);
    return 2;
  }
  const uint16_t port = static_cast<uint16_t>(std::atoi(argv[1]));
  const std::string request =
      std::string("GET ") + argv[2] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  const int connections = std::atoi(argv[3]);
  const int64_t durationMs = static_cast<int64_t>(std::atof(argv[4]) * 1000);
  std::atomic<long> done{0}, failed{0};
  const int64_t start = ostrevin::net::SteadyMs();
  std::mutex latencyMu;
  std::vector<int64_t> latencies;  // microseconds, of every answered request
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&] {
      std::vector<char> buf(1 << 16);
      std::vector<int64_t> mine;
      while (ostrevin::net::SteadyMs() - start < durationMs) {
        const auto t0 = std::chrono::steady_clock::now();
        int err = 0;
        int fd = ostrevin::net::ConnectWithin(0x7F000001, port, 2000, &err);
        if (fd < 0) {
          ++failed;
          continue;
        }
        bool ok = ostrevin::net::SendAll(fd, request.data(), request.size(), -1, 2000);
        size_t got = 0;
        for (ssize_t n; ok && (n = recv(fd, buf.data(), buf.size(), 0)) > 0;) got += static_cast<size_t>(n);
        close(fd);
        if (ok && got > 84) {
          ++done;
          mine.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - t0)
                             .count());
        } else {
          ++failed;
        }
      }
      std::lock_guard<std::mutex> lock(latencyMu);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = static_cast<double>(ostrevin::net::SteadyMs() - start) / 1000.0;
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    return latencies.empty() ? 0LL : static_cast<long long>(latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))]);
  };
  std::printf("%.0f %ld %lld %lld %lld\n", static_cast<double>(done) / seconds, failed.load(), at(0.5), at(0.99),
              at(1.0));
  return 0;
}
