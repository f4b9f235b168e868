// HTTP sharing service: one request per connection, answered with one UTF-8
// JSON document (status always 200) and the close of the connection.
//
// The service binds all interfaces on port 9713 unless a test chose another
// endpoint. kHttpMaxConnections worker threads each accept and serve one
// connection at a time, so at most that many are served at once and further
// ones wait in the listen backlog.
// Only one query runs at a time (the HTTP query lock); reading, key checks
// and sending run in parallel. Stop wakes and joins every thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrevin {

class LogBatch;

constexpr uint16_t kHttpDefaultPort = 9713;
constexpr int kHttpMaxConnections = 64;

struct HttpTiming {
  int requestMs = 5000;     // time a client has to send its request
  int sendStallMs = 10000;  // a reply send that makes no progress this long is dropped
  int drainMs = 200;        // how long a closing connection is drained
};

// Where the next start binds (address in host order; port 0 picks one).
void SetHttpEndpoint(uint32_t address, uint16_t port);
void SetHttpTiming(const HttpTiming& timing);

// Start and stop put their log lines into *log when one is given (for a
// caller that writes them once its own locks are released), else write them
// before returning.
//
// Opens the listening socket and starts the first workers. True when the
// service runs afterwards (also when it already ran); a bind or listen
// failure is logged and gives false.
bool StartHttpService(LogBatch* log = nullptr);
// Stops accepting, wakes every connection and joins all threads. Logs the
// stop line when the service ran.
void StopHttpService(LogBatch* log = nullptr);
bool HttpServiceRunning();
// The port the running service listens on, 0 when stopped.
uint16_t HttpServicePort();

// Replaces the access key; null or empty changes nothing. Until a key is
// set every request is refused.
void SetHttpAccessKey(const char* key);

// Answers one request text (what a connection sent): the JSON body.
std::string AnswerHttpRequest(std::string_view request);

// The body for a known type with its parameters (UTF-8). Callers hold the
// HTTP query lock (AnswerHttpRequest does).
std::string ExecuteHttpQuery(std::string_view type, std::string_view instruments,
                             std::string_view products, std::string_view exchangeOrDay,
                             int32_t count);

}  // namespace ostrevin
