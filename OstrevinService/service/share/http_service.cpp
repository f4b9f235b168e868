#include "OstrevinService/service/share/http_service.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OstrevinService/service/core/host_events.h"
#include "OstrevinService/service/share/http_request.h"
#include "OstrevinService/service/share/log_batch.h"
#include "OstrevinService/service/share/net.h"
#include "OstrevinService/service/share/service_config.h"

namespace ostrevin {

namespace {

constexpr int kListenBacklog = 128;
constexpr int kHttpInitialWorkers = 4;

constexpr std::string_view kReplyHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=utf-8\r\nConnection: close\r\n\r\n";
static_assert(kReplyHead.size() == 84);

struct HttpService {
  std::mutex lifecycle;  // start and stop, one at a time
  std::atomic<bool> running{false};
  int listenFd = -1;
  std::atomic<uint16_t> boundPort{0};
  std::unique_ptr<net::WakeFd> wake;

  std::mutex workersMu;  // the pool; running changes under it too
  std::vector<std::thread> workers;
  int idle = 0;  // workers waiting for a connection

  std::mutex keyMu;
  std::string key;

  std::mutex queryMu;  // the HTTP query lock

  ServiceConfig<HttpTiming> config{kHttpDefaultPort};
};

HttpService& S() {
  static HttpService* s = new HttpService();  // lives as long as the library
  return *s;
}

// Reads until the headers end, kHttpRequestMax bytes arrived or the request
// time is over. Empty when the peer sent nothing (or the service stops).
std::string ReadRequest(int fd, int wakeFd, int requestMs) {
  std::string text;
  char piece[kHttpRequestMax];
  int64_t deadline = net::SteadyMs() + requestMs;
  while (text.size() < kHttpRequestMax && !HttpHeadersComplete(text)) {
    int64_t left = deadline - net::SteadyMs();
    if (left <= 0) break;
    net::WaitResult w = net::WaitFd(fd, POLLIN, wakeFd, static_cast<int>(left));
    if (w == net::WaitResult::kWoken) return std::string();
    if (w != net::WaitResult::kReady) break;
    ssize_t n = recv(fd, piece, kHttpRequestMax - text.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    text.append(piece, static_cast<size_t>(n));
  }
  return text;
}

void ServeConnection(int fd, int wakeFd) {
  HttpTiming timing = S().config.timing();
  std::string request = ReadRequest(fd, wakeFd, timing.requestMs);
  if (request.empty()) {
    close(fd);
    return;
  }
  std::string body = AnswerHttpRequest(request);
  iovec parts[2] = {{const_cast<char*>(kReplyHead.data()), kReplyHead.size()},
                    {body.data(), body.size()}};
  if (net::SendAll(fd, parts, 2, wakeFd, timing.sendStallMs))
    net::CloseGracefully(fd, timing.drainMs);
  else
    close(fd);
}

void Worker(int listenFd, int wakeFd);

// Adds a worker waiting for a connection. Called with workersMu held.
void SpawnWorkerLocked(HttpService& s, int listenFd, int wakeFd) {
  s.workers.emplace_back(Worker, listenFd, wakeFd);
  ++s.idle;
}

// Each worker takes the next connection from the listening socket itself
// (the kernel hands each connection to one waiting worker), so a request
// costs no thread start and no hand-over. The pool starts small and grows,
// up to kHttpMaxConnections, whenever the last idle worker gets a
// connection. Stop shuts the listening socket down, which makes every
// blocked accept return.
void Worker(int listenFd, int wakeFd) {
  HttpService& s = S();
  for (;;) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    {
      std::lock_guard<std::mutex> lock(s.workersMu);
      if (!s.running) {
        if (fd >= 0) close(fd);
        return;
      }
      if (fd >= 0 && --s.idle == 0 && s.workers.size() < static_cast<size_t>(kHttpMaxConnections)) {
        try {
          SpawnWorkerLocked(s, listenFd, wakeFd);
        } catch (...) {
          // No thread to spare: the pool stays as it is.
        }
      }
    }
    if (fd < 0) {
      if (!BackOffAfterAcceptError(errno, wakeFd)) return;
      continue;
    }
    ServeConnection(fd, wakeFd);
    std::lock_guard<std::mutex> lock(s.workersMu);
    ++s.idle;
  }
}

}  // namespace

void SetHttpEndpoint(uint32_t address, uint16_t port) { S().config.SetEndpoint(address, port); }

void SetHttpTiming(const HttpTiming& timing) { S().config.SetTiming(timing); }

bool StartHttpService(LogBatch* out) {
  HttpService& s = S();
  LogBatch own;
  LogBatch& log = out ? *out : own;
  std::lock_guard<std::mutex> life(s.lifecycle);
  if (s.running) return true;
  uint32_t address;
  uint16_t port;
  s.config.endpoint(&address, &port);
  ServiceSocket listener = OpenServiceSocket(address, port, kListenBacklog, "HTTP共享数据服务", &log);
  if (listener.fd < 0) return false;
  int fd = listener.fd;
  std::unique_ptr<net::WakeFd>& wake = listener.wake;
  bool started = true;
  {
    std::lock_guard<std::mutex> lock(s.workersMu);
    s.running = true;
    s.idle = 0;
    try {
      for (int i = 0; i < kHttpInitialWorkers; ++i) SpawnWorkerLocked(s, fd, wake->fd());
    } catch (...) {
      s.running = false;
      started = false;
    }
  }
  if (!started) {
    shutdown(fd, SHUT_RDWR);
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(s.workersMu);
      workers.swap(s.workers);
    }
    for (std::thread& t : workers) t.join();
    close(fd);
    log.Add("QVAPI错误：HTTP共享数据服务启动失败，无法创建服务线程");
    return false;
  }
  s.listenFd = fd;
  s.wake = std::move(wake);
  s.boundPort = net::LocalPort(fd);
  log.Add("QVAPI消息：HTTP共享数据服务已启动，支持局域网/公网无限制访问。");
  return true;
}

