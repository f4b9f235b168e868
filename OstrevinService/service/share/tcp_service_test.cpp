/*
 * Runs a TcpService on a loopback port and checks, from real client sockets, the bytes it sends,
 * the lines it logs and when it drops connections. Queries end in FakeRunner, which picks its
 * result by QueryType, so a test chooses the size and kind of a reply through Request. The fixture
 * starts a fresh service for each test and keeps the client sockets open until the service has
 * stopped. Server threads work alongside the test thread, so tests wait for client counts or log
 * lines instead of assuming that a finished connect or send has been handled.
 */
#include "OstrevinService/service/share/tcp_service.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/service/share/share_query.h"
#include "OstrevinService/service/share/share_services.h"
#include "OstrevinService/service/share/share_test_client.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/recording_host.h"
#include "common/codepage.h"
#include "common/text.h"
#include "ostrevin/packet_header.h"

namespace ostrevin {
namespace {

using testing::Dial;
using testing::ReadExactly;

// Dispatcher stand-in, chosen by QueryType:
//   21 Ticks: Count records of 110 bytes; 31 Sec5Kline: Count raw bytes of
//   random data (incompressible); 32 Min1Kline: Count bytes of a repeated
//   pattern; 99 throws; everything else finds nothing.
std::mutex g_mu;
// Guarded by g_mu, because the service's client threads append while the test thread clears and
// reads.
std::vector<QueryRequest> g_seen;

// Returns the byte count and sets records separately. The three outcomes the service tells apart
// all start here: bytes give status 0, none give -1, and a throw gives -2.
int32_t FakeRunner(void*, const QueryRequest* r, std::vector<char>& bytes, int32_t* records) {
  bytes.clear();
  *records = 0;
  {
    // The lock covers just the append, so large payloads for different clients can be built at the
    // same time.
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen.push_back(*r);
  }
  // A negative Count becomes 0 here; cast directly to size_t it would turn into a huge length.
  size_t n = r->Count > 0 ? static_cast<size_t>(r->Count) : 0;
  switch (r->QueryType) {
    case 21:
      bytes.assign(n * sizeof(TickRecord), 'T');
      *records = static_cast<int32_t>(n);
      break;
    case 31: {
      // The fixed seed makes the random bytes the same in every run, so whether they compress does
      // not vary.
      std::mt19937 rng(7);
      bytes.resize(n);
      for (char& b : bytes) b = static_cast<char>(rng());
      *records = static_cast<int32_t>(n / 64);
      break;
    }
    case 32:
      bytes.resize(n);
      // Repeats 0 to 63, so byte 65 is 65 % 64 = 1, the value the compression test looks for after
      // unpacking.
      for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 64);
      *records = static_cast<int32_t>(n / 64);
      break;
    case 99:
      throw std::runtime_error("source failed");
    default:
      break;
  }
  return static_cast<int32_t>(bytes.size());
}

QueryRequest Request(int32_t type, int32_t sequence, int32_t count = 0) {
  QueryRequest r;
  // Zeroes padding and unset fields too, since the struct goes out as raw bytes and is later
  // compared with memcmp.
  std::memset(&r, 0, sizeof r);
  r.RequestTime = 1700000000;
  r.Sequence = sequence;
  r.QueryType = type;
  r.Count = count;
  CopyField(r.InstrumentID, "rb2510");
  return r;
}

bool SendRequest(int fd, const QueryRequest& r) {
  return net::SendAll(fd, &r, sizeof r, -1, 2000);
}

// False on a timeout or an early close, with *h left untouched. After true, the stream stands at
// the payload, which the caller must read before the next header.
bool ReadHeader(int fd, PacketHeader* h, int timeoutMs = 5000) {
  std::string bytes = ReadExactly(fd, sizeof *h, timeoutMs);
  if (bytes.size() != sizeof *h) return false;
  std::memcpy(h, bytes.data(), sizeof *h);
  return true;
}

// Header text travels in GBK; converting it lets tests compare with the UTF-8 literals of this
// source.
std::string Text(const PacketHeader& h) { return AnsiToUtf8(std::string(FieldView(h.text))); }

class TcpServiceTest : public ::testing::Test {
 protected:
  // The host is installed first so that start-up lines are recorded, and the runner is set before
  // the start as the service requires. Port 0 lets the system pick a free port, so the real number
  // is known only after the start.
  void SetUp() override {
    host_.Install();
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_seen.clear();
    }
    SetTcpQueryRunner(tcp_, {&FakeRunner, nullptr});
    SetTcpEndpoint(tcp_, testing::kLoopback, 0);
    SetTcpTiming(tcp_, TcpTiming());
    ASSERT_TRUE(StartTcpService(tcp_));
    port_ = TcpServicePort(tcp_);
  }
  // Also runs after tests that stopped the service themselves; a second stop does nothing. The
  // client ends close last, so the service's goodbye packets still have an open peer.
  void TearDown() override {
    StopTcpService(tcp_);
    for (int fd : fds_) close(fd);
  }
  // A connected client whose handshake was read (into *hello) and checked.
  int Client(PacketHeader* hello = nullptr) {
    int fd = Dial(port_);
    // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    PacketHeader own;
    PacketHeader& h = hello ? *hello : own;
    EXPECT_TRUE(ReadHeader(fd, &h));
    EXPECT_EQ(h.type, kPacketHandshake);
    EXPECT_EQ(Text(h), "连接成功，当前为全网络访问模式，支持局域网/公网客户端");
    return fd;
  }
  // The service again with other time limits (they are read at start).
  void Restart(const TcpTiming& timing) {
    // The new limits wait for the next start, so setting them before the stop is fine. The
    // endpoint still asks for port 0, so the restart may land on another port and port_ must be
    // read again. Clients connected earlier are lost.
    SetTcpTiming(tcp_, timing);
    StopTcpService(tcp_);
    ASSERT_TRUE(StartTcpService(tcp_));
    port_ = TcpServicePort(tcp_);
  }
  bool WaitForLog(const char* utf8) {
    // Log lines are recorded in GBK, so the needle is converted before the search.
    std::string needle = Utf8ToAnsi(utf8);
    return host_.WaitFor([&](const std::vector<testing::RecordedEvent>& events) {
      for (const auto& e : events)
        if (e.text.find(needle) != std::string::npos) return true;
      return false;
    });
  }
  // Polls for up to 1000 * 5 ms, about 5 seconds. A connect can succeed in the kernel's queue
  // before the service has accepted it, so the count may lag behind the dials. A failed ASSERT
  // leaves this helper but not the calling test.
  void WaitForClients(size_t n) {
    for (int i = 0; i < 1000 && TcpClientCount(tcp_) != n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(TcpClientCount(tcp_), n);
  }

  // Declared before tcp_, so it is destroyed after it and still exists while the service shuts
  // down.
  testing::RecordingHost host_;
  TcpService tcp_;
  uint16_t port_ = 0;
  std::vector<int> fds_;
};

TEST_F(TcpServiceTest, HandshakeComesFirstWithEveryOtherFieldZero) {
  PacketHeader h;
  Client(&h);
  PacketHeader expected;
  std::memset(&expected, 0, sizeof expected);
  expected.type = kPacketHandshake;
  // Copies the whole text field, which Client has already checked, so the memcmp tests that the
  // remaining bytes are zero.
  std::memcpy(expected.text, h.text, sizeof h.text);
  EXPECT_EQ(std::memcmp(&h, &expected, sizeof h), 0);
  EXPECT_TRUE(WaitForLog("建立连接，当前在线客户端总数：1"));
}

TEST_F(TcpServiceTest, RepliesEchoTheRequestAndReportStatus) {
  int fd = Client();
  // A heartbeat gets nothing; the next request is answered.
  ASSERT_TRUE(SendRequest(fd, Request(kPacketHeartbeat, 1)));
  // Were the heartbeat answered, the next header would carry sequence 1 instead of 2.
  ASSERT_TRUE(SendRequest(fd, Request(21, 2, 3)));
  PacketHeader h;
  ASSERT_TRUE(ReadHeader(fd, &h));
  EXPECT_EQ(h.time, 1700000000);
  EXPECT_EQ(h.sequence, 2);
  EXPECT_EQ(h.type, 21);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(Text(h), "success");
  EXPECT_EQ(h.replyMark, 1);
  EXPECT_EQ(h.compressed, 0);
  // Three records of 110 bytes make 330, far below the compression threshold.
  EXPECT_EQ(h.payloadLength, 330);
  EXPECT_EQ(h.rawSize, 330);
  EXPECT_EQ(h.recordCount, 3);
  // Also drains the payload; left unread, its 'T' bytes would be taken for the next header.
  EXPECT_EQ(ReadExactly(fd, 330), std::string(330, 'T'));

  // Type 13 falls into FakeRunner's default case and finds nothing.
  ASSERT_TRUE(SendRequest(fd, Request(13, 3)));
  ASSERT_TRUE(ReadHeader(fd, &h));
  EXPECT_EQ(h.sequence, 3);
  EXPECT_EQ(h.status, -1);
  EXPECT_EQ(Text(h), "查询成功，无匹配数据");
  EXPECT_EQ(h.payloadLength, 0);
  EXPECT_EQ(h.recordCount, 0);

  ASSERT_TRUE(SendRequest(fd, Request(99, 4)));
  ASSERT_TRUE(ReadHeader(fd, &h));
  EXPECT_EQ(h.status, -2);
  EXPECT_EQ(Text(h), "查询异常：捕获未处理错误");
  EXPECT_EQ(h.payloadLength, 0);
  // The connection survives a failed query.
  ASSERT_TRUE(SendRequest(fd, Request(21, 5, 1)));
  ASSERT_TRUE(ReadHeader(fd, &h));
  EXPECT_EQ(h.sequence, 5);
  EXPECT_TRUE(testing::Quiet(fd, 50) == false);  // its 110 payload bytes follow
}

TEST_F(TcpServiceTest, RequestInPiecesIsAnsweredOnceFromTheJoinedBytes) {
  int fd = Client();
  QueryRequest r = Request(21, 7, 1);
  // Fills the field to its last byte without a terminator, so any trimming or clearing on the way
  // to the runner would show in the memcmp.
  std::memset(r.InstrumentID, 'x', sizeof r.InstrumentID);  // 768 non-zero bytes
  const char* p = reinterpret_cast<const char*>(&r);
  ASSERT_TRUE(net::SendAll(fd, p, 600, -1, 1000));
  // The pause lets the first 600 bytes arrive alone; the other 579 complete the 1179-byte request.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(net::SendAll(fd, p + 600, 579, -1, 1000));
  PacketHeader h;
  ASSERT_TRUE(ReadHeader(fd, &h));
  EXPECT_EQ(h.sequence, 7);
  ReadExactly(fd, 110);
  // A second reply would mean that the pieces had been taken for two requests.
  EXPECT_TRUE(testing::Quiet(fd, 100));
  std::lock_guard<std::mutex> lock(g_mu);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(std::memcmp(&g_seen[0], &r, sizeof r), 0);  // handed on unchanged
}

TEST_F(TcpServiceTest, CompressionAboveOneMebibyteOnlyWhenSmaller) {
  int fd = Client();
  PacketHeader h;
  // Exactly 1 MiB: raw.
  ASSERT_TRUE(SendRequest(fd, Request(32, 1, 1048576)));
  ASSERT_TRUE(ReadHeader(fd, &h));
  EXPECT_EQ(h.compressed, 0);
  EXPECT_EQ(h.payloadLength, 1048576);
  EXPECT_EQ(ReadExactly(fd, 1048576).size(), 1048576u);

  // 2 MiB of a pattern: one zstd frame, compressed size = payload length.
  ASSERT_TRUE(SendRequest(fd, Request(32, 2, 2 * 1048576)));
  ASSERT_TRUE(ReadHeader(fd, &h));
  EXPECT_EQ(h.compressed, 1);
  EXPECT_EQ(h.rawSize, 2 * 1048576);
  EXPECT_EQ(h.compressedSize, h.payloadLength);
  EXPECT_LT(h.payloadLength, h.rawSize);
  EXPECT_EQ(h.recordCount, 2 * 1048576 / 64);
  std::string frame = ReadExactly(fd, static_cast<size_t>(h.payloadLength));
  std::vector<char> raw(static_cast<size_t>(h.rawSize));
  // ZSTD_decompress returns the unpacked size or an error code, so equality with rawSize covers
  // both failure and a wrong length.
  ASSERT_EQ(ZSTD_decompress(raw.data(), raw.size(), frame.data(), frame.size()), raw.size());
  EXPECT_EQ(raw[65], 1);

  // 2 MiB of random bytes: compression does not pay, raw bytes go out.
  ASSERT_TRUE(SendRequest(fd, Request(31, 3, 2 * 1048576)));
  ASSERT_TRUE(ReadHeader(fd, &h));
  EXPECT_EQ(h.compressed, 0);
  EXPECT_EQ(h.compressedSize, 0);
  EXPECT_EQ(h.payloadLength, 2 * 1048576);
  EXPECT_EQ(ReadExactly(fd, 2 * 1048576).size(), 2u * 1048576);
  EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi("QVAPI调试：压缩后体积更大，降级返回原始数据")));
}

