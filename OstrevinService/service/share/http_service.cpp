#include "OstrevinService/service/share/http_service.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/core/log_batch.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/share/connection_caps.h"
#include "OstrevinService/service/share/http_loop.h"
#include "OstrevinService/service/share/http_request.h"
#include "OstrevinService/service/share/net.h"
#include "OstrevinService/service/share/service_config.h"
#include "OstrevinService/service/share/share_query.h"

namespace ostrevin {

namespace {

// Deep enough that a burst of connections (a flood from one host among
// them) waits in the kernel for the accept thread instead of having its
// SYNs dropped and retried a second later.
constexpr int kListenBacklog = 1024;

// What one start built; gone at the stop.
struct HttpRun {
  int listenFd = -1;
  std::unique_ptr<net::WakeFd> wake;
  std::unique_ptr<ConnectionCaps> caps;
  std::vector<std::unique_ptr<HttpLoop>> loops;
  std::vector<std::thread> loopThreads;
  std::thread acceptThread;
};

int LoopCount(int configured) {
  if (configured > 0) return configured;
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores / 2, 2, 8);
}

// The accept thread: takes every connection as it comes, closes at once
// those over a bound, and hands the others to the loops in turn.
void AcceptLoop(HttpRun* run) {
  const int wakeFd = run->wake->fd();
  size_t next = 0;
  for (;;) {
    net::WaitResult w = net::WaitFd(run->listenFd, POLLIN, wakeFd, -1);
    if (w == net::WaitResult::kWoken) return;
    for (;;) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      int fd = accept4(run->listenFd, reinterpret_cast<sockaddr*>(&peer), &len,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (!BackOffAfterAcceptError(errno, wakeFd)) return;
        continue;
      }
      const uint32_t address = peer.sin_addr.s_addr;
      if (!run->caps->TryAdmit(address)) {
        close(fd);
        continue;
      }
      run->loops[next]->Hand(fd, address);
      next = (next + 1) % run->loops.size();
    }
  }
}

// Ends what a start built: wakes every thread, joins them, closes.
void TearDown(HttpRun* run) {
  if (run->wake) run->wake->Signal();
  if (run->acceptThread.joinable()) run->acceptThread.join();
  for (std::thread& t : run->loopThreads) t.join();
  run->loops.clear();  // closes what they still held
  if (run->listenFd >= 0) close(run->listenFd);
  run->listenFd = -1;
}

}  // namespace

struct HttpService::State {
  Mutex lifecycle;  // start and stop, one at a time
  std::atomic<bool> running{false};
  std::atomic<uint16_t> boundPort{0};
  std::unique_ptr<HttpRun> run GUARDED_BY(lifecycle);

  Mutex keyMu;
  std::string key GUARDED_BY(keyMu);

  Mutex limitsMu;
  HttpLimits limits GUARDED_BY(limitsMu);

  ServiceConfig<HttpTiming> config{kHttpDefaultPort};

  ShareQueryRunner runner;       // set before a start
  LogRateLimiter queryFailures;  // lines of queries that threw
};

HttpService::HttpService() : state_(std::make_unique<State>()) {}

HttpService::~HttpService() { StopHttpService(*this); }

void SetHttpQueryRunner(HttpService& http, const ShareQueryRunner& runner) { http.state().runner = runner; }

void SetHttpEndpoint(HttpService& http, uint32_t address, uint16_t port) { http.state().config.SetEndpoint(address, port); }

void SetHttpTiming(HttpService& http, const HttpTiming& timing) { http.state().config.SetTiming(timing); }

void SetHttpLimits(HttpService& http, const HttpLimits& limits) {
  HttpService::State& s = http.state();
  MutexLock lock(&s.limitsMu);
  s.limits = limits;
}

