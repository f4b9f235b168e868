/*
 * Serves queries over TCP with one accept thread and one thread per client. AcceptLoop admits a
 * connection, sends the handshake, lists the client and starts ClientLoop, which reads requests,
 * answers them in order and cleans up after itself. A broadcast queues a packet per client, and
 * whichever thread holds that client's send lock writes it out. StopTcpService clears running,
 * signals the wake descriptor and joins the accept thread before the client threads. Both loops
 * must stay clear of the lifecycle lock, which is held during those joins.
 */
#include "OstrevinService/service/share/tcp_service.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/core/log_batch.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/share/connection_caps.h"
#include "OstrevinService/service/share/net.h"
#include "OstrevinService/service/share/service_config.h"
#include "OstrevinService/service/share/share_query.h"
#include "OstrevinService/service/share/tcp_packets.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {

namespace {

constexpr int kListenBacklog = 200;
constexpr int kPollMs = 500;
constexpr size_t kMaxPendingNotices = 64;
constexpr int kNoticeFinishMs = 100;
// A client's reply buffers are kept this long after its last request.
constexpr int64_t kKeepBuffersMs = 1000;

// Shared by its own thread, the service's lists and broadcast snapshots, so the record can outlive
// its socket. pendingMu is taken while sendMu is held, so sendMu must not be waited for under
// pendingMu.
struct TcpClient {
  int fd = -1;  // after the thread started: changed only under sendMu
  sockaddr_in peer{};
  std::atomic<int64_t> lastActivityMs{0};
  char ip[32] = {};

  Mutex sendMu;  // one packet at a time on this socket
  Mutex pendingMu;
  std::deque<PacketHeader> pending GUARDED_BY(pendingMu);  // notices waiting for the socket

  std::thread thread;
  std::atomic<bool> done{false};
};

}  // namespace

// Where locks nest, lifecycle is outermost and listMu is taken inside threadsMu; the reverse order
// could deadlock.
struct TcpService::State {
  Mutex lifecycle;  // start and stop, one at a time
  std::atomic<bool> running{false};
  int listenFd GUARDED_BY(lifecycle) = -1;
  std::atomic<uint16_t> boundPort{0};
  std::unique_ptr<net::WakeFd> wake GUARDED_BY(lifecycle);
  std::thread acceptThread GUARDED_BY(lifecycle);

  Mutex listMu;
  std::vector<std::shared_ptr<TcpClient>> clients GUARDED_BY(listMu);  // in connection order

  Mutex threadsMu;
  std::list<std::shared_ptr<TcpClient>> threads GUARDED_BY(threadsMu);  // client threads not joined yet

  // Every connection from its accept to the end of its thread.
  ConnectionCaps caps{kTcpMaxClients, kTcpMaxClientsPerPeer};

  ServiceConfig<TcpTiming> config{kTcpDefaultPort};

  ShareQueryRunner runner;  // set before a start
};