TEST_F(TcpServiceTest, BroadcastIsCutAndCarriesTheClientAddress) {
  int a = Client();
  int b = Client();
  // A broadcast goes to the clients listed at that moment, so both must be in the list first.
  WaitForClients(2);
  std::string text(300, 'm');
  BroadcastTcpMessage(tcp_, text.c_str());
  for (int fd : {a, b}) {
    PacketHeader h;
    ASSERT_TRUE(ReadHeader(fd, &h));
    EXPECT_EQ(h.type, kPacketBroadcast);
    EXPECT_GT(h.time, 1600000000);
    EXPECT_EQ(std::string(FieldView(h.clientIp)), "127.0.0.1");
    // 255 of the 300 characters arrive, while the log line checked below keeps the full text.
    EXPECT_EQ(std::string(FieldView(h.text)), std::string(255, 'm'));
    PacketHeader zero;
    std::memset(&zero, 0, sizeof zero);
    zero.time = h.time;
    zero.type = h.type;
    std::memcpy(zero.clientIp, h.clientIp, sizeof h.clientIp);
    std::memcpy(zero.text, h.text, sizeof h.text);
    // Just time, type, address and text may be non-zero in a notice.
    EXPECT_EQ(std::memcmp(&h, &zero, sizeof h), 0);
  }
  EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi("TCP服务：向全部客户端广播服务端消息：") + text));
}

