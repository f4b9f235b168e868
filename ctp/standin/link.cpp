/*
 * Keeps one front connection alive on its own thread and turns the received bytes into virtual
 * callbacks. Run repeats Connect, OnLinkUp, ReadLoop, CloseLink, OnLinkDown and Pause until
 * released_ is set. Requesting threads share only the sending side, through fd_ under write_mu_. A
 * release sets released_ and then signals wake_fd_, which cuts short the polls. The flags under
 * life_mu_ decide whether the releasing thread or the link thread deletes the object.
 */
#include "ctp/standin/link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace ctp_standin {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot trigger or delay a timeout.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

constexpr int kConnectTimeoutMs = 3000;
constexpr size_t kReadChunk = 256 * 1024;

}  // namespace

// Writes host and port only on success.
bool ParseFrontAddress(const char* address, std::string* host, int* port) {
  if (!address) return false;
  std::string_view a(address);
  constexpr std::string_view kScheme = "tcp://";
  if (a.substr(0, kScheme.size()) != kScheme) return false;
  a.remove_prefix(kScheme.size());
  size_t colon = a.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view h = a.substr(0, colon), p = a.substr(colon + 1);
  int v = 0;
  auto r = std::from_chars(p.data(), p.data() + p.size(), v);
  // from_chars reads a minus sign, so the range check is needed to refuse negative ports as well
  // as 0 and 65536.
  if (p.empty() || r.ec != std::errc() || r.ptr != p.data() + p.size() || v <= 0 || v > 65535) return false;
  std::string hs = (h == "localhost") ? std::string("127.0.0.1") : std::string(h);
  in_addr tmp;
  // inet_pton does no name lookup, so a host name other than localhost is refused.
  if (inet_pton(AF_INET, hs.c_str(), &tmp) != 1) return false;
  *host = hs;
  *port = v;
  return true;
}

