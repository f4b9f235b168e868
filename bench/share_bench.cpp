// Sharing services on 127.0.0.1:
//  - HTTP small query (Exchanges) in requests per second, a new connection
//    per request, from a load client of our own (target: 20,000 per second);
//  - TCP reply of one day of ticks (above 1 MiB, so compressed) in MB of raw
//    result per second, against ZSTD_compress at level 3 on the same bytes
//    in the same run (target: at least 90% of that rate).
// The query itself is a stand-in with fixed records: what is measured is the
// services' own work.
#include <sys/socket.h>
#include <unistd.h>
#include <zstd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/net.h"
#include "OstrevinService/service/share/share_query.h"
#include "OstrevinService/service/share/tcp_service.h"
#include "ostrevin/packet_header.h"
#include "ostrevin/reference_records.h"
#include "ostrevin/records.h"

namespace {

using Clock = std::chrono::steady_clock;
using ostrevin::net::SteadyMs;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr size_t kDayTicks = 28000;  // about one busy contract's day

std::vector<char> g_ticks;

std::vector<char> MakeDayOfTicks() {
  std::vector<char> bytes(kDayTicks * sizeof(TickRecord));
  double price = 3500;
  int64_t volume = 0;
  uint32_t seed = 12345;
  for (size_t i = 0; i < kDayTicks; ++i) {
    seed = seed * 1103515245 + 12345;
    TickRecord t{};
    t.timestamp = 1735779600 + static_cast<int64_t>(i / 2);
    t.millisec = static_cast<uint16_t>(i % 2 ? 500 : 0);
    price += static_cast<double>(static_cast<int>(seed >> 16) % 5 - 2);
    int32_t delta = static_cast<int32_t>((seed >> 8) % 40);
    volume += delta;
    t.lastPrice = price;
    t.openPrice = 3500;
    t.highestPrice = price + 20;
    t.lowestPrice = price - 20;
    t.preClosePrice = 3498;
    t.averagePrice = price - 0.37;
    t.volumeDelta = delta;
    t.openInterest = 1200000 + static_cast<int64_t>(seed % 3000);
    t.volume = volume;
    t.turnover = static_cast<double>(volume) * price * 10;
    t.bidPrice1 = price - 1;
    t.bidVolume1 = static_cast<int32_t>(seed % 300);
    t.askPrice1 = price + 1;
    t.askVolume1 = static_cast<int32_t>((seed >> 4) % 300);
    std::memcpy(bytes.data() + i * sizeof t, &t, sizeof t);
  }
  return bytes;
}

int32_t Runner(const QueryRequest* r, std::vector<char>& bytes, int32_t* records) {
  bytes.clear();
  *records = 0;
  if (r->QueryType == kQueryExchanges) {
    ExchangeRecord e[6];
    std::memset(e, 0, sizeof e);
    const char* ids[] = {"CFFEX", "CZCE", "DCE", "GFEX", "INE", "SHFE"};
    for (int i = 0; i < 6; ++i) std::strcpy(e[i].ExchangeID, ids[i]), e[i].ExchangeProperty = '0';
    bytes.assign(reinterpret_cast<char*>(e), reinterpret_cast<char*>(e) + sizeof e);
    *records = 6;
  } else if (r->QueryType == kQueryTicks) {
    bytes = g_ticks;
    *records = static_cast<int32_t>(kDayTicks);
  }
  return static_cast<int32_t>(bytes.size());
}

void BenchHttp() {
  ostrevin::SetHttpEndpoint(kLoopback, 0);
  ostrevin::SetHttpAccessKey("bench");
  if (!ostrevin::StartHttpService()) {
    std::printf("http: service did not start\n");
    return;
  }
  uint16_t port = ostrevin::HttpServicePort();
  const std::string request = "GET /?type=Exchanges&Key=bench HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const int clients = 8;
  const int64_t durationMs = 2000;
  std::atomic<long> done{0}, failed{0};
  std::vector<std::thread> load;
  int64_t start = SteadyMs();
  for (int c = 0; c < clients; ++c) {
    load.emplace_back([&] {
      char buf[4096];
      while (SteadyMs() - start < durationMs) {
        int err = 0;
        int fd = ostrevin::net::ConnectWithin(kLoopback, port, 2000, &err);
        if (fd < 0) {
          ++failed;
          continue;
        }
        bool ok = ostrevin::net::SendAll(fd, request.data(), request.size(), -1, 2000);
        size_t got = 0;
        for (ssize_t n; ok && (n = recv(fd, buf, sizeof buf, 0)) > 0;) got += static_cast<size_t>(n);
        close(fd);
        if (ok && got > 84) ++done; else ++failed;
      }
    });
  }
  for (auto& t : load) t.join();
  double seconds = static_cast<double>(SteadyMs() - start) / 1000.0;
  ostrevin::StopHttpService();
  std::printf("http Exchanges, new connection per request, %d clients: %.0f requests/s (%ld failed)\n",
              clients, static_cast<double>(done) / seconds, failed.load());
}

void BenchTcp() {
  ostrevin::SetTcpEndpoint(kLoopback, 0);
  if (!ostrevin::StartTcpService()) {
    std::printf("tcp: service did not start\n");
    return;
  }
  int err = 0;
  int fd = ostrevin::net::ConnectWithin(kLoopback, ostrevin::TcpServicePort(), 2000, &err);
  std::vector<char> in(64 << 20);
  auto readExactly = [&](size_t n) {
    size_t got = 0;
    while (got < n) {
      ssize_t r = recv(fd, in.data() + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  };
  PacketHeader h{};
  readExactly(sizeof h);  // handshake
  const int rounds = 30;
  QueryRequest q;
  std::memset(&q, 0, sizeof q);
  q.QueryType = kQueryTicks;
  std::strcpy(q.InstrumentID, "rb2510");
  // Rounds alternate between the service and the direct compression, so a
  // change in the machine's load falls on both alike.
  std::vector<char> out(ZSTD_compressBound(g_ticks.size()));
  size_t direct = 0;
  int64_t packed = 0;
  double tcpSeconds = 0, zstdSeconds = 0;
  for (int i = 1; i <= rounds; ++i) {
    auto t0 = Clock::now();
    q.Sequence = i;
    ostrevin::net::SendAll(fd, &q, sizeof q, -1, 5000);
    if (!readExactly(sizeof h)) break;
    std::memcpy(&h, in.data(), sizeof h);
    if (!readExactly(static_cast<size_t>(h.payloadLength))) break;
    packed = h.payloadLength;
    auto t1 = Clock::now();
    direct = ZSTD_compress(out.data(), out.size(), g_ticks.data(), g_ticks.size(), 3);
    auto t2 = Clock::now();
    tcpSeconds += std::chrono::duration<double>(t1 - t0).count();
    zstdSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  close(fd);
  ostrevin::StopTcpService();

  double mb = static_cast<double>(g_ticks.size()) * rounds / 1e6;
  std::printf("tcp day of ticks: %.2f MB raw -> %lld bytes (compressed flag %d)\n",
              static_cast<double>(g_ticks.size()) / 1e6, static_cast<long long>(packed), h.compressed);
  std::printf("tcp reply: %.1f MB/s; ZSTD_compress level 3 alone: %.1f MB/s (%zu bytes); ratio %.0f%%\n",
              mb / tcpSeconds, mb / zstdSeconds, direct, 100.0 * zstdSeconds / tcpSeconds);
}

}  // namespace

int main() {
  g_ticks = MakeDayOfTicks();
  ostrevin::SetShareQueryRunner(&Runner);
  BenchHttp();
  BenchTcp();
  ostrevin::SetShareQueryRunner(nullptr);
  return 0;
}
