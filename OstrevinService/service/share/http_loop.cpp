#include "OstrevinService/service/share/http_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "OstrevinService/service/query/release_pages.h"
#include "OstrevinService/service/share/connection_caps.h"
#include "OstrevinService/service/share/http_request.h"
#include "OstrevinService/service/share/net.h"

namespace ostrevin {

namespace {

constexpr std::string_view kReplyHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=utf-8\r\nConnection: close\r\n\r\n";
static_assert(kReplyHead.size() == 84);

constexpr int kMaxEvents = 64;
// Deadlines are checked at most this often (they are seconds long).
constexpr int64_t kExpiryGrainMs = 10;
// Reads of one drain event: a peer that keeps sending cannot hold the loop.
constexpr int kDrainReadsPerEvent = 16;
// Answered connections waiting for their peer's close, per loop.
constexpr size_t kMaxDrainingPerLoop = 256;

// epoll tags of the two descriptors that are not connections.
char g_stopTag;
char g_inboxTag;

// Frees a buffer that grew past what a loop keeps, its pages first.
template <typename Buffer>
void Drop(Buffer& buffer) {
  ReleasePages(buffer.data(), buffer.capacity());
  Buffer().swap(buffer);
}

}  // namespace

struct HttpLoop::Conn {
  enum class Stage { kReading, kWriting, kDraining };
  int fd = -1;
  uint32_t peer = 0;
  size_t index = 0;  // in conns_
  Stage stage = Stage::kReading;
  int64_t deadline = 0;
  uint32_t watched = 0;  // epoll events registered; 0 while not in the set
  bool counted = true;   // still counted by the caps
  std::string request;
  std::string body;
  size_t sent = 0;  // bytes of head and body sent
};

HttpLoop::HttpLoop(HttpService* http, const HttpTiming& timing, ConnectionCaps* caps, int stopFd)
    : http_(http), timing_(timing), caps_(caps), stopFd_(stopFd) {
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  inboxFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epollFd_ < 0 || inboxFd_ < 0) return;
  epoll_event stop{};
  stop.events = EPOLLIN;
  stop.data.ptr = &g_stopTag;
  epoll_event inbox{};
  inbox.events = EPOLLIN;
  inbox.data.ptr = &g_inboxTag;
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd_, &stop) != 0 ||
      epoll_ctl(epollFd_, EPOLL_CTL_ADD, inboxFd_, &inbox) != 0) {
    close(epollFd_);
    epollFd_ = -1;
  }
}

HttpLoop::~HttpLoop() {
  while (!conns_.empty()) Close(conns_.back().get());
  graveyard_.clear();
  for (const Handed& h : inbox_) {
    close(h.fd);
    caps_->Release(h.peer);
  }
  if (inboxFd_ >= 0) close(inboxFd_);
  if (epollFd_ >= 0) close(epollFd_);
}

bool HttpLoop::ok() const { return epollFd_ >= 0 && inboxFd_ >= 0; }

void HttpLoop::Hand(int fd, uint32_t peer) {
  bool wake;
  {
    MutexLock lock(&inboxMu_);
    wake = inbox_.empty();
    inbox_.push_back({fd, peer});
  }
  // The loop empties the inbox after each wake, so one write per batch.
  if (wake) {
    uint64_t one = 1;
    ssize_t r = write(inboxFd_, &one, sizeof one);
    (void)r;
  }
}

void HttpLoop::Run() {
  epoll_event events[kMaxEvents];
  bool stopping = false;
  while (!stopping) {
    int timeout = -1;
    if (nextExpiry_ != INT64_MAX) {
      int64_t left = nextExpiry_ - net::SteadyMs();
      timeout = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    int n = epoll_wait(epollFd_, events, kMaxEvents, timeout);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &g_stopTag) {
        stopping = true;
      } else if (tag == &g_inboxTag) {
        TakeInbox();
      } else {
        Conn* c = static_cast<Conn*>(tag);
        if (c->fd < 0) continue;  // closed by an earlier event of this batch
        if (c->stage == Conn::Stage::kWriting)
          Write(c);
        else
          OnReadable(c);
      }
    }
    ExpireDue(net::SteadyMs());
    graveyard_.clear();
  }
  while (!conns_.empty()) Close(conns_.back().get());
  graveyard_.clear();
  std::vector<Handed> left;
  {
    MutexLock lock(&inboxMu_);
    left.swap(inbox_);
  }
  for (const Handed& h : left) {
    close(h.fd);
    caps_->Release(h.peer);
  }
}

void HttpLoop::TakeInbox() {
  uint64_t count;
  ssize_t r = read(inboxFd_, &count, sizeof count);
  (void)r;
  std::vector<Handed> handed;
  {
    MutexLock lock(&inboxMu_);
    handed.swap(inbox_);
  }
  for (const Handed& h : handed) Admit(h.fd, h.peer);
}

void HttpLoop::Admit(int fd, uint32_t peer) {
  auto owned = std::make_unique<Conn>();
  Conn* c = owned.get();
  c->fd = fd;
  c->peer = peer;
  c->index = conns_.size();
  conns_.push_back(std::move(owned));
  SetDeadline(c, net::SteadyMs() + timing_.requestMs);
  // The request is often there already: read before waiting for it.
  OnReadable(c);
}