TEST_F(TcpServiceTest, ClientThatNeverReadsHoldsUpNobody) {
  TcpTiming t;
  // Far longer than the test, so the blocked send cannot end by its own time limit and free the
  // lock early.
  t.sendStallMs = 60000;
  Restart(t);
  int stuck = Client();
  int good = Client();
  WaitForClients(2);
  // 8 MiB of replies the stuck client never reads: its server thread blocks
  // in the send with the client's send lock held.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(SendRequest(stuck, Request(31, i + 1, 2 * 1048576)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int64_t start = net::SteadyMs();
  for (int i = 0; i < 20; ++i) BroadcastTcpMessage(tcp_, "notice");
  // Waiting for the stuck client's send lock even once would take far longer than 500 ms.
  EXPECT_LT(net::SteadyMs() - start, 500);
  PacketHeader h;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(ReadHeader(good, &h));
    EXPECT_EQ(h.type, kPacketBroadcast);
  }
  // The others still query and connect.
  ASSERT_TRUE(SendRequest(good, Request(21, 9, 1)));
  ASSERT_TRUE(ReadHeader(good, &h));
  EXPECT_EQ(h.sequence, 9);
  ReadExactly(good, 110);
  Client();
  start = net::SteadyMs();
  StopTcpService(tcp_);  // wakes the blocked send too
  // Well below the 60-second stall limit, so the stop must have interrupted the send rather than
  // waited for it to expire.
  EXPECT_LT(net::SteadyMs() - start, 3000);
}

