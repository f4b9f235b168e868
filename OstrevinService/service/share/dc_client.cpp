/*
 * Runs request and reply exchanges over a single TCP connection and keeps that connection alive. A
 * connect installs a socket in the shared State and starts the keep-alive thread. The Fetch
 * functions build a numbered request and pass it to SendQueryRequest, which holds requestMu for
 * the whole exchange, collects bytes in the buffer, and picks out the packet with its sequence
 * number. The keep-alive thread sends its probes the same way, so they queue behind ordinary
 * requests. Stopping wakes a waiting receive, joins the thread and leaves the client ready for
 * another connect.
 */
#include "OstrevinService/service/share/dc_client.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zstd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <thread>

#include "OstrevinService/core/log.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/share/net.h"
#include "common/cst_clock.h"
#include "common/text.h"
#include "ostrevin/packet_header.h"

namespace ostrevin {

// Shared by callers and the keep-alive thread. requestMu is the outer lock and sendMu is taken
// inside it; configMu and keepAliveMu are released before requestMu is taken, so a long request
// does not block a change of timing or a stop.
struct DataCenterClient::State {
  Mutex configMu;
  DataCenterTiming timing GUARDED_BY(configMu);

  std::atomic<bool> connected{false};

  Mutex requestMu;  // one whole request
  std::string host GUARDED_BY(requestMu);
  uint16_t port GUARDED_BY(requestMu) = 0;
  int fd GUARDED_BY(requestMu) = -1;
  // Lets the keep-alive thread tell whether the socket its probe failed on is still the installed
  // one.
  uint64_t generation GUARDED_BY(requestMu) = 0;  // counts the sockets installed
  // Cuts a waiting receive short when the client stops. Replaced under
  // requestMu; signalled without it, to wake the request that holds it.
  std::unique_ptr<net::WakeFd> wake = std::make_unique<net::WakeFd>();
  std::vector<char> buffer GUARDED_BY(requestMu);  // received, not yet consumed
  Mutex sendMu;

  // Raised before use, so the first request carries 1 and packets numbered 0 match no request
  // until the counter wraps.
  std::atomic<int32_t> sequence{0};
  std::atomic<int64_t> lastActivityMs{0};

