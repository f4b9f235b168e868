// Sharing services on 127.0.0.1:
//  - HTTP small query (Exchanges) in requests per second, a new connection
//    per request, from a load client of our own (target: 20,000 per second);
//  - TCP reply of one day of ticks (above 1 MiB, so compressed), read from
//    its tick file by an engine's own query, in MB of raw result per second,
//    against ZSTD_compress at level 3 on the same bytes in the same run
//    (target: at least 90% of that rate in every one of five runs; each
//    run's figure, the lowest and the median are printed);
//  - HTTP under 1,000 slow (a byte a second) and 1,000 silent clients from
//    127.0.0.2: how long 100 requests from 127.0.0.1 wait (p50, p99, max),
//    within a budget of 30 s;
//  - HTTP resident memory before and after 100 replies of about 7 MB from 8
//    clients;
//  - TCP with 1,000 connections held from 127.0.0.2: whether a client from
//    127.0.0.1 gets the handshake and its answer.
// Apart from the TCP reply, the query is a stand-in with fixed records: what
// is measured is the services' own work. Only calls the services and the
// engine have had from the start are used, so the same source measures an
// older build.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sched.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/object/service_object.h"
#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/net.h"
#include "OstrevinService/service/share/share_query.h"
#include "OstrevinService/service/share/share_test_client.h"
#include "OstrevinService/service/share/tcp_service.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "ostrevin/ostrevin_service.h"
#include "ostrevin/packet_header.h"
#include "ostrevin/reference_records.h"
#include "ostrevin/records.h"

extern "C" OstrevinService* CreateDataClass();
extern "C" void DeleteDataClass(OstrevinService* object);

namespace {

using Clock = std::chrono::steady_clock;
using ostrevin::net::SteadyMs;

using ostrevin::testing::kLoopback;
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

std::atomic<size_t> g_bigTicks{0};  // Ticks with InstrumentID "big": this many records

int32_t Runner(void*, const QueryRequest* r, std::vector<char>& bytes, int32_t* records) {
  bytes.clear();
  *records = 0;
  if (r->QueryType == kQueryExchanges) {
    ExchangeRecord e[6];
    std::memset(e, 0, sizeof e);
    const char* ids[] = {"CFFEX", "CZCE", "DCE", "GFEX", "INE", "SHFE"};
    for (int i = 0; i < 6; ++i) std::strcpy(e[i].ExchangeID, ids[i]), e[i].ExchangeProperty = '0';
    bytes.assign(reinterpret_cast<char*>(e), reinterpret_cast<char*>(e) + sizeof e);
    *records = 6;
  } else if (r->QueryType == kQueryTicks && std::strcmp(r->InstrumentID, "big") == 0) {
    bytes.assign(g_bigTicks * sizeof(TickRecord), 0);
    for (size_t i = 0; i < g_bigTicks; ++i) {
      TickRecord t{};
      t.timestamp = 1735776000 + static_cast<int64_t>(i);
      t.lastPrice = 3500.5 + static_cast<double>(i % 100);
      std::memcpy(bytes.data() + i * sizeof t, &t, sizeof t);
    }
    *records = static_cast<int32_t>(g_bigTicks);
  } else if (r->QueryType == kQueryTicks) {
    bytes = g_ticks;
    *records = static_cast<int32_t>(kDayTicks);
  }
  return static_cast<int32_t>(bytes.size());
}

void BenchHttp(ostrevin::HttpService& http) {
  ostrevin::SetHttpEndpoint(http, kLoopback, 0);
  ostrevin::SetHttpAccessKey(http, "bench");
  if (!ostrevin::StartHttpService(http)) {
    std::printf("http: service did not start\n");
    return;
  }
  uint16_t port = ostrevin::HttpServicePort(http);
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
  ostrevin::StopHttpService(http);
  std::printf("http Exchanges, new connection per request, %d clients: %.0f requests/s (%ld failed)\n",
              clients, static_cast<double>(done) / seconds, failed.load());
}

int Quiet(int, int, intptr_t, intptr_t) { return 0; }

// Idle ticks of every processor ("cpuN" lines of /proc/stat), by number.
std::vector<unsigned long long> IdleTicks() {
  std::vector<unsigned long long> idle;
  FILE* f = std::fopen("/proc/stat", "r");
  if (!f) return idle;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    unsigned n = 0;
    unsigned long long user, nice, system, idleTicks;
    if (std::sscanf(line, "cpu%u %llu %llu %llu %llu", &n, &user, &nice, &system, &idleTicks) != 5) continue;
    if (idle.size() <= n) idle.resize(n + 1);
    idle[n] = idleTicks;
  }
  std::fclose(f);
  return idle;
}