namespace {

// Sends the notices queued for a client unless another thread is sending on
// its socket; that thread sends them when it is done. Never blocks on a
// client that stops reading: a notice that does not fit is dropped, and one
// that went out in part ends the connection (its stream is broken).
void FlushNotices(TcpClient& c) {
  for (;;) {
    if (!c.sendMu.TryLock()) return;
    for (;;) {
      PacketHeader packet;
      {
        MutexLock lock(&c.pendingMu);
        if (c.pending.empty()) break;
        packet = c.pending.front();
        c.pending.pop_front();
      }
      if (c.fd < 0) continue;
      ssize_t sent = ::send(c.fd, &packet, sizeof packet, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent <= 0 || static_cast<size_t>(sent) == sizeof packet) continue;
      const char* rest = reinterpret_cast<const char*>(&packet) + sent;
      if (!net::SendAll(c.fd, rest, sizeof packet - static_cast<size_t>(sent), -1, kNoticeFinishMs))
        shutdown(c.fd, SHUT_RDWR);
    }
    c.sendMu.Unlock();
    // A notice queued after the empty check but before the unlock found the lock taken and was
    // left by its thread; this second look picks it up.
    MutexLock lock(&c.pendingMu);
    if (c.pending.empty()) return;
  }
}

void QueueNotice(TcpClient& c, const PacketHeader& packet) {
  {
    MutexLock lock(&c.pendingMu);
    // With 64 notices waiting the oldest makes room, so a stuck client keeps the newest ones and
    // the queue stays bounded.
    if (c.pending.size() >= kMaxPendingNotices) c.pending.pop_front();
    c.pending.push_back(packet);
  }
  FlushNotices(c);
}

bool SendReply(TcpClient& c, const TcpReply& reply, int wakeFd, int stallMs) {
  bool ok;
  {
    // Header and payload go out under one hold of the lock, so no notice can land between them.
    // Notices that found it taken are sent by the flush afterwards.
    MutexLock send(&c.sendMu);
    iovec parts[2] = {{const_cast<PacketHeader*>(&reply.header), sizeof reply.header},
                      {const_cast<char*>(reply.payload()), reply.payloadSize()}};
    ok = c.fd >= 0 && net::SendAll(c.fd, parts, reply.payloadSize() ? 2 : 1, wakeFd, stallMs);
  }
  FlushNotices(c);
  return ok;
}

void ClientLoop(TcpService::State* service, std::shared_ptr<TcpClient> cp, int wakeFd) {
  TcpClient& c = *cp;
  TcpService::State& s = *service;
  // Read once: a later SetTcpTiming does not change this client's limits.
  TcpTiming timing = s.config.timing();
  RequestAssembler assembler;
  auto request = std::make_unique<QueryRequest>();
  std::vector<char> piece(64 * 1024);
  TcpReply reply;
  int64_t partialSince = 0;
  const int64_t connectedMs = c.lastActivityMs;
  bool heard = false;  // a whole request arrived
  bool open = true;
  while (open && s.running) {
    int64_t now = net::SteadyMs();
    if (now - c.lastActivityMs >= timing.idleMs) break;
    if (!heard && now - connectedMs >= timing.silentMs) break;
    if (assembler.pending() > 0 && now - partialSince >= timing.partialMs) break;
    // Waits no longer than the nearest limit: with 30,000 ms of idle time and 120 ms of a partial
    // request left, the wait is 120 and not 500.
    int64_t wait = std::min<int64_t>(kPollMs, c.lastActivityMs + timing.idleMs - now);
    if (!heard) wait = std::min<int64_t>(wait, connectedMs + timing.silentMs - now);
    if (assembler.pending() > 0) wait = std::min<int64_t>(wait, partialSince + timing.partialMs - now);
    net::WaitResult w = net::WaitFd(c.fd, POLLIN, wakeFd, static_cast<int>(std::max<int64_t>(wait, 0)));
    if (w == net::WaitResult::kTimeout) {
      // A quiet client keeps no large buffers.
      if (net::SteadyMs() - c.lastActivityMs >= kKeepBuffersMs) reply.Shrink();
      continue;
    }
    if (w != net::WaitResult::kReady) break;
    ssize_t n = recv(c.fd, piece.data(), piece.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    size_t used = 0;
    // One read may hold several requests or just a piece of one; they are answered in the order
    // they came.
    while (open && used < static_cast<size_t>(n)) {
      // Marks the first byte of a new request. Later pieces do not move it, so partialMs covers
      // the whole request.
      if (assembler.pending() == 0) partialSince = net::SteadyMs();
      bool whole = false;
      used += assembler.Feed(piece.data() + used, static_cast<size_t>(n) - used, request.get(), &whole);
      if (!whole) break;
      // Only whole requests count as activity; a client that trickles bytes still runs into the
      // limits.
      c.lastActivityMs = net::SteadyMs();
      heard = true;
      // A heartbeat renews the idle time and gets no reply.
      if (request->QueryType == kPacketHeartbeat) continue;
      LogBatch log;
      BuildTcpReply(s.runner, *request, &reply, &log);
      log.Flush();
      open = SendReply(c, reply, wakeFd, timing.sendStallMs);
    }
  }

  LogBatch log;
  PacketHeader bye = MakeDisconnectPacket();
  {
    MutexLock send(&c.sendMu);
    // No wake descriptor here: after a stop it stays readable and would end the first wait at
    // once, before the goodbye is out.
    if (!net::SendAll(c.fd, &bye, sizeof bye, -1, timing.goodbyeStallMs))
      log.Add("TCP服务：向客户端[%s]发送断开应答包失败，错误码：%d", c.ip, errno);
  }
  size_t before = 0;
  bool listed = false;
  {
    MutexLock lock(&s.listMu);
    auto it = std::find(s.clients.begin(), s.clients.end(), cp);
    if (it != s.clients.end()) {
      listed = true;
      before = s.clients.size();
      s.clients.erase(it);
    }
  }
  {
    // Out of the list first, closed second: a broadcast that still holds
    // the record sees fd -1 under the send lock and never sends into a
    // descriptor that was reused meanwhile.
    MutexLock send(&c.sendMu);
    close(c.fd);
    c.fd = -1;
  }
  // Released after the close, so this connection is counted for as long as its socket is open.
  s.caps.Release(c.peer.sin_addr.s_addr);
  if (listed) log.Add("TCP服务：客户端[%s]断开连接，断开前在线客户端总数：%zu", c.ip, before);
  log.Flush();
  // Set last: ReapThreads takes it to mean that a join returns almost at once.
  c.done = true;
}

void ReapThreads(TcpService::State& s, bool all) {
  std::list<std::shared_ptr<TcpClient>> finished;
  {
    MutexLock lock(&s.threadsMu);
    for (auto it = s.threads.begin(); it != s.threads.end();) {
      if (all || (*it)->done) {
        // Moved out under the lock and joined after it, so threadsMu is not held during a join.
        // With all set, the caller must have cleared running and signalled the wake descriptor, or
        // a join could last as long as its client stays.
        finished.push_back(std::move(*it));
        it = s.threads.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) c->thread.join();
}

void AcceptLoop(TcpService::State* service, int listenFd, int wakeFd) {
  TcpService::State& s = *service;
  TcpTiming timing = s.config.timing();
  while (s.running) {
    // The wait below has no limit, so a finished thread may stay unjoined until the next
    // connection or the stop.
    ReapThreads(s, false);
    net::WaitResult w = net::WaitFd(listenFd, POLLIN, wakeFd, -1);
    if (w == net::WaitResult::kWoken) return;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      if (!BackOffAfterAcceptError(errno, wakeFd)) return;
      continue;
    }
    // A slot taken here is given back by ClientLoop after its close, or below when no thread can
    // be started.
    if (!s.caps.TryAdmit(peer.sin_addr.s_addr)) {
      // The table is full, or this address holds its share of it.
      PacketHeader bye = MakeDisconnectPacket();
      net::SendAll(fd, &bye, sizeof bye, wakeFd, timing.goodbyeStallMs);
      net::CloseGracefully(fd, 0);
      continue;
    }
    auto c = std::make_shared<TcpClient>();
    c->fd = fd;
    c->peer = peer;
    c->lastActivityMs = net::SteadyMs();
    CopyField(c->ip, net::Ipv4Text(peer).c_str());

    LogBatch log;
    // The handshake goes out before the client can receive a broadcast.
    PacketHeader hello = MakeHandshakePacket();
    if (!net::SendAll(fd, &hello, sizeof hello, wakeFd, timing.sendStallMs))
      log.Add("TCP服务：向客户端[%s]发送连接握手包失败，错误码：%d", c->ip, errno);
    size_t count;
    {
      MutexLock lock(&s.listMu);
      s.clients.push_back(c);
      count = s.clients.size();
    }
    log.Add("TCP服务：客户端[%s]建立连接，当前在线客户端总数：%zu", c->ip, count);
    MutexLock lock(&s.threadsMu);
    try {
      c->thread = std::thread(ClientLoop, &s, c, wakeFd);
      s.threads.push_back(c);
    } catch (...) {
      MutexLock list(&s.listMu);
      s.clients.erase(std::find(s.clients.begin(), s.clients.end(), c));
      close(fd);
      s.caps.Release(peer.sin_addr.s_addr);
    }
  }
}

}  // namespace

TcpService::TcpService() : state_(std::make_unique<State>()) {}

// Stops first, since destroying a joinable std::thread ends the program.
TcpService::~TcpService() { StopTcpService(*this); }

// Stored without a lock, and client threads read it for each query, so it must be set before a
// start.
void SetTcpQueryRunner(TcpService& tcp, const ShareQueryRunner& runner) { tcp.state().runner = runner; }

void SetTcpEndpoint(TcpService& tcp, uint32_t address, uint16_t port) {
  tcp.state().config.SetEndpoint(address, port);
}

void SetTcpTiming(TcpService& tcp, const TcpTiming& timing) { tcp.state().config.SetTiming(timing); }

bool StartTcpService(TcpService& tcp, LogBatch* out) {
  TcpService::State& s = tcp.state();
  LogBatch own;
  LogBatch& log = out ? *out : own;
  MutexLock life(&s.lifecycle);
  if (s.running) {
    log.Add("QVAPI消息：Socket服务已在运行，无需重复启动");
    return true;
  }
  uint32_t address;
  uint16_t port;
  s.config.endpoint(&address, &port);
  ServiceSocket listener = OpenServiceSocket(address, port, kListenBacklog, "TCP连接共享数据服务", &log);
  if (listener.fd < 0) return false;
  int fd = listener.fd;
  std::unique_ptr<net::WakeFd>& wake = listener.wake;
  // Set before the thread starts, because AcceptLoop returns at once when it reads false.
  s.running = true;
  try {
    s.acceptThread = std::thread(AcceptLoop, &s, fd, wake->fd());
  } catch (...) {
    s.running = false;
    close(fd);
    log.Add("QVAPI错误：TCP连接共享数据服务启动失败，无法创建接收线程");
    return false;
  }
  s.listenFd = fd;
  // Moves the pointer, not the WakeFd, so the descriptor number given to the thread stays valid
  // until StopTcpService resets it.
  s.wake = std::move(wake);
  // Asked of the socket, since port 0 lets the system choose one.
  s.boundPort = net::LocalPort(fd);
  log.Add("QVAPI消息：TCP连接共享数据服务已启动，支持局域网/公网无限制连接");
  return true;
}

void StopTcpService(TcpService& tcp, LogBatch* out) {
  TcpService::State& s = tcp.state();
  LogBatch own;
  LogBatch& log = out ? *out : own;
  MutexLock life(&s.lifecycle);
  if (!s.running) return;
  // The order matters. The accept thread ends first, so no client can be added while the client
  // threads are joined; the listener and the wake descriptor are closed after the joins because
  // the threads may still poll them until then.
  s.running = false;
  s.wake->Signal();
  s.acceptThread.join();
  // Every client thread wakes, says goodbye, leaves the list and ends.
  ReapThreads(s, true);
  {
    MutexLock lock(&s.listMu);
    s.clients.clear();
  }
  close(s.listenFd);
  s.listenFd = -1;
  s.boundPort = 0;
  s.wake.reset();
  log.Add("QVAPI消息：TCP共享数据服务已停止！");
}

bool TcpServiceRunning(TcpService& tcp) { return tcp.state().running; }

uint16_t TcpServicePort(TcpService& tcp) { return tcp.state().boundPort; }

size_t TcpClientCount(TcpService& tcp) {
  TcpService::State& s = tcp.state();
  MutexLock lock(&s.listMu);
  return s.clients.size();
}

void BroadcastTcpMessage(TcpService& tcp, const char* text) {
  TcpService::State& s = tcp.state();
  if (!s.running) return;
  PacketHeader packet = MakeNoticePacket(kPacketBroadcast, text);
  packet.time = static_cast<int32_t>(NowEpochSeconds());
  std::vector<std::shared_ptr<TcpClient>> snapshot;
  {
    MutexLock lock(&s.listMu);
    // A copy, so listMu is not held while sending. The shared pointers keep a client's record
    // alive even if it leaves meanwhile.
    snapshot = s.clients;
  }
  for (auto& c : snapshot) {
    // The one packet is reused; clientIp changes per receiver and QueueNotice stores a copy.
    CopyField(packet.clientIp, c->ip);
    QueueNotice(*c, packet);
  }
  LogBatch log;
  log.Add("TCP服务：向全部客户端广播服务端消息：%s", text ? text : "");
}

}  // namespace ostrevin