TEST_F(TcpServiceTest, StopDisconnectsEveryClientAndLogsOnce) {
  int fds[3] = {Client(), Client(), Client()};
  WaitForClients(3);
  StopTcpService(tcp_);
  for (int fd : fds) {
    PacketHeader h;
    ASSERT_TRUE(ReadHeader(fd, &h));
    EXPECT_EQ(h.type, kPacketDisconnect);
    EXPECT_EQ(Text(h), "服务端确认客户端断开连接");
    // An empty result shows that nothing follows the disconnect packet.
    EXPECT_EQ(testing::ReadToEnd(fd, 1000), "");  // then closed
  }
  StopTcpService(tcp_);
  std::string stopped = Utf8ToAnsi("QVAPI消息：TCP共享数据服务已停止！");
  size_t stops = 0;
  // The comparison adds 1 for a match and 0 otherwise; the second stop must not add another line.
  for (const std::string& line : host_.Logs()) stops += line == stopped;
  EXPECT_EQ(stops, 1u);
  EXPECT_EQ(TcpClientCount(tcp_), 0u);
  // Off: a broadcast sends and logs nothing.
  host_.Clear();
  BroadcastTcpMessage(tcp_, "after");
  EXPECT_TRUE(host_.Logs().empty());
}

TEST_F(TcpServiceTest, StalledPartialAndIdleConnectionsAreDropped) {
  TcpTiming t;
  t.partialMs = 150;
  t.idleMs = 400;
  Restart(t);
  int partial = Client();
  // Taken before the dial, so the time measured here is never shorter than the server's own and
  // the 400 ms lower bound holds. The sent time below works the same way.
  int64_t idleDialed = net::SteadyMs();  // the server's idle time starts later
  int idle = Client();
  QueryRequest r = Request(21, 1, 1);
  int64_t sent = net::SteadyMs();
  // 100 bytes are less than one request, so the 150 ms partial limit applies, well before the
  // other client's 400 ms idle limit.
  ASSERT_TRUE(net::SendAll(partial, &r, 100, -1, 1000));
  PacketHeader h;
  ASSERT_TRUE(ReadHeader(partial, &h, 3000));
  EXPECT_EQ(h.type, kPacketDisconnect);
  EXPECT_GE(net::SteadyMs() - sent, 150);
  ASSERT_TRUE(ReadHeader(idle, &h, 3000));
  EXPECT_EQ(h.type, kPacketDisconnect);
  EXPECT_GE(net::SteadyMs() - idleDialed, 400);
  WaitForClients(0);
  // The partial connection goes first, while both clients are still counted, hence the total of 2.
  EXPECT_TRUE(WaitForLog("断开连接，断开前在线客户端总数：2"));
}