// The allowed processor that was idle longest over a short look: the other
// work on this machine moves about, but a busy one is best left alone.
int QuietestCpu(const cpu_set_t& allowed) {
  std::vector<unsigned long long> before = IdleTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<unsigned long long> after = IdleTicks();
  int best = sched_getcpu();
  unsigned long long most = 0;
  for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
    if (!CPU_ISSET(i, &allowed) || after[i] - before[i] <= most) continue;
    most = after[i] - before[i];
    best = static_cast<int>(i);
  }
  return best;
}

// ZSTD_compress level 3 on a thread of its own that sleeps between calls,
// woken the way the service's thread is woken by a request, so both sides
// pay for one wake-up on the same processor.
class BareCompressor {
 public:
  explicit BareCompressor(const std::vector<char>& input)
      : input_(input), out_(ZSTD_compressBound(input.size())), thread_([this] { Loop(); }) {}
  ~BareCompressor() {
    stop_ = true;
    Signal(go_);
    thread_.join();
    close(go_);
    close(done_);
  }
  // One compression; its size.
  size_t Compress() {
    Signal(go_);
    Wait(done_);
    return size_;
  }

 private:
  static void Signal(int fd) {
    uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  static void Wait(int fd) {
    uint64_t n = 0;
    while (read(fd, &n, sizeof n) < 0 && errno == EINTR) {
    }
  }
  void Loop() {
    for (;;) {
      Wait(go_);
      if (stop_) return;
      size_ = ZSTD_compress(out_.data(), out_.size(), input_.data(), input_.size(), 3);
      Signal(done_);
    }
  }

  const std::vector<char>& input_;
  std::vector<char> out_;
  int go_ = eventfd(0, EFD_CLOEXEC);
  int done_ = eventfd(0, EFD_CLOEXEC);
  std::atomic<bool> stop_{false};
  std::atomic<size_t> size_{0};
  std::thread thread_;
};

// The TCP reply of one day of ticks as a client gets it from an engine: the
// tick file read by the engine's own query, compressed and sent, against
// ZSTD_compress level 3 on the same bytes. The service's threads and the
// bare compression's run on one processor, the client on the others: on a
// shared virtual machine processors differ in speed from one moment to the
// next, and the two sides would otherwise each meet a different one.
// Repetitions alternate between the reply and the bare compression, so a
// change of load falls on both alike.
void BenchTcp() {
  ostrevin::testing::TempDir dir;
  std::filesystem::create_directories(dir.Join("ApiConData"));
  OstrevinService* engine = CreateDataClass();
  if (engine->Init(dir.Join("ApiConData").c_str(), dir.Join("data").c_str(), &Quiet) <= 0) {
    std::printf("tcp: the engine did not start\n");
    DeleteDataClass(engine);
    return;
  }
  const char* kKey = "30#rb2510";
  const char* kDay = "20250102";
  std::vector<TickRecord> day(kDayTicks);
  std::memcpy(day.data(), g_ticks.data(), g_ticks.size());
  int32_t stored = 0;
  std::string path = ostrevin::BuildDataFilePath(ostrevin::DataDirectory(), "tick", kKey, kDay, true).path;
  if (!ostrevin::WriteTickFile(path.c_str(), day, &stored, "rb2510", kDay).ok()) {
    std::printf("tcp: the tick file was not written\n");
    DeleteDataClass(engine);
    return;
  }

  cpu_set_t all, one;
  sched_getaffinity(0, sizeof all, &all);
  CPU_ZERO(&one);
  const int cpu = QuietestCpu(all);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);  // threads made now inherit it
  ostrevin::TcpService& tcp = ostrevin::EngineOf(engine).share().tcp();
  ostrevin::SetTcpEndpoint(tcp, kLoopback, 0);
  engine->SetShareServices(false, true);
  auto compressor = std::make_unique<BareCompressor>(g_ticks);
  cpu_set_t others = all;
  CPU_CLR(cpu, &others);
  if (CPU_COUNT(&others) > 0) sched_setaffinity(0, sizeof others, &others);
  int err = 0;
  int fd = ostrevin::TcpServiceRunning(tcp)
               ? ostrevin::net::ConnectWithin(kLoopback, ostrevin::TcpServicePort(tcp), 2000, &err)
               : -1;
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
  QueryRequest q;
  std::memset(&q, 0, sizeof q);
  q.QueryType = kQueryTicks;
  std::strcpy(q.InstrumentID, kKey);
  std::memcpy(q.TradingDay, kDay, 8);
  int sequence = 0;
  auto reply = [&] {
    q.Sequence = ++sequence;
    if (!ostrevin::net::SendAll(fd, &q, sizeof q, -1, 5000) || !readExactly(sizeof h)) return false;
    std::memcpy(&h, in.data(), sizeof h);
    return h.sequence == q.Sequence && readExactly(static_cast<size_t>(h.payloadLength));
  };
  size_t direct = 0;
  auto bare = [&] { direct = compressor->Compress(); };