bool FlowFolderExists(const char* flow_path) {
  if (!flow_path) return true;
  std::string p(flow_path);
  size_t cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return true;
  // For "flow/md/x" cut is 7 and the folder is "flow/md". For "/x" cut is 0, the loop copies
  // nothing and the prefilled "/" remains.
  std::string folder(cut == 0 ? size_t{1} : cut, '/');  // "/x" lives in the root folder
  for (size_t i = 0; i < cut; ++i) folder[i] = p[i] == '\\' ? '/' : p[i];
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The timings are copied here, so a later SetTimings affects only objects created after it.
ClientLink::ClientLink() : timings_(GetTimings()) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ClientLink::~ClientLink() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void ClientLink::AddFront(const char* address) {
  if (!address) return;
  std::lock_guard<std::mutex> l(fronts_mu_);
  fronts_.emplace_back(address);
}

// Run begins by taking life_mu_, so no callback can run before thread_id_ is stored;
// ReleaseAndDelete compares against it.
void ClientLink::Start() {
  std::lock_guard<std::mutex> l(life_mu_);
  if (started_ || released()) return;
  started_ = true;
  thread_ = std::thread([this] { Run(); });
  thread_id_ = thread_.get_id();
}

void ClientLink::Wake() {
  uint64_t one = 1;
  if (wake_fd_ >= 0) {
    ssize_t n = ::write(wake_fd_, &one, sizeof(one));
    (void)n;
  }
}

void ClientLink::ReleaseAndDelete() {
  std::unique_lock<std::mutex> l(life_mu_);
  // The flag must be set before the wake-up, so that the woken thread finds it.
  released_.store(true, std::memory_order_release);
  Wake();
  if (!started_) {
    // The mutex is a member, so it must be unlocked before the object goes away.
    l.unlock();
    delete this;
    return;
  }
  if (std::this_thread::get_id() == thread_id_) {
    // Inside a callback: the thread cannot join itself; it ends after the
    // callback returns and deletes the object then.
    self_delete_ = true;
    thread_.detach();
    return;
  }
  // Waiting gives up life_mu_, which Run needs in order to set exited_.
  life_cv_.wait_for(l, std::chrono::milliseconds(timings_.release_wait_ms), [this] { return exited_; });
  if (exited_) {
    l.unlock();
    // exited_ is set while Run is still finishing, so the join comes before the delete.
    thread_.join();
    delete this;
    return;
  }
  // A callback is still running (perhaps waiting for a lock the caller
  // holds): leave the thread to finish it and clean up on its own.
  self_delete_ = true;
  // life_mu_ is still held, so Run cannot read self_delete_ and delete the object while thread_ is
  // in use here.
  thread_.detach();
}

int ClientLink::WaitReleased() {
  std::unique_lock<std::mutex> l(life_mu_);
  life_cv_.wait(l, [this] { return exited_ || released(); });
  return 0;
}

const char* ClientLink::TradingDay() {
  // The text stays valid when the link thread sets a new day, but the next call from the same
  // thread overwrites it, even for another object.
  thread_local char copy[9];
  std::lock_guard<std::mutex> l(day_mu_);
  std::memcpy(copy, trading_day_, sizeof(copy));
  return copy;
}

void ClientLink::SetTradingDay(const char* day) {
  std::lock_guard<std::mutex> l(day_mu_);
  std::memset(trading_day_, 0, sizeof(trading_day_));
  if (day) std::strncpy(trading_day_, day, sizeof(trading_day_) - 1);
}

int ClientLink::SendFrame(const std::string& frame) {
  // Held for the whole frame, so that frames from two threads cannot mix on the wire.
  std::lock_guard<std::mutex> l(write_mu_);
  if (fd_ < 0 || released()) return -1;
  size_t off = 0;
  while (off < frame.size()) {
    ssize_t n = ::send(fd_, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Includes a send that ran into the timeout set in Connect. Part of the frame may already be
    // out, so the stream cannot continue; the socket is only shut down here, since the link thread
    // still polls it.
    if (n <= 0) {
      // The link thread sees the broken socket and reports 0x1002.
      write_failed_.store(true, std::memory_order_release);
      ::shutdown(fd_, SHUT_RDWR);
      return -1;
    }
    off += static_cast<size_t>(n);
  }
  return 0;
}

int ClientLink::SendRecord(uint16_t type, int32_t request_id, const void* record, size_t size) {
  std::string frame;
  ctp_wire::AppendFrame(&frame, type, request_id, true, nullptr, record, size);
  return SendFrame(frame);
}

// The eventfd is not drained here: Wake comes only after released_ is set, so the loop then ends.
bool ClientLink::Pause(int ms) {
  int64_t end = NowMs() + ms;
  while (!released()) {
    int64_t left = end - NowMs();
    if (left <= 0) return true;
    pollfd p{wake_fd_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return false;
}

int ClientLink::Connect() {
  std::string address;
  {
    std::lock_guard<std::mutex> l(fronts_mu_);
    if (fronts_.empty()) return -1;
    // With three fronts the attempts take entries 0, 1, 2, 0 and so on; a malformed address just
    // uses up its turn.
    address = fronts_[next_front_++ % fronts_.size()];
  }
  std::string host;
  int port = 0;
  if (!ParseFrontAddress(address.c_str(), &host, &port)) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {wake_fd_, POLLIN, 0}};
    int n = ::poll(p, 2, kConnectTimeoutMs);
    int err = 0;
    socklen_t len = sizeof(err);
    // A failed connect also ends the poll, so SO_ERROR tells the outcome. After a timeout or a
    // wake-up rc stays nonzero.
    if (n > 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
      rc = 0;
  }
  if (rc != 0 || released()) {
    ::close(fd);
    return -1;
  }
  // Blocking again, so that send waits for room; ReadLoop asks for MSG_DONTWAIT itself.
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  timeval tv{5, 0};  // a stalled front cannot hold a requesting thread forever
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  return fd;
}

void ClientLink::CloseLink(int fd) {
  ::shutdown(fd, SHUT_RDWR);  // wakes a sender blocked on this socket
  {
    // Clearing fd_ before the close keeps a sender from using a descriptor number that the system
    // has given out again.
    std::lock_guard<std::mutex> l(write_mu_);
    fd_ = -1;
  }
  ::close(fd);
}

int ClientLink::ReadLoop(int fd) {
  std::vector<char> buf(kReadChunk * 2);
  size_t have = 0;
  int64_t last_heard = NowMs();
  int64_t next_warning = last_heard + timings_.heartbeat_warning_ms;
  ctp_wire::Opened opened;
  while (!released()) {
    int64_t now = NowMs();
    // With a warning time of 10 and a timeout of 25, silence brings OnQuiet at about 10 and 20 and
    // ends the link at 25.
    int64_t deadline = std::min(next_warning, last_heard + timings_.heartbeat_timeout_ms);
    // A slow callback may have passed the deadline; a negative wait would make poll block without
    // limit.
    int wait = static_cast<int>(std::max<int64_t>(0, deadline - now));
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int n = ::poll(p, 2, wait);
    if (released()) return 0;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      now = NowMs();
      int quiet = static_cast<int>(now - last_heard);
      if (quiet >= timings_.heartbeat_timeout_ms) return kCtpReasonHeartbeatTimeout;
      if (now >= next_warning) {
        OnQuiet(quiet);
        next_warning = now + timings_.heartbeat_warning_ms;
      }
      continue;
    }
    if (p[1].revents & POLLIN) {
      uint64_t v;
      ssize_t r = ::read(wake_fd_, &v, sizeof(v));
      (void)r;
    }
    if (!(p[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
    if (buf.size() - have < kReadChunk) buf.resize(have + kReadChunk);
    ssize_t got = ::recv(fd, buf.data() + have, buf.size() - have, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0)
      return write_failed_.load(std::memory_order_acquire) ? kCtpReasonWriteFailed : kCtpReasonReadFailed;
    have += static_cast<size_t>(got);
    last_heard = NowMs();
    next_warning = last_heard + timings_.heartbeat_warning_ms;
    size_t off = 0;
    while (have - off >= sizeof(ctp_wire::Header)) {
      ctp_wire::Header h;
      std::memcpy(&h, buf.data() + off, sizeof(h));
      // Checked before waiting for the body, so a bad length cannot make the buffer grow without
      // bound.
      if (h.length > ctp_wire::kMaxBody) return kCtpReasonBadPacket;
      if (have - off < sizeof(h) + h.length) break;  // the buffer grows above until it fits
      const char* body = buf.data() + off + sizeof(h);
      off += sizeof(h) + h.length;
      if (h.type == ctp_wire::kHeartbeat) continue;
      if (!ctp_wire::OpenBody(h, body, &opened)) return kCtpReasonBadPacket;
      // An earlier callback in this batch may have released the object; the remaining frames are
      // then dropped.
      if (released()) return 0;
      OnFrame(h, opened);
    }
    if (off > 0) {
      // Keeps the incomplete frame at the front: with have 1000 and off 900, the last 100 bytes
      // move to the start.
      std::memmove(buf.data(), buf.data() + off, have - off);
      have -= off;
    }
  }
  return 0;
}

void ClientLink::Run() {
  { std::lock_guard<std::mutex> l(life_mu_); }  // thread_id_ is set
  while (!released()) {
    int fd = Connect();
    if (fd < 0) {
      if (!Pause(timings_.reconnect_ms)) break;
      continue;
    }
    // Reset before fd_ is published, so a failure of the very first send is not erased.
    write_failed_.store(false, std::memory_order_release);
    {
      std::lock_guard<std::mutex> l(write_mu_);
      fd_ = fd;
    }
    // fd_ is already set, so requests made inside OnLinkUp can go out.
    if (!released()) OnLinkUp();
    int reason = ReadLoop(fd);
    // Closed before OnLinkDown, so requests made in that callback get -1.
    CloseLink(fd);
    if (released()) break;
    OnLinkDown(reason);
    if (!Pause(timings_.reconnect_ms)) break;
  }
  bool del;
  {
    std::lock_guard<std::mutex> l(life_mu_);
    exited_ = true;
    del = self_delete_;
    life_cv_.notify_all();
  }
  // del is a local copy because, once the lock is gone, the releasing thread may already have
  // deleted the object.
  if (del) delete this;
}

}  // namespace ctp_standin
