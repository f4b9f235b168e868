#include "OstrevinService/service/share/http_service.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "OstrevinService/service/core/host_events.h"
#include "OstrevinService/service/share/http_request.h"
#include "OstrevinService/service/share/log_batch.h"
#include "OstrevinService/service/share/net.h"

namespace ostrevin {

namespace {

constexpr int kListenBacklog = 128;
constexpr int kAcceptBackoffMs = 100;

constexpr std::string_view kReplyHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=utf-8\r\nConnection: close\r\n\r\n";
static_assert(kReplyHead.size() == 84);

struct Connection {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
};

struct HttpService {
  std::mutex lifecycle;  // start and stop, one at a time
  std::atomic<bool> running{false};
  int listenFd = -1;
  std::atomic<uint16_t> boundPort{0};
  std::unique_ptr<net::WakeFd> wake;
  std::thread acceptThread;

  std::mutex connMu;
  std::condition_variable connCv;
  std::list<std::unique_ptr<Connection>> connections;
  bool stopping = false;

  std::mutex keyMu;
  std::string key;

  std::mutex queryMu;  // the HTTP query lock

  std::mutex configMu;
  uint32_t address = INADDR_ANY;
  uint16_t port = kHttpDefaultPort;
  HttpTiming timing;
};

HttpService& S() {
  static HttpService* s = new HttpService();  // lives as long as the library
  return *s;
}

HttpTiming Timing() {
  std::lock_guard<std::mutex> lock(S().configMu);
  return S().timing;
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

void ServeConnection(Connection* c, int wakeFd) {
  HttpTiming timing = Timing();
  std::string request = ReadRequest(c->fd, wakeFd, timing.requestMs);
  if (request.empty()) {
    close(c->fd);
  } else {
    std::string body = AnswerHttpRequest(request);
    iovec parts[2] = {{const_cast<char*>(kReplyHead.data()), kReplyHead.size()},
                      {body.data(), body.size()}};
    if (net::SendAll(c->fd, parts, 2, wakeFd, timing.sendStallMs))
      net::CloseGracefully(c->fd, timing.drainMs);
    else
      close(c->fd);
  }
  c->fd = -1;
  HttpService& s = S();
  std::lock_guard<std::mutex> lock(s.connMu);
  c->done = true;
  s.connCv.notify_all();
}

// Joins the connections that ended. Called with connMu held.
void ReapLocked(HttpService& s) {
  for (auto it = s.connections.begin(); it != s.connections.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = s.connections.erase(it);
    } else {
      ++it;
    }
  }
}

void AcceptLoop(int listenFd, int wakeFd) {
  HttpService& s = S();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(s.connMu);
      ReapLocked(s);
      s.connCv.wait(lock, [&] {
        ReapLocked(s);
        return s.stopping || s.connections.size() < static_cast<size_t>(kHttpMaxConnections);
      });
      if (s.stopping) return;
    }
    net::WaitResult w = net::WaitFd(listenFd, POLLIN, wakeFd, -1);
    if (w == net::WaitResult::kWoken) return;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
      // Out of descriptors or memory: back off instead of spinning.
      if (net::WaitFd(wakeFd, POLLIN, -1, kAcceptBackoffMs) == net::WaitResult::kReady) return;
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Connection* raw = c.get();
    std::lock_guard<std::mutex> lock(s.connMu);
    try {
      raw->thread = std::thread(ServeConnection, raw, wakeFd);
    } catch (...) {
      close(fd);
      continue;
    }
    s.connections.push_back(std::move(c));
  }
}

}  // namespace

void SetHttpEndpoint(uint32_t address, uint16_t port) {
  std::lock_guard<std::mutex> lock(S().configMu);
  S().address = address;
  S().port = port;
}

void SetHttpTiming(const HttpTiming& timing) {
  std::lock_guard<std::mutex> lock(S().configMu);
  S().timing = timing;
}

bool StartHttpService() {
  HttpService& s = S();
  LogBatch log;
  std::lock_guard<std::mutex> life(s.lifecycle);
  if (s.running) return true;
  uint32_t address;
  uint16_t port;
  {
    std::lock_guard<std::mutex> lock(s.configMu);
    address = s.address;
    port = s.port;
  }
  auto wake = std::make_unique<net::WakeFd>();
  int error = 0;
  int fd = wake->ok() ? net::OpenListener(address, port, kListenBacklog, &error) : -1;
  if (fd < 0) {
    if (!wake->ok()) error = errno;
    log.Add("QVAPI错误：HTTP共享数据服务启动失败，端口%u无法绑定或监听，错误码：%d", static_cast<unsigned>(port), error);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(s.connMu);
    s.stopping = false;
  }
  try {
    s.acceptThread = std::thread(AcceptLoop, fd, wake->fd());
  } catch (...) {
    close(fd);
    log.Add("QVAPI错误：HTTP共享数据服务启动失败，无法创建接收线程");
    return false;
  }
  s.listenFd = fd;
  s.wake = std::move(wake);
  s.boundPort = net::LocalPort(fd);
  s.running = true;
  log.Add("QVAPI消息：HTTP共享数据服务已启动，支持局域网/公网无限制访问。");
  return true;
}

void StopHttpService() {
  HttpService& s = S();
  LogBatch log;
  std::lock_guard<std::mutex> life(s.lifecycle);
  if (!s.running) return;
  s.running = false;
  s.wake->Signal();
  {
    std::lock_guard<std::mutex> lock(s.connMu);
    s.stopping = true;
    s.connCv.notify_all();
  }
  s.acceptThread.join();
  std::list<std::unique_ptr<Connection>> left;
  {
    std::lock_guard<std::mutex> lock(s.connMu);
    left.swap(s.connections);
  }
  for (auto& c : left) c->thread.join();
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