  // The reply must carry exactly the day's bytes, or the comparison is void.
  bool same = fd >= 0 && readExactly(sizeof h) && reply() && h.compressed == 1 &&
              h.rawSize == static_cast<int32_t>(g_ticks.size());
  if (same) {
    std::vector<char> back(g_ticks.size());
    same = ZSTD_decompress(back.data(), back.size(), in.data(), static_cast<size_t>(h.payloadLength)) ==
               back.size() &&
           back == g_ticks;
  }
  if (!same) {
    std::printf("tcp: the reply does not carry the day of ticks\n");
  } else {
    for (int i = 0; i < 5; ++i) reply(), bare();  // buffers and caches warm
    bare();
    std::printf("tcp day of ticks from its file: %.2f MB raw -> %d bytes; ZSTD_compress: %zu bytes; "
                "service and ZSTD_compress on processor %d\n",
                static_cast<double>(g_ticks.size()) / 1e6, h.payloadLength, direct, cpu);
    const int runs = 5, rounds = 100;
    std::vector<double> ratios;
    for (int run = 1; run <= runs; ++run) {
      double replySeconds = 0, bareSeconds = 0;
      std::vector<double> pairs;
      int i = 0;
      for (; i < rounds; ++i) {
        auto t0 = Clock::now();
        if (!reply()) break;
        auto t1 = Clock::now();
        bare();
        auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t2 - t1).count();
        replySeconds += a;
        bareSeconds += b;
        pairs.push_back(b / a);
      }
      if (i < rounds) {
        std::printf("tcp: the reply failed in run %d\n", run);
        break;
      }
      std::sort(pairs.begin(), pairs.end());
      const double mb = static_cast<double>(g_ticks.size()) * rounds / 1e6;
      ratios.push_back(bareSeconds / replySeconds);
      std::printf("tcp reply run %d: %.1f MB/s; ZSTD_compress level 3 alone: %.1f MB/s; ratio %.0f%% "
                  "(%d pairs: lowest %.0f%%, median %.0f%%, highest %.0f%%)\n",
                  run, mb / replySeconds, mb / bareSeconds, 100.0 * ratios.back(), rounds,
                  100.0 * pairs.front(), 100.0 * pairs[pairs.size() / 2], 100.0 * pairs.back());
    }
    if (ratios.size() == static_cast<size_t>(runs)) {
      std::vector<double> sorted = ratios;
      std::sort(sorted.begin(), sorted.end());
      std::printf("tcp reply / ZSTD_compress level 3, %d runs:", runs);
      for (double r : ratios) std::printf(" %.0f%%", 100.0 * r);
      std::printf("; lowest %.0f%%, median %.0f%% (target >= 90%% in every run: %s)\n", 100.0 * sorted.front(),
                  100.0 * sorted[sorted.size() / 2], sorted.front() >= 0.9 ? "met" : "missed");
    }
  }
  if (fd >= 0) close(fd);
  compressor.reset();
  engine->SetShareServices(false, false);
  sched_setaffinity(0, sizeof all, &all);
  DeleteDataClass(engine);
}

// A connection from 127.0.0.2 whose connect is not waited for.
int DialOther(uint16_t port) {
  return ostrevin::testing::DialFromNoWait(ostrevin::testing::kOtherLoopback, port);
}