  Mutex keepAliveMu;
  CondVar keepAliveCv;  // signalled when keepAliveRun falls
  bool keepAliveStarted GUARDED_BY(keepAliveMu) = false;
  bool keepAliveRun GUARDED_BY(keepAliveMu) = false;
  std::thread keepAlive GUARDED_BY(keepAliveMu);
};

DataCenterClient::DataCenterClient() : state_(std::make_unique<State>()) {}

// The keep-alive thread holds a pointer to this client, so it must be joined before state_ is
// destroyed.
DataCenterClient::~DataCenterClient() { StopDataCenter(*this); }

namespace {

using Client = DataCenterClient::State;


// Returns a copy, so the lock is not held during the waits that use the values.
DataCenterTiming Timing(Client& c) {
  MutexLock lock(&c.configMu);
  return c.timing;
}

// Bytes left in the buffer belong to the old stream and would be misread as the start of the next
// one. Shrinking asks for the memory of a large reply back. Calling this without a socket is
// harmless.
void CloseLocked(Client& c) REQUIRES(c.requestMu) {
  if (c.fd >= 0) close(c.fd);
  c.fd = -1;
  c.connected = false;
  c.buffer.clear();
  c.buffer.shrink_to_fit();
}

// Takes ownership of fd and closes the socket it replaces. Because CloseLocked clears connected,
// callers set that flag after this call.
void InstallLocked(Client& c, int fd) REQUIRES(c.requestMu) {
  CloseLocked(c);
  c.fd = fd;
  ++c.generation;
}

struct Address {
  std::string host;
  uint16_t port = 0;
};

// Reads at most 255 characters and leaves *out alone on failure. An address without a colon after
// the prefix is refused, and so is a port that does not begin with a digit, since it stays 0.
bool ParseAddress(const char* text, Address* out) {
  if (!text) return false;
  std::string_view a(text, strnlen(text, 255));
  if (a.size() <= 5 || a.substr(0, 6) != "tcp://") return false;
  std::string_view rest = a.substr(6);
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view portText = rest.substr(colon + 1);
  uint32_t port = 0;
  size_t i = 0;
  // Stopping once port passes 65535 keeps the sum far below the uint32_t limit: the largest value
  // that can be reached is 655359.
  for (; i < portText.size() && portText[i] >= '0' && portText[i] <= '9' && port <= 65535; ++i)
    port = port * 10 + static_cast<uint32_t>(portText[i] - '0');
  if (port < 1 || port > 65535) return false;
  out->host.assign(rest.substr(0, colon));
  out->port = static_cast<uint16_t>(port);
  return true;
}

bool ParseIpv4(const std::string& host, uint32_t* address) {
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  *address = ntohl(a.s_addr);
  return true;
}

void KeepAliveLoop(DataCenterClient* dc);

// The flag is claimed under the lock, so of several callers one starts the thread. If the thread
// cannot be created, both flags fall back and the next successful connect tries again; the
// connection itself stays usable.
void StartKeepAliveOnce(DataCenterClient& dc) {
  Client& c = dc.state();
  bool start = false;
  {
    MutexLock lock(&c.keepAliveMu);
    if (!c.keepAliveStarted) {
      c.keepAliveStarted = true;
      c.keepAliveRun = true;
      start = true;
    }
  }
  if (!start) return;
  WriteLogf("TCP连接消息：启动TCP连接保活后台监控线程");
  MutexLock lock(&c.keepAliveMu);
  try {
    c.keepAlive = std::thread(KeepAliveLoop, &dc);
  } catch (...) {
    c.keepAliveStarted = false;
    c.keepAliveRun = false;
  }
}

// Waits for the keep-alive pause; false when the thread is to stop.
bool KeepAlivePause(Client& c, int ms) {
  MutexLock lock(&c.keepAliveMu);
  c.keepAliveCv.WaitFor(&c.keepAliveMu, std::chrono::milliseconds(ms),
                        [&]() REQUIRES(c.keepAliveMu) { return !c.keepAliveRun; });
  return c.keepAliveRun;
}

bool KeepAliveRunning(Client& c) {
  MutexLock lock(&c.keepAliveMu);
  return c.keepAliveRun;
}

// Each round reads the timing anew, so a change takes effect after the current pause. A probe
// counts as answered by any result of 0 or more, even an empty one.
void KeepAliveLoop(DataCenterClient* dc) {
  Client& c = dc->state();
  for (;;) {
    DataCenterTiming t = Timing(c);
    if (!KeepAlivePause(c, t.keepAliveSleepMs)) return;
    if (net::SteadyMs() - c.lastActivityMs < t.probeIdleMs) continue;
    // Restarting the idle time here spaces out the attempts: if a reconnect fails, the next probe
    // comes after another probeIdleMs.
    c.lastActivityMs = net::SteadyMs();
    uint64_t generation;
    {
      MutexLock lock(&c.requestMu);
      // Noted before the probe; a different number afterwards means another thread has installed a
      // new socket, which must not be closed for the old one's failure.
      generation = c.generation;
    }
    QueryRequest probe = NewDataCenterRequest(*dc, kQueryTickTradays);
    std::vector<char> data;
    int32_t count = 0;
    if (SendQueryRequest(*dc, probe, &data, &count, t.probeTimeoutSec) >= 0) continue;
    // A stop also makes the probe fail, and reconnecting then would undo it.
    if (!KeepAliveRunning(c)) return;
    {
      // A connection made meanwhile by a request of the host is kept.
      MutexLock lock(&c.requestMu);
      if (c.generation != generation) continue;
      CloseLocked(c);
    }
    WriteLogf("TCP消息：与数据中心的连接已断开，启动自动重连！");
    ReconnectDataCenter(*dc);
  }
}

// One reply packet at the front of the buffer, when it is whole.
enum class Scan { kNeedMore, kOther, kMatch, kInvalid };

// Sets *total only once a whole header with an acceptable length is there. A bad length is
// reported from the header alone, without waiting for its payload.
Scan ScanFront(const std::vector<char>& buffer, int32_t sequence, PacketHeader* header,
               int64_t* total) {
  if (buffer.size() < sizeof(PacketHeader)) return Scan::kNeedMore;
  std::memcpy(header, buffer.data(), sizeof *header);
  if (header->payloadLength < 0 || header->payloadLength > kMaxReplyBytes) return Scan::kInvalid;
  *total = static_cast<int64_t>(sizeof(PacketHeader)) + header->payloadLength;
  if (static_cast<int64_t>(buffer.size()) < *total) return Scan::kNeedMore;
  return header->sequence == sequence ? Scan::kMatch : Scan::kOther;
}

// Unpacks a matching reply's payload; false when it breaks the protocol.
bool Unpack(const PacketHeader& h, const char* payload, std::vector<char>* data) {
  // The bound comes before the resize below, so an announced size cannot ask for more than
  // kMaxReplyBytes.
  if (h.rawSize < 0 || h.rawSize > kMaxReplyBytes) return false;
  if (!h.compressed) {
    if (h.payloadLength != h.rawSize) return false;
    data->assign(payload, payload + h.payloadLength);
    return true;
  }
  if (h.rawSize <= 0 || h.payloadLength <= 0) return false;
  unsigned long long content = ZSTD_getFrameContentSize(payload, static_cast<size_t>(h.payloadLength));
  // Zstandard's results for an unknown size or a broken frame are huge values that equal no
  // accepted rawSize, so this one comparison refuses them too.
  if (content != static_cast<unsigned long long>(h.rawSize)) return false;
  data->resize(static_cast<size_t>(h.rawSize));
  size_t got = ZSTD_decompress(data->data(), data->size(), payload, static_cast<size_t>(h.payloadLength));
  if (ZSTD_isError(got) || got != static_cast<size_t>(h.rawSize)) {
    data->clear();
    return false;
  }
  return true;
}

}  // namespace

void SetDataCenterTiming(DataCenterClient& dc, const DataCenterTiming& timing) {
  Client& c = dc.state();
  MutexLock lock(&c.configMu);
  c.timing = timing;
}

bool DataCenterConnected(DataCenterClient& dc) { return dc.state().connected; }

int32_t NextDataCenterSequence(DataCenterClient& dc) { return ++dc.state().sequence; }

QueryRequest NewDataCenterRequest(DataCenterClient& dc, int32_t type) {
  QueryRequest r;
  // The struct is sent as raw bytes, so unused fields and padding must be zero as well.
  std::memset(&r, 0, sizeof r);
  r.Sequence = NextDataCenterSequence(dc);
  r.QueryType = type;
  return r;
}

int ConnectDataCenter(DataCenterClient& dc, const char* address) {
  Client& c = dc.state();
  // An existing connection wins, and the address is not even parsed.
  if (c.connected) return 1;
  Address a;
  if (!ParseAddress(address, &a)) return 0;
  {
    // Stored before the attempt, so a keep-alive thread already running reconnects to the newest
    // address even if this attempt fails.
    MutexLock lock(&c.requestMu);
    c.host = a.host;
    c.port = a.port;
  }
  uint32_t ip = 0;
  if (!ParseIpv4(a.host, &ip)) {
    WriteLogf("TCP连接消息：IP地址解析失败 ip=%s，TCP连接终止", a.host.c_str());
    return 0;
  }
  int error = 0;
  bool noSocket = false;
  // Connecting happens without requestMu, so the time-out does not hold up other users of the
  // lock.
  int fd = net::ConnectWithin(ip, a.port, Timing(c).connectMs, &error, &noSocket);
  if (fd < 0) {
    if (noSocket)
      WriteLogf("TCP连接消息：socket创建失败，错误码=%d，TCP连接终止", error);
    else
      WriteLogf("TCP连接消息：connect调用失败，目标=%s:%u WSA错误码=%d", a.host.c_str(),
                static_cast<unsigned>(a.port), error);
    return 0;
  }
  {
    MutexLock lock(&c.requestMu);
    InstallLocked(c, fd);
  }
  c.lastActivityMs = net::SteadyMs();
  CivilTime t = CstNow();
  WriteLogf("TCP连接消息：TCP连接建立成功，数据中心：%s:%u 时间：%04d?%02d?%02d %02d:%02d:%02d",
            a.host.c_str(), static_cast<unsigned>(a.port), t.year, t.month, t.day, t.hour, t.minute,
            t.second);
  StartKeepAliveOnce(dc);
  c.connected = true;
  return 1;
}

// Uses the address stored by ConnectDataCenter and makes one attempt; repeating it is left to the
// keep-alive loop. The logged time is taken before the attempt.
int ReconnectDataCenter(DataCenterClient& dc) {
  Client& c = dc.state();
  CivilTime t = CstNow();
  std::string host;
  uint16_t port;
  {
    MutexLock lock(&c.requestMu);
    host = c.host;
    port = c.port;
  }
  uint32_t ip = 0;
  if (!ParseIpv4(host, &ip)) {
    WriteLogf("TCP消息：IP地址解析失败，ip=%s，重连终止", host.c_str());
    return 0;
  }
  int error = 0;
  bool noSocket = false;
  int fd = net::ConnectWithin(ip, port, Timing(c).connectMs, &error, &noSocket);
  if (fd < 0) {
    if (noSocket)
      WriteLogf("TCP消息：重连socket创建失败，错误码=%d，重连终止", error);
    else
      WriteLogf("TCP消息：connect连接失败，目标=%s:%u WSA错误码=%d", host.c_str(),
                static_cast<unsigned>(port), error);
    return 0;
  }
  {
    MutexLock lock(&c.requestMu);
    InstallLocked(c, fd);
  }
  WriteLogf("TCP消息：[%04d?%02d?%02d %02d:%02d:%02d]重连数据中心成功，前置地址：tcp://%s:%u", t.year,
            t.month, t.day, t.hour, t.minute, t.second, host.c_str(), static_cast<unsigned>(port));
  c.connected = true;
  return 1;
}

int64_t SendQueryRequest(DataCenterClient& dc, const QueryRequest& request, std::vector<char>* data,
                         int32_t* count, int timeoutSec) {
  Client& c = dc.state();
  c.lastActivityMs = net::SteadyMs();
  data->clear();
  *count = 0;
  MutexLock lock(&c.requestMu);
  if (c.fd < 0) return -1;
  // Sending and waiting each get this limit, as the deadline is set after the send: with
  // timeoutSec 5 a call may take about 10 seconds, besides the wait for requestMu. A negative
  // value counts as 0.
  int64_t timeoutMs = static_cast<int64_t>(timeoutSec > 0 ? timeoutSec : 0) * 1000;
  {
    MutexLock send(&c.sendMu);
    if (!net::SendAll(c.fd, &request, sizeof request, -1, static_cast<int>(timeoutMs))) {
      CloseLocked(c);  // a request sent in part breaks the stream
      return -2;
    }
  }
  int64_t deadline = net::SteadyMs() + timeoutMs;
  char piece[65536];
  for (;;) {
    PacketHeader h;
    int64_t total = 0;
    Scan s = ScanFront(c.buffer, request.Sequence, &h, &total);
    if (s == Scan::kInvalid) {
      CloseLocked(c);
      return -3;
    }
    if (s == Scan::kOther) {
      // Skips broadcasts and late replies to earlier requests that had timed out.
      c.buffer.erase(c.buffer.begin(), c.buffer.begin() + total);
      continue;
    }
    if (s == Scan::kMatch) {
      bool ok = Unpack(h, c.buffer.data() + sizeof h, data);
      // The packet is removed whole even when Unpack refuses it, so the stream stays aligned and
      // the connection is kept.
      c.buffer.erase(c.buffer.begin(), c.buffer.begin() + total);
      if (!ok) {
        data->clear();
        return -3;
      }
      *count = h.recordCount;
      return static_cast<int64_t>(data->size());
    }
    // Once the header has given the packet's size, one reservation replaces repeated growth.
    // ScanFront has already bounded total.
    if (s == Scan::kNeedMore && total > 0 && c.buffer.capacity() < static_cast<size_t>(total))
      c.buffer.reserve(static_cast<size_t>(total));
    int64_t left = deadline - net::SteadyMs();
    // A time-out keeps the socket: the late reply will carry an old sequence number and be skipped
    // by the next request.
    if (left <= 0) return -3;
    net::WaitResult w = net::WaitFd(c.fd, POLLIN, c.wake->fd(), static_cast<int>(left));
    if (w == net::WaitResult::kTimeout || w == net::WaitResult::kWoken) return -3;
    // A wait that ends in neither readiness, time-out nor wake-up gives n = 0 and so takes the
    // closing path below.
    ssize_t n = w == net::WaitResult::kReady ? recv(c.fd, piece, sizeof piece, MSG_DONTWAIT) : 0;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) {
      // The peer closed or failed: what arrived of its stream is worthless.
      CloseLocked(c);
      return -3;
    }
    c.buffer.insert(c.buffer.end(), piece, piece + n);
  }
}

