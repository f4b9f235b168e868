// HTTP sharing service: one request per connection, answered with one UTF-8
// JSON document (status always 200) and the close of the connection.
//
// The service binds all interfaces on port 9713 unless a test chose another
// endpoint. One accept thread takes every connection, counts it against the
// total and per-address bounds (a connection over either is closed at once)
// and hands it to one of a few event-loop threads. A loop reads requests,
// answers them and writes the replies without blocking on any one client,
// so slow or silent clients cost a socket each and never a thread; a
// connection whose request is not whole at its deadline is closed unanswered.
// Queries of different connections run at the same time (each source guards
// its own data). Stop wakes and joins every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrevin {

class LogBatch;
class LogRateLimiter;
struct ShareQueryRunner;

constexpr uint16_t kHttpDefaultPort = 9713;

struct HttpTiming {
  int requestMs = 5000;     // time a client has to send its whole request
  int sendStallMs = 10000;  // a reply send that makes no progress this long is dropped
  int drainMs = 200;        // how long a closing connection is drained
};

struct HttpLimits {
  size_t total = 512;   // open connections
  size_t perPeer = 64;  // open connections from one IPv4 address
  int loops = 0;        // event-loop threads; 0: half the cores, 2 to 8
};

// One HTTP service: made stopped, with no key and no query runner; stopped
// when destroyed.
class HttpService {
 public:
  HttpService();
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  struct State;  // http_service.cpp
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// What the service's queries run through; set before a start.
void SetHttpQueryRunner(HttpService& http, const ShareQueryRunner& runner);
// Where the next start binds (address in host order; port 0 picks one).
void SetHttpEndpoint(HttpService& http, uint32_t address, uint16_t port);
void SetHttpTiming(HttpService& http, const HttpTiming& timing);
// Bounds for the next start.
void SetHttpLimits(HttpService& http, const HttpLimits& limits);

// Start and stop put their log lines into *log when one is given (for a
// caller that writes them once its own locks are released), else write them
// before returning.
//
// Opens the listening socket and starts the threads. True when the service
// runs afterwards (also when it already ran); a bind or listen failure is
// logged and gives false.
bool StartHttpService(HttpService& http, LogBatch* log = nullptr);
// Stops accepting, closes every connection and joins all threads. Logs the
// stop line when the service ran.
void StopHttpService(HttpService& http, LogBatch* log = nullptr);
bool HttpServiceRunning(HttpService& http);
// The port the running service listens on, 0 when stopped.
uint16_t HttpServicePort(HttpService& http);
// Connections open now (0 when stopped), in all and from one IPv4 address
// (host order).
size_t HttpOpenConnections(HttpService& http);
size_t HttpOpenConnectionsFrom(HttpService& http, uint32_t address);

// Replaces the access key; null or empty changes nothing. Until a key is
// set every request is refused.
void SetHttpAccessKey(HttpService& http, const char* key);

// The buffers one serving thread answers with. Their capacity is reused from
// request to request; the service drops a buffer that grew past
// kHttpKeptBufferBytes once its reply is sent, so a large reply's memory is
// not held for the next small one.
struct HttpBuffers {
  std::vector<char> raw;  // the query's result
  std::string body;       // the reply body
  // The last body made from records, with the records it was made from. The
  // body is a function of them alone, and a snapshot table read between two
  // of its updates gives the same records to every request: their body is
  // copied instead of formatted again. Kept only up to kHttpKeptBufferBytes.
  struct Made {
    bool valid = false;
    int32_t type = 0;
    int32_t records = 0;
    std::vector<char> raw;
    std::string body;
  } last;
};
constexpr size_t kHttpKeptBufferBytes = 1 << 20;

// Answers one request text (what a connection sent): the JSON body, into
// buffers->body.
void AnswerHttpRequest(HttpService& http, std::string_view request, HttpBuffers* buffers);
std::string AnswerHttpRequest(HttpService& http, std::string_view request);

// The body for a known type with its parameters (UTF-8), the query run
// through runner; a failure is logged through failures.
void ExecuteHttpQuery(const ShareQueryRunner& runner, LogRateLimiter* failures,
                      std::string_view type, std::string_view instruments,
                      std::string_view products, std::string_view exchangeOrDay, int32_t count,
                      HttpBuffers* buffers);
// The body of a query that found no data: {"error":"未查询到匹配数据","queryType":"<type>"}.
void HttpNoDataBody(std::string_view type, std::string* body);

}  // namespace ostrevin
