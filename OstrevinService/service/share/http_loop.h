// One event loop of the HTTP sharing service: an epoll set of connections,
// each read, answered and written without blocking, with a deadline per
// stage so that no client holds anything for long:
//   reading  - until the headers end or kHttpRequestMax bytes arrived, at
//              most requestMs after the hand-over; at the deadline the
//              connection is closed unanswered (a peer that closes its
//              sending side has delivered what it sent, which is answered);
//   writing  - the reply head and body, given up after sendStallMs without
//              progress;
//   draining - sending side shut, what the peer still sends is read and
//              dropped for at most drainMs, then the socket is closed.
// A connection counts against the service's caps until its reply is sent;
// at most a fixed number per loop drain at once, further ones are closed at
// once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/share/http_service.h"

namespace ostrevin {

class ConnectionCaps;

class HttpLoop {
 public:
  // Answers for http, which outlives the loop. stopFd: stays readable once
  // the service stops (not owned).
  HttpLoop(HttpService* http, const HttpTiming& timing, ConnectionCaps* caps, int stopFd);
  ~HttpLoop();  // closes the connections it still holds
  HttpLoop(const HttpLoop&) = delete;
  HttpLoop& operator=(const HttpLoop&) = delete;

  // Whether the loop's descriptors could be made.
  bool ok() const;
  // Takes over an accepted non-blocking socket that caps admitted for peer.
  // Any thread.
  void Hand(int fd, uint32_t peer);
  // Serves until stopFd becomes readable, then closes every connection.
  void Run();

 private:
  struct Conn;
  void TakeInbox();
  void Admit(int fd, uint32_t peer);
  void OnReadable(Conn* c);
  void Answer(Conn* c);
  void Write(Conn* c);
  void StartDrain(Conn* c);
  void Watch(Conn* c, uint32_t events);
  void SetDeadline(Conn* c, int64_t deadline);
  void Close(Conn* c);
  void ExpireDue(int64_t now);
  void RecycleBody(Conn* c);

  HttpService* http_;
  HttpTiming timing_;
  ConnectionCaps* caps_;
  int stopFd_;
  int epollFd_ = -1;
  int inboxFd_ = -1;  // eventfd: the inbox got sockets

  Mutex inboxMu_;
  struct Handed {
    int fd;
    uint32_t peer;
  };
  std::vector<Handed> inbox_ GUARDED_BY(inboxMu_);

  // Loop thread only from here on.
  std::vector<std::unique_ptr<Conn>> conns_;
  std::vector<std::unique_ptr<Conn>> graveyard_;  // closed during the current batch
  int64_t nextExpiry_ = INT64_MAX;
  size_t draining_ = 0;  // connections in the draining stage
  HttpBuffers buffers_;  // the answer under construction, reused
};

}  // namespace ostrevin