// One request on a new connection; the bytes of the reply (read to the close).
size_t HttpGet(uint16_t port, const std::string& query, int timeoutMs) {
  int err = 0;
  int fd = ostrevin::net::ConnectWithin(kLoopback, port, timeoutMs, &err);
  if (fd < 0) return 0;
  std::string request = "GET /?" + query + " HTTP/1.1\r\n\r\n";
  ostrevin::net::SendAll(fd, request.data(), request.size(), -1, 2000);
  char buf[65536];
  size_t got = 0;
  int64_t deadline = SteadyMs() + timeoutMs;
  while (SteadyMs() < deadline) {
    if (ostrevin::net::WaitFd(fd, POLLIN, -1, static_cast<int>(deadline - SteadyMs())) !=
        ostrevin::net::WaitResult::kReady)
      break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got;
}

size_t ResidentMb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  int got = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return got == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

void BenchHttpUnderSlowClients(ostrevin::HttpService& http) {
  ostrevin::SetHttpEndpoint(http, kLoopback, 0);
  ostrevin::SetHttpTiming(http, ostrevin::HttpTiming());
  if (!ostrevin::StartHttpService(http)) return;
  uint16_t port = ostrevin::HttpServicePort(http);
  std::vector<int> slow, silent;
  for (int i = 0; i < 1000; ++i) {
    slow.push_back(DialOther(port));
    silent.push_back(DialOther(port));
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const char* start = "GET /?Key=";
    for (int fd : slow) send(fd, start, std::strlen(start), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (!done) {
      for (int fd : slow) send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<int64_t> waits;
  int answered = 0;
  int64_t budget = SteadyMs() + 30000;
  for (int i = 0; i < 100 && SteadyMs() < budget; ++i) {
    int64_t t0 = SteadyMs();
    answered += HttpGet(port, "type=Exchanges&Key=bench", 30000) > 84;
    waits.push_back(SteadyMs() - t0);
  }
  done = true;
  trickle.join();
  for (int fd : slow) close(fd);
  for (int fd : silent) close(fd);
  ostrevin::StopHttpService(http);
  std::sort(waits.begin(), waits.end());
  auto at = [&](double q) { return waits.empty() ? 0LL : static_cast<long long>(waits[static_cast<size_t>(q * (waits.size() - 1))]); };
  std::printf("http among 1,000 slow + 1,000 silent clients of 127.0.0.2: %d of 100 requests answered "
              "in 30 s; wait p50 %lld ms, p99 %lld ms, max %lld ms (target p99 about 5 ms)\n",
              answered, at(0.5), at(0.99), at(1.0));
}

void BenchHttpMemory(ostrevin::HttpService& http) {
  ostrevin::SetHttpEndpoint(http, kLoopback, 0);
  if (!ostrevin::StartHttpService(http)) return;
  uint16_t port = ostrevin::HttpServicePort(http);
  for (int i = 0; i < 50; ++i) HttpGet(port, "type=Exchanges&Key=bench", 5000);
  size_t before = ResidentMb();
  g_bigTicks = 45000;
  std::atomic<size_t> bytes{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&, c] {
      for (int i = c; i < 100; i += 8) bytes += HttpGet(port, "type=Ticks&Key=bench&InstrumentID=big", 30000);
    });
  for (auto& t : clients) t.join();
  size_t after = ResidentMb();
  ostrevin::StopHttpService(http);
  std::printf("http resident memory: %zu MB before, %zu MB after 100 replies of %.1f MB (target: within 50 MB)\n",
              before, after, static_cast<double>(bytes) / 100 / 1e6);
}

void BenchTcpHoarders(ostrevin::TcpService& tcp) {
  ostrevin::SetTcpEndpoint(tcp, kLoopback, 0);
  if (!ostrevin::StartTcpService(tcp)) return;
  uint16_t port = ostrevin::TcpServicePort(tcp);
  std::vector<int> held;
  for (int i = 0; i < 1000; ++i) held.push_back(DialOther(port));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  int err = 0;
  int fd = ostrevin::net::ConnectWithin(kLoopback, port, 2000, &err);
  PacketHeader h{};
  bool hello = fd >= 0 && recv(fd, &h, sizeof h, MSG_WAITALL) == static_cast<ssize_t>(sizeof h);
  int first = hello ? h.type : 0;
  bool answered = false;
  if (first == kPacketHandshake) {
    QueryRequest q;
    std::memset(&q, 0, sizeof q);
    q.QueryType = kQueryExchanges;
    q.Sequence = 9;
    ostrevin::net::SendAll(fd, &q, sizeof q, -1, 2000);
    answered = recv(fd, &h, sizeof h, MSG_WAITALL) == static_cast<ssize_t>(sizeof h) && h.sequence == 9 &&
               h.status == 0;
  }
  if (fd >= 0) close(fd);
  for (int h2 : held) close(h2);
  ostrevin::StopTcpService(tcp);
  std::printf("tcp with 1,000 connections held from 127.0.0.2: a client of 127.0.0.1 gets %s%s\n",
              first == kPacketHandshake ? "the handshake" : first == kPacketDisconnect ? "the disconnect packet" : "nothing",
              answered ? " and its answer" : "");
}

}  // namespace

// With "tcp", only the TCP reply is measured.
int main(int argc, char** argv) {
  g_ticks = MakeDayOfTicks();
  if (argc > 1 && std::strcmp(argv[1], "tcp") == 0) {
    BenchTcp();
    return 0;
  }
  ostrevin::HttpService http;
  ostrevin::TcpService tcp;
  ostrevin::SetHttpQueryRunner(http, {&Runner, nullptr});
  ostrevin::SetTcpQueryRunner(tcp, {&Runner, nullptr});
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < 8192) {
    r.rlim_cur = r.rlim_max == RLIM_INFINITY || r.rlim_max >= 8192 ? 8192 : r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
  ostrevin::SetHttpAccessKey(http, "bench");
  BenchHttp(http);
  BenchTcp();
  BenchHttpUnderSlowClients(http);
  BenchHttpMemory(http);
  BenchTcpHoarders(tcp);
  return 0;
}