void StopHttpService(LogBatch* out) {
  HttpService& s = S();
  LogBatch own;
  LogBatch& log = out ? *out : own;
  std::lock_guard<std::mutex> life(s.lifecycle);
  if (!s.running) return;
  std::vector<std::thread> workers;
  {
    // No worker is added once running is clear.
    std::lock_guard<std::mutex> lock(s.workersMu);
    s.running = false;
  }
  s.wake->Signal();
  shutdown(s.listenFd, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> lock(s.workersMu);
    workers.swap(s.workers);
  }
  for (std::thread& t : workers) t.join();
  close(s.listenFd);
  s.listenFd = -1;
  s.boundPort = 0;
  s.wake.reset();
  log.Add("QVAPI消息：HTTP共享数据服务已停止！");
}

bool HttpServiceRunning() { return S().running; }

uint16_t HttpServicePort() { return S().boundPort; }

void SetHttpAccessKey(const char* key) {
  if (!key || !*key) return;
  std::lock_guard<std::mutex> lock(S().keyMu);
  S().key = key;
}

std::string AnswerHttpRequest(std::string_view request) {
  HttpParams p = ParseHttpParams(request);
  std::string expected;
  {
    std::lock_guard<std::mutex> lock(S().keyMu);
    expected = S().key;
  }
  if (!KeysEqual(p.key, expected)) return "{\"error\":\"key invalid\"}";
  if (p.type.empty()) return "{\"error\":\"missing type\"}";
  const HttpTypeRow* row = FindHttpType(p.type);
  if (!row) return "{\"error\":\"unknown type\"}";
  std::string_view day;
  if (row->exchangeOrDay == HttpDaySource::kExchange) day = p.exchange;
  if (row->exchangeOrDay == HttpDaySource::kTradingDay) day = p.tradingDay;
  std::lock_guard<std::mutex> lock(S().queryMu);
  return ExecuteHttpQuery(p.type, row->instruments ? p.instrument : std::string_view(),
                          row->products ? p.product : std::string_view(), day,
                          row->count ? p.count : 0);
}

}  // namespace ostrevin