int32_t FetchApiMarketCache(DataCenterClient& dc, const char* instruments, std::vector<QuoteSnapshot>* out) {
  QueryRequest r = NewDataCenterRequest(dc, kQueryApiMarketCache);
  CopyField(r.InstrumentID, instruments);
  std::vector<char> data;
  int32_t count = 0;
  int64_t result = SendQueryRequest(dc, r, &data, &count, 10);
  return TakeDataCenterRecords(result, data, count, out);
}

bool FetchTextList(DataCenterClient& dc, int32_t type, std::string* out) {
  out->clear();
  QueryRequest r = NewDataCenterRequest(dc, type);
  std::vector<char> data;
  int32_t count = 0;
  if (SendQueryRequest(dc, r, &data, &count, 10) < 0) return false;
  // The text ends at its first zero byte, or at the end of the data if there is none.
  if (!data.empty()) out->assign(data.data(), strnlen(data.data(), data.size()));
  return true;
}

int32_t FetchTradingDays(DataCenterClient& dc, const char* instrument, bool ticks, std::vector<char>* out) {
  out->clear();
  if (!instrument || !*instrument) return 0;
  QueryRequest r = NewDataCenterRequest(dc, ticks ? kQueryTickTradays : kQuerySec5Tradays);
  CopyField(r.InstrumentID, instrument);
  int32_t count = 0;
  int64_t result = SendQueryRequest(dc, r, out, &count, 10);
  // Each day takes 9 bytes, eight digits and a comma, so 2 days must be exactly 18 bytes. Any
  // failure looks the same as no days: 0 and an empty *out.
  if (result <= 0 || count <= 0 || static_cast<int64_t>(out->size()) != static_cast<int64_t>(count) * 9) {
    out->clear();
    return 0;
  }
  return count;
}