bool StartHttpService(HttpService& http, LogBatch* out) {
  HttpService::State& s = http.state();
  LogBatch own;
  LogBatch& log = out ? *out : own;
  MutexLock life(&s.lifecycle);
  if (s.running) return true;
  uint32_t address;
  uint16_t port;
  s.config.endpoint(&address, &port);
  HttpLimits limits;
  {
    MutexLock lock(&s.limitsMu);
    limits = s.limits;
  }
  ServiceSocket listener = OpenServiceSocket(address, port, kListenBacklog, "HTTP共享数据服务", &log);
  if (listener.fd < 0) return false;

  auto run = std::make_unique<HttpRun>();
  run->listenFd = listener.fd;
  run->wake = std::move(listener.wake);
  run->caps = std::make_unique<ConnectionCaps>(limits.total, limits.perPeer);
  // The accept thread takes connections until accept would block.
  fcntl(run->listenFd, F_SETFL, fcntl(run->listenFd, F_GETFL) | O_NONBLOCK);
  const HttpTiming timing = s.config.timing();
  bool started = true;
  try {
    for (int i = 0; i < LoopCount(limits.loops); ++i) {
      run->loops.push_back(std::make_unique<HttpLoop>(&http, timing, run->caps.get(), run->wake->fd()));
      if (!run->loops.back()->ok()) throw std::bad_alloc();
    }
    for (auto& loop : run->loops) run->loopThreads.emplace_back(&HttpLoop::Run, loop.get());
    run->acceptThread = std::thread(AcceptLoop, run.get());
  } catch (...) {
    started = false;
  }
  if (!started) {
    TearDown(run.get());
    log.Add("QVAPI错误：HTTP共享数据服务启动失败，无法创建服务线程");
    return false;
  }
  s.boundPort = net::LocalPort(run->listenFd);
  s.run = std::move(run);
  s.running = true;
  log.Add("QVAPI消息：HTTP共享数据服务已启动，支持局域网/公网无限制访问。");
  return true;
}

void StopHttpService(HttpService& http, LogBatch* out) {
  HttpService::State& s = http.state();
  LogBatch own;
  LogBatch& log = out ? *out : own;
  MutexLock life(&s.lifecycle);
  if (!s.running) return;
  s.running = false;
  TearDown(s.run.get());
  s.run.reset();
  s.boundPort = 0;
  log.Add("QVAPI消息：HTTP共享数据服务已停止！");
}

bool HttpServiceRunning(HttpService& http) { return http.state().running; }

uint16_t HttpServicePort(HttpService& http) { return http.state().boundPort; }

size_t HttpOpenConnections(HttpService& http) {
  HttpService::State& s = http.state();
  MutexLock life(&s.lifecycle);
  return s.run ? s.run->caps->open() : 0;
}

size_t HttpOpenConnectionsFrom(HttpService& http, uint32_t address) {
  HttpService::State& s = http.state();
  MutexLock life(&s.lifecycle);
  return s.run ? s.run->caps->openFrom(htonl(address)) : 0;
}

void SetHttpAccessKey(HttpService& http, const char* key) {
  if (!key || !*key) return;
  HttpService::State& s = http.state();
  MutexLock lock(&s.keyMu);
  s.key = key;
}

void AnswerHttpRequest(HttpService& http, std::string_view request, HttpBuffers* buffers) {
  HttpService::State& s = http.state();
  HttpParams p = ParseHttpParams(request);
  bool valid;
  {
    MutexLock lock(&s.keyMu);
    valid = KeysEqual(p.key, s.key);
  }
  std::string& body = buffers->body;
  // A value with a malformed escape is a bad value: a key that cannot match,
  // a type the service does not know, a list or day that finds nothing.
  if (!valid || (p.malformed & kHttpKey)) {
    body = "{\"error\":\"key invalid\"}";
    return;
  }
  if (p.type.empty() && !(p.malformed & kHttpType)) {
    body = "{\"error\":\"missing type\"}";
    return;
  }
  const HttpTypeRow* row = (p.malformed & kHttpType) ? nullptr : FindHttpType(p.type);
  if (!row) {
    body = "{\"error\":\"unknown type\"}";
    return;
  }
  std::string_view day;
  unsigned used = (row->instruments ? kHttpInstrument : 0u) | (row->products ? kHttpProduct : 0u);
  if (row->exchangeOrDay == HttpDaySource::kExchange) {
    day = p.exchange;
    used |= kHttpExchange;
  }
  if (row->exchangeOrDay == HttpDaySource::kTradingDay) {
    day = p.tradingDay;
    used |= kHttpTradingDay;
  }
  if (p.malformed & used) {
    HttpNoDataBody(p.type, &body);
    return;
  }
  // No query lock: every source guards its own data, and the buffers are
  // this caller's.
  ExecuteHttpQuery(s.runner, &s.queryFailures, p.type,
                   row->instruments ? p.instrument : std::string_view(),
                   row->products ? p.product : std::string_view(), day, row->count ? p.count : 0,
                   buffers);
}

std::string AnswerHttpRequest(HttpService& http, std::string_view request) {
  HttpBuffers buffers;
  AnswerHttpRequest(http, request, &buffers);
  return std::move(buffers.body);
}

}  // namespace ostrevin