TEST_F(TcpServiceTest, ClientBeyondTheLimitGetsTheDisconnectPacket) {
  // A full table, 16 connections from each of 16 addresses.
  for (size_t i = 0; i < kTcpMaxClients; ++i) {
    int fd = testing::DialFrom(0x7F00000A + static_cast<uint32_t>(i / kTcpMaxClientsPerPeer), port_);
    ASSERT_GE(fd, 0);
    fds_.push_back(fd);
  }
  WaitForClients(kTcpMaxClients);
  int extra = Dial(port_);
  ASSERT_GE(extra, 0);
  fds_.push_back(extra);
  PacketHeader h;
  ASSERT_TRUE(ReadHeader(extra, &h));
  EXPECT_EQ(h.type, kPacketDisconnect);
  EXPECT_EQ(TcpClientCount(tcp_), kTcpMaxClients);
}

// 1,000 connections held from 127.0.0.2 (never read, never written): that
// address gets its share and the disconnect packet beyond it, and a client
// from 127.0.0.1 is served as if they were not there.
TEST_F(TcpServiceTest, OneAddressHoldingConnectionsLeavesRoomForOthers) {
  // Client and server ends live in one process, so 1000 connections can need about twice as many
  // descriptors.
  if (!testing::EnsureOpenFiles(2400)) GTEST_SKIP() << "the open-file limit is below 2,400";
  std::vector<int> held;
  for (int i = 0; i < 1000; ++i) {
    int fd = testing::DialFromNoWait(testing::kOtherLoopback, port_);
    ASSERT_GE(fd, 0);
    held.push_back(fd);
    fds_.push_back(fd);
  }
  WaitForClients(kTcpMaxClientsPerPeer);
  PacketHeader hello;
  int fd = Client(&hello);
  EXPECT_EQ(hello.type, kPacketHandshake);
  ASSERT_TRUE(SendRequest(fd, Request(21, 5, 3)));
  PacketHeader h;
  ASSERT_TRUE(ReadHeader(fd, &h));
  EXPECT_EQ(h.sequence, 5);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.recordCount, 3);
  EXPECT_EQ(ReadExactly(fd, 3 * sizeof(TickRecord)).size(), 3 * sizeof(TickRecord));
  // The 16 held connections plus the one just served.
  EXPECT_EQ(TcpClientCount(tcp_), kTcpMaxClientsPerPeer + 1);
  // Those the service took got the handshake, no more than the address's
  // share; the others that reached it were refused with the disconnect
  // packet (some may still wait in the kernel's queue: a short look only).
  int greeted = 0, refused = 0;
  const int64_t deadline = net::SteadyMs() + 3000;
  for (int i = 0; i < 1000; ++i) {
    // One 3-second deadline covers the whole loop; once it has passed, the remaining sockets are
    // read with a wait of 0 instead of a negative one.
    const int left = static_cast<int>(std::max<int64_t>(deadline - net::SteadyMs(), 0));
    std::string first = ReadExactly(held[static_cast<size_t>(i)], sizeof(PacketHeader), left);
    // Too few bytes means the connection was neither greeted nor refused in time, so it counts as
    // neither.
    if (first.size() != sizeof(PacketHeader)) continue;
    PacketHeader p;
    std::memcpy(&p, first.data(), sizeof p);
    greeted += p.type == kPacketHandshake;
    refused += p.type == kPacketDisconnect;
  }
  EXPECT_EQ(greeted, static_cast<int>(kTcpMaxClientsPerPeer));
  EXPECT_GT(refused, 0);
}