void HttpLoop::OnReadable(Conn* c) {
  if (c->stage == Conn::Stage::kReading) {
    char piece[kHttpRequestMax];
    for (;;) {
      ssize_t n = recv(c->fd, piece, kHttpRequestMax - c->request.size(), 0);
      if (n > 0) {
        c->request.append(piece, static_cast<size_t>(n));
        if (c->request.size() >= kHttpRequestMax || HttpHeadersComplete(c->request)) {
          Answer(c);
          return;
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        Watch(c, EPOLLIN);
        return;
      }
      // The peer closed its side: what it sent is all it sends.
      if (n == 0 && !c->request.empty())
        Answer(c);
      else
        Close(c);
      return;
    }
  }
  if (c->stage == Conn::Stage::kDraining) {
    char sink[4096];
    for (int i = 0; i < kDrainReadsPerEvent; ++i) {
      ssize_t n = recv(c->fd, sink, sizeof sink, 0);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        Watch(c, EPOLLIN);
        return;
      }
      Close(c);
      return;
    }
  }
}

void HttpLoop::Answer(Conn* c) {
  try {
    AnswerHttpRequest(*http_, c->request, &buffers_);
  } catch (...) {
    // No memory for this answer: the connection goes, the loop stays.
    buffers_ = HttpBuffers();
    Close(c);
    return;
  }
  std::string().swap(c->request);
  c->body.swap(buffers_.body);  // the connection keeps the body until it is sent
  if (buffers_.raw.capacity() > kHttpKeptBufferBytes) Drop(buffers_.raw);
  c->stage = Conn::Stage::kWriting;
  c->sent = 0;
  SetDeadline(c, net::SteadyMs() + timing_.sendStallMs);
  Write(c);
}

void HttpLoop::Write(Conn* c) {
  const size_t total = kReplyHead.size() + c->body.size();
  while (c->sent < total) {
    iovec parts[2];
    int count = 0;
    if (c->sent < kReplyHead.size()) {
      parts[count++] = {const_cast<char*>(kReplyHead.data()) + c->sent, kReplyHead.size() - c->sent};
      parts[count++] = {c->body.data(), c->body.size()};
    } else {
      size_t at = c->sent - kReplyHead.size();
      parts[count++] = {c->body.data() + at, c->body.size() - at};
    }
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = sendmsg(c->fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c->sent += static_cast<size_t>(n);
      SetDeadline(c, net::SteadyMs() + timing_.sendStallMs);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      Watch(c, EPOLLOUT);
      return;
    }
    Close(c);
    return;
  }
  RecycleBody(c);
  StartDrain(c);
}

// Keeps a sent body's storage for the next answer when it is small enough,
// and gives a large one back at once.
void HttpLoop::RecycleBody(Conn* c) {
  const size_t capacity = c->body.capacity();
  if (capacity <= kHttpKeptBufferBytes) {
    if (capacity > buffers_.body.capacity()) {
      buffers_.body.swap(c->body);
      buffers_.body.clear();
    }
    std::string().swap(c->body);
    return;
  }
  Drop(c->body);
}

void HttpLoop::StartDrain(Conn* c) {
  shutdown(c->fd, SHUT_WR);
  // Answered: the connection no longer counts against its address or the
  // total (a client that reconnects at once would otherwise meet its own
  // closing connections). Closing ones are bounded per loop instead; beyond
  // that they are closed without waiting for the peer.
  caps_->Release(c->peer);
  c->counted = false;
  if (draining_ >= kMaxDrainingPerLoop) {
    Close(c);
    return;
  }
  ++draining_;
  c->stage = Conn::Stage::kDraining;
  SetDeadline(c, net::SteadyMs() + timing_.drainMs);
  OnReadable(c);
}

void HttpLoop::Watch(Conn* c, uint32_t events) {
  if (c->watched == events) return;
  epoll_event ev{};
  ev.events = events;
  ev.data.ptr = c;
  if (epoll_ctl(epollFd_, c->watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c->fd, &ev) != 0) {
    Close(c);
    return;
  }
  c->watched = events;
}

void HttpLoop::SetDeadline(Conn* c, int64_t deadline) {
  c->deadline = deadline;
  if (deadline < nextExpiry_) nextExpiry_ = deadline;
}

void HttpLoop::Close(Conn* c) {
  if (c->fd < 0) return;
  close(c->fd);  // also leaves the epoll set
  c->fd = -1;
  if (c->counted) caps_->Release(c->peer);
  if (c->stage == Conn::Stage::kDraining) --draining_;
  // Out of the list now, freed after the current batch of events (a later
  // event of the batch may still name it).
  size_t at = c->index;
  std::unique_ptr<Conn> owned = std::move(conns_[at]);
  if (at + 1 != conns_.size()) {
    conns_[at] = std::move(conns_.back());
    conns_[at]->index = at;
  }
  conns_.pop_back();
  if (owned->body.capacity() > kHttpKeptBufferBytes) Drop(owned->body);
  graveyard_.push_back(std::move(owned));
}

void HttpLoop::ExpireDue(int64_t now) {
  if (now < nextExpiry_) return;
  int64_t next = INT64_MAX;
  for (size_t i = conns_.size(); i-- > 0;) {
    Conn* c = conns_[i].get();
    if (c->deadline <= now)
      Close(c);
    else if (c->deadline < next)
      next = c->deadline;
  }
  if (next != INT64_MAX && next < now + kExpiryGrainMs) next = now + kExpiryGrainMs;
  nextExpiry_ = next;
}

}  // namespace ostrevin