int32_t FetchTicks(DataCenterClient& dc, const char* instrument, const char* day, std::vector<TickRecord>* out) {
  out->clear();
  if (!instrument || !*instrument) return -2;
  QueryRequest r = NewDataCenterRequest(dc, kQueryTicks);
  r.RequestTime = static_cast<int32_t>(NowEpochSeconds());
  CopyField(r.InstrumentID, instrument);
  CopyField(r.TradingDay, day);
  std::vector<char> data;
  int32_t count = 0;
  int64_t result = SendQueryRequest(dc, r, &data, &count, 20);
  return TakeDataCenterRecords(result, data, count, out);
}

int32_t FetchKlines(DataCenterClient& dc, const char* instrument, const char* day, int kind, std::vector<KlineBar>* out) {
  out->clear();
  if (!instrument || !*instrument || kind < 1 || kind > 4) return -1;
  // Relies on the four K-line query types being consecutive: kind 1 adds 0 and kind 4 adds 3.
  QueryRequest r = NewDataCenterRequest(dc, kQuerySec5Kline + (kind - 1));
  CopyField(r.InstrumentID, instrument);
  if (day && *day) CopyField(r.TradingDay, day);
  std::vector<char> data;
  int32_t count = 0;
  int64_t result = SendQueryRequest(dc, r, &data, &count, 10);
  return TakeDataCenterRecords(result, data, count, out);
}

// The run flag falls before the signals, so a woken thread sees that it must end. The thread is
// moved out under the lock and joined without it, because its loop needs keepAliveMu to finish.
void StopDataCenter(DataCenterClient& dc) {
  Client& c = dc.state();
  std::thread keepAlive;
  {
    MutexLock lock(&c.keepAliveMu);
    c.keepAliveRun = false;
    c.keepAliveStarted = false;
    keepAlive.swap(c.keepAlive);
  }
  c.keepAliveCv.SignalAll();
  c.wake->Signal();  // a probe waiting for its reply gives up
  if (keepAlive.joinable()) keepAlive.join();
  MutexLock lock(&c.requestMu);
  CloseLocked(c);
  // The old descriptor has been signalled; a new one lets requests after a later connect wait
  // normally.
  c.wake = std::make_unique<net::WakeFd>();
}

}  // namespace ostrevin