TEST_F(TcpServiceTest, ConnectionThatNeverSendsIsClosedWhileAHeartbeatingOneStays) {
  TcpTiming t;
  t.silentMs = 300;
  Restart(t);
  int64_t dialed = net::SteadyMs();
  int silent = Client();
  int beating = Client();
  int once = Client();
  // A single whole request is enough to lift the silence limit from this connection.
  ASSERT_TRUE(SendRequest(once, Request(kPacketHeartbeat, 0)));
  // Heartbeats for three times the silence limit.
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(SendRequest(beating, Request(kPacketHeartbeat, 0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  PacketHeader h;
  ASSERT_TRUE(ReadHeader(silent, &h, 5000));
  EXPECT_EQ(h.type, kPacketDisconnect);
  EXPECT_GE(net::SteadyMs() - dialed, 300);
  EXPECT_TRUE(testing::Quiet(beating, 0));
  EXPECT_TRUE(testing::Quiet(once, 0));  // it spoke once: the idle limit (300 s) applies
  // The beating and once connections remain; the silent one has left the list.
  WaitForClients(2);
  ASSERT_TRUE(SendRequest(beating, Request(21, 7, 1)));
  ASSERT_TRUE(ReadHeader(beating, &h));
  EXPECT_EQ(h.sequence, 7);
}

// Goes through the slot functions with a service owned by ShareServices, so it sets up its own
// host and endpoint instead of using the fixture.
TEST(TcpServiceSwitch, SetShareServicesStartsAndStopsTheTcpHalf) {
  ShareServices share;
  testing::RecordingHost host;
  host.Install();
  SetTcpEndpoint(share.tcp(), testing::kLoopback, 0);
  slot::SetShareServices(share, false, true);
  EXPECT_TRUE(TcpServiceRunning(share.tcp()));
  EXPECT_TRUE(host.HasLogContaining(Utf8ToAnsi("QVAPI消息：TCP连接共享数据服务已启动，支持局域网/公网无限制连接")));
  slot::SetShareServices(share, false, true);
  // Starting a running service still returns true, and the log line tells it apart from a real
  // start.
  EXPECT_TRUE(StartTcpService(share.tcp()));
  EXPECT_TRUE(host.HasLogContaining(Utf8ToAnsi("QVAPI消息：Socket服务已在运行，无需重复启动")));
  // Null text counts as an empty notice: the broadcast is still carried out and logged.
  slot::BroadcastMessage(share, nullptr);
  EXPECT_TRUE(host.HasLogContaining(Utf8ToAnsi("TCP服务：向全部客户端广播服务端消息：")));
  slot::StopShareServices(share);
  EXPECT_FALSE(TcpServiceRunning(share.tcp()));
}

}  // namespace
}  // namespace ostrevin
