/*
 * Tests the data-centre client over real loopback sockets. ScriptedServer plays the remote side:
 * its script reads requests and answers with packets built by Packet and Bars, including split,
 * stale and malformed ones. The fixture records log lines and stops the client after each test,
 * which matters because a successful connect leaves a keep-alive thread running. The keep-alive
 * tests shorten the timing and watch what the server receives. The last test replaces the script
 * with the real TcpService and a runner of fixed data, then checks the demo's log.
 */
#include "OstrevinService/service/share/dc_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zstd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/service/share/share_query.h"
#include "OstrevinService/service/share/share_test_client.h"
#include "OstrevinService/service/share/tcp_service.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/recording_host.h"
#include "common/codepage.h"
#include "common/text.h"
#include "ostrevin/packet_header.h"
#include "ostrevin/reference_records.h"

namespace ostrevin {
namespace {

std::string Address(uint16_t port) { return "tcp://127.0.0.1:" + std::to_string(port); }

// A server that runs a script on each connection it accepts.
class ScriptedServer {
 public:
  using Script = std::function<void(int fd)>;
  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    int error = 0;
    // Port 0 lets the system choose a free port, which is then read back for the test to connect
    // to.
    listenFd_ = net::OpenListener(testing::kLoopback, 0, 8, &error);
    port_ = net::LocalPort(listenFd_);
    thread_ = std::thread([this] {
      for (;;) {
        if (net::WaitFd(listenFd_, POLLIN, wake_.fd(), -1) != net::WaitResult::kReady) return;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) return;
        // Published so that the destructor can reach a connection whose script is blocked in a
        // read.
        current_ = fd;
        script_(fd);
        current_ = -1;
        close(fd);
      }
    });
  }
  // The wake-up ends the wait for connections and the shutdown ends a blocked script; both must
  // come before the join. The listener is closed last, when the thread no longer uses it.
  ~ScriptedServer() {
    wake_.Signal();
    int fd = current_.load();
    if (fd >= 0) shutdown(fd, SHUT_RDWR);  // ends a script waiting for a request
    thread_.join();
    close(listenFd_);
  }
  uint16_t port() const { return port_; }

 private:
  Script script_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  net::WakeFd wake_;
  std::atomic<int> current_{-1};
  std::thread thread_;
};

// Returns false on a short read, which ends the scripts' request loops.
bool ReadRequest(int fd, QueryRequest* r) {
  std::string b = testing::ReadExactly(fd, sizeof *r, 5000);
  if (b.size() != sizeof *r) return false;
  std::memcpy(r, b.data(), sizeof *r);
  return true;
}

// With rawSize left at -1 the packet is consistent. A value of 0 or more is written as given, so a
// test can announce a size that does not fit the payload.
std::string Packet(int32_t sequence, int32_t type, const std::string& payload, int32_t count,
                   int32_t rawSize = -1, bool compressed = false) {
  PacketHeader h;
  std::memset(&h, 0, sizeof h);
  h.sequence = sequence;
  h.type = type;
  h.replyMark = type > 4;
  h.compressed = compressed;
  h.payloadLength = static_cast<int32_t>(payload.size());
  h.compressedSize = compressed ? h.payloadLength : 0;
  h.rawSize = rawSize >= 0 ? rawSize : h.payloadLength;
  h.recordCount = count;
  return std::string(reinterpret_cast<char*>(&h), sizeof h) + payload;
}

// Values follow from the index, so a test can check one bar: bar 2 has timestamp 1700000000 + 120,
// close 102.125 and volume 20.
std::string Bars(int n) {
  std::string s(static_cast<size_t>(n) * sizeof(KlineBar), '\0');
  for (int i = 0; i < n; ++i) {
    KlineBar b{};
    b.timestamp = 1700000000 + 60 * i;
    b.close = 100.125 + i;
    b.volume = 10 * i;
    std::memcpy(&s[static_cast<size_t>(i) * sizeof b], &b, sizeof b);
  }
  return s;
}

class DataCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Install();
    // The keep-alive values keep their defaults, so no probe is sent within the first minute to
    // disturb a script that counts requests.
    DataCenterTiming t;
    t.connectMs = 1000;
    SetDataCenterTiming(dc_, t);
  }
  void TearDown() override {
    slot::StopDataCenterClient(dc_);
  }
  testing::RecordingHost host_;
  // Declared after host_ and so destroyed before it.
  DataCenterClient dc_;
};

// These addresses fail in ParseAddress, which logs nothing: 70000 is above the port range, abc
// leaves the port at 0, and the bare prefix has no colon.
TEST_F(DataCenterTest, BadAddressesFailWithoutALogLine) {
  const char* bad[] = {"127.0.0.1:7445",       "udp://127.0.0.1:7445", "xtcp://127.0.0.1:7445",
                       "tcp://127.0.0.1",      "tcp://127.0.0.1:0",    "tcp://127.0.0.1:70000",
                       "tcp://127.0.0.1:abc", "tcp://", nullptr};
  for (const char* a : bad) EXPECT_EQ(ConnectDataCenter(dc_, a), 0) << (a ? a : "null");
  EXPECT_TRUE(host_.Logs().empty());
  // A host name passes ParseAddress and fails only as an IPv4 address, which is the first step
  // that logs.
  EXPECT_EQ(ConnectDataCenter(dc_, "tcp://datacentre.example:7445"), 0);
  EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi("TCP连接消息：IP地址解析失败 ip=datacentre.example，TCP连接终止")));
  // Nothing listens on a port just released.
  int error = 0;
  int fd = net::OpenListener(testing::kLoopback, 0, 1, &error);
  uint16_t port = net::LocalPort(fd);
  close(fd);
  EXPECT_EQ(ConnectDataCenter(dc_, Address(port).c_str()), 0);
  EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi("TCP连接消息：connect调用失败，目标=127.0.0.1:")));
  EXPECT_EQ(slot::TestDataCenter(dc_, nullptr, "rb2510", ""), -1);
  EXPECT_EQ(slot::TestDataCenter(dc_, "tcp://127.0.0.1:1", nullptr, ""), -1);
}

TEST_F(DataCenterTest, WithoutConnectionRequestsFailAtOnce) {
  std::vector<KlineBar> bars;
  // Kind 5 and the empty instrument are refused before anything is sent. The valid request gets -1
  // from SendQueryRequest, which TakeDataCenterRecords turns into -2.
  EXPECT_EQ(FetchKlines(dc_, "rb2510", "", 5, &bars), -1);
  EXPECT_EQ(FetchKlines(dc_, "", "", 1, &bars), -1);
  EXPECT_EQ(FetchKlines(dc_, "rb2510", "", 1, &bars), -2);
  std::vector<TickRecord> ticks;
  EXPECT_EQ(FetchTicks(dc_, "", "", &ticks), -2);
  std::vector<char> days;
  EXPECT_EQ(FetchTradingDays(dc_, "", true, &days), 0);
  QueryRequest r{};
  std::vector<char> data;
  int32_t count = 0;
  EXPECT_EQ(SendQueryRequest(dc_, r, &data, &count, 1), -1);
}

TEST_F(DataCenterTest, SkipsOtherPacketsAndJoinsPiecesOfTheReply) {
  ScriptedServer server([](int fd) {
    // Sent before any request, so it waits in front of the first reply. The temporary packet lives
    // until the call returns.
    net::SendAll(fd, Packet(0, kPacketHandshake, "", 0).data(), sizeof(PacketHeader), -1, 1000);
    QueryRequest r;
    while (ReadRequest(fd, &r)) {
      std::string reply = Packet(r.Sequence, r.QueryType, Bars(3), 3);
      std::string notice = Packet(0, kPacketBroadcast, "", 0);
      // Its single bar would give a count of 1 if the client took the wrong packet.
      std::string stale = Packet(r.Sequence - 1, r.QueryType, Bars(1), 1);
      std::string all = notice + stale + reply;
      // Three pieces, the first ending inside a header.
      size_t a = 200, b = all.size() - 50;
      net::SendAll(fd, all.data(), a, -1, 1000);
      // The pauses make it likely that the client receives the pieces separately.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      net::SendAll(fd, all.data() + a, b - a, -1, 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      net::SendAll(fd, all.data() + b, all.size() - b, -1, 1000);
    }
  });
  ASSERT_EQ(ConnectDataCenter(dc_, Address(server.port()).c_str()), 1);
  EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi("TCP连接消息：启动TCP连接保活后台监控线程")));
  // Already connected: kept, whatever the address.
  EXPECT_EQ(ConnectDataCenter(dc_, "tcp://127.0.0.1:1"), 1);
  // The second round shows that the first left no bytes behind that would spoil the next reply.
  for (int round = 0; round < 2; ++round) {
    std::vector<KlineBar> bars;
    ASSERT_EQ(FetchKlines(dc_, "rb2510", "", 2, &bars), 3);
    EXPECT_EQ(bars[2].timestamp, 1700000120);
    EXPECT_EQ(bars[2].volume, 20);
  }
}

TEST_F(DataCenterTest, BrokenRepliesFailWithMinusThree) {
  // Each request gets the next broken reply; the last one is sound.
  std::atomic<int> step{0};
  std::string frame(1 << 16, '\0');
  std::string raw(200000, 'z');
  // 200000 equal bytes compress to far less than the 65536 reserved; the string is cut to the real
  // frame size.
  frame.resize(ZSTD_compress(frame.data(), frame.size(), raw.data(), raw.size(), 3));
  ScriptedServer server([&](int fd) {
    QueryRequest r;
    while (ReadRequest(fd, &r)) {
      std::string reply;
      // The counter goes on across connections, since the client has to reconnect between some of
      // the steps.
      switch (step++) {
        case 0: {  // a negative length
          reply = Packet(r.Sequence, r.QueryType, "", 0);
          int32_t minus = -1;
          // Packet derives the length from the payload, so the false one is written over it
          // afterwards.
          std::memcpy(&reply[offsetof(PacketHeader, payloadLength)], &minus, 4);
          break;
        }
        case 1: {  // a 2 GB length
          reply = Packet(r.Sequence, r.QueryType, "", 0);
          // Above kMaxReplyBytes, which is 268435456, so the client refuses it from the header
          // without waiting for data.
          int32_t huge = 2000000000;
          std::memcpy(&reply[offsetof(PacketHeader, payloadLength)], &huge, 4);
          break;
        }
        case 2:  // a compressed frame whose content size is not the raw size
          // The frame states 200000 bytes and the header 199999, so the reply is refused before it
          // is decompressed.
          reply = Packet(r.Sequence, r.QueryType, frame, 1, 199999, true);
          break;
        case 3:  // raw size differs from the payload length
          reply = Packet(r.Sequence, r.QueryType, Bars(1), 1, 60);
          break;
        case 4:  // closes in the middle of the reply
          // The header promises four bars but only 420 bytes follow in all; returning then closes
          // the connection, and the client must not wait out its time-out.
          reply = Packet(r.Sequence, r.QueryType, Bars(4), 4).substr(0, 420);
          net::SendAll(fd, reply.data(), reply.size(), -1, 1000);
          return;
        default:
          reply = Packet(r.Sequence, r.QueryType, frame, 1, 200000, true);
      }
      net::SendAll(fd, reply.data(), reply.size(), -1, 1000);
    }
  });
  std::vector<char> data;
  int32_t count = 0;
  for (int i = 0; i < 5; ++i) {
    // After steps 2 and 3 the connection is still up, because the bad packet was consumed whole,
    // so this call returns 1 without a new socket.
    ASSERT_EQ(ConnectDataCenter(dc_, Address(server.port()).c_str()), 1);
    QueryRequest r{};
    r.Sequence = NextDataCenterSequence(dc_);
    r.QueryType = kQueryMin1Kline;
    EXPECT_EQ(SendQueryRequest(dc_, r, &data, &count, 2), -3) << "step " << i;
    EXPECT_TRUE(data.empty());
    if (i < 2 || i == 4) {
      // The stream was broken or closed: the connection is gone, and with
      // it whatever bytes had arrived.
      EXPECT_EQ(SendQueryRequest(dc_, r, &data, &count, 1), -1);
      slot::StopDataCenterClient(dc_);
    }
  }
  ASSERT_EQ(ConnectDataCenter(dc_, Address(server.port()).c_str()), 1);
  QueryRequest r{};
  r.Sequence = NextDataCenterSequence(dc_);
  r.QueryType = kQueryMin1Kline;
  EXPECT_EQ(SendQueryRequest(dc_, r, &data, &count, 2), 200000);
  EXPECT_EQ(data[199999], 'z');
  EXPECT_EQ(count, 1);
}

// Keep-alive checks every 10 ms and probes after idleMs.
void QuickKeepAlive(DataCenterClient& dc, int idleMs, int probeTimeoutSec) {
  DataCenterTiming t;
  t.connectMs = 1000;
  t.keepAliveSleepMs = 10;
  t.probeIdleMs = idleMs;
  t.probeTimeoutSec = probeTimeoutSec;
  SetDataCenterTiming(dc, t);
}

TEST_F(DataCenterTest, ProbeOfAnIdleConnectionReconnectsWhenTheServerWentAway) {
  QuickKeepAlive(dc_, 50, 1);
  std::atomic<int> connections{0};
  std::atomic<int> probes{0};
  ScriptedServer server([&](int fd) {
    // The first connection is dropped at once; later ones answer probes.
    if (connections++ == 0) return;
    QueryRequest r;
    while (ReadRequest(fd, &r)) {
      // A probe is told from other requests by its type together with an empty instrument.
      if (r.QueryType == kQueryTickTradays && FieldView(r.InstrumentID).empty()) ++probes;
      std::string reply = Packet(r.Sequence, r.QueryType, "", 0);
      net::SendAll(fd, reply.data(), reply.size(), -1, 1000);
    }
  });
  ASSERT_EQ(ConnectDataCenter(dc_, Address(server.port()).c_str()), 1);
  // Waits up to about 3 seconds, and ends as soon as a probe arrives.
  for (int i = 0; i < 300 && probes < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(probes.load(), 1);
  // A probe can be counted only on a later connection. The same thread sends it after
  // ReconnectDataCenter has returned, so the log lines and the connected flag are already set.
  EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi("TCP消息：与数据中心的连接已断开，启动自动重连！")));
  EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi("重连数据中心成功，前置地址：tcp://127.0.0.1:")));
  EXPECT_TRUE(DataCenterConnected(dc_));
  int64_t start = net::SteadyMs();
  slot::StopDataCenterClient(dc_);  // joins the keep-alive thread
  EXPECT_LT(net::SteadyMs() - start, 1500);
  EXPECT_FALSE(DataCenterConnected(dc_));
}

TEST_F(DataCenterTest, StopCutsShortAProbeWaitingForItsAnswer) {
  // With a probe time-out of 30 seconds, a stop within one second can only come from the wake-up.
  QuickKeepAlive(dc_, 20, 30);
  std::atomic<int> probes{0};
  ScriptedServer server([&](int fd) {
    QueryRequest r;
    while (ReadRequest(fd, &r)) ++probes;  // never answers
  });
  ASSERT_EQ(ConnectDataCenter(dc_, Address(server.port()).c_str()), 1);
  for (int i = 0; i < 300 && probes < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Exactly one, because the keep-alive thread is still waiting for the first answer.
  ASSERT_EQ(probes.load(), 1);
  int64_t start = net::SteadyMs();
  slot::StopDataCenterClient(dc_);
  EXPECT_LT(net::SteadyMs() - start, 1000);
  // The failed probe must not be taken for a lost connection when the client is stopping.
  EXPECT_FALSE(host_.HasLogContaining(Utf8ToAnsi("TCP消息：与数据中心的连接已断开")));
  // The client works again after the stop.
  ASSERT_EQ(ConnectDataCenter(dc_, Address(server.port()).c_str()), 1);
}

// The whole demo against our own TCP service with a stand-in dispatcher.
int32_t DemoRunner(void*, const QueryRequest* r, std::vector<char>& bytes, int32_t* records) {
  bytes.clear();
  *records = 0;
  auto put = [&](const void* p, size_t n, int32_t count) {
    bytes.assign(static_cast<const char*>(p), static_cast<const char*>(p) + n);
    *records = count;
  };
  switch (r->QueryType) {
    case kQueryTicks: {
      // A day of ticks: large enough to travel compressed.
      std::vector<TickRecord> t(20000);
      for (size_t i = 0; i < t.size(); ++i) {
        t[i] = TickRecord{};
        t[i].timestamp = 1735776000 + static_cast<int64_t>(i);
        t[i].millisec = 500;
        // Tick 19999 has 19999 % 7 = 0 and so a last price of 3500, the value expected in the log.
        t[i].lastPrice = 3500 + (i % 7) * 0.5;
        t[i].openPrice = 3490;
        t[i].highestPrice = 3520.125;
        t[i].lowestPrice = 3480;
      }
      put(t.data(), t.size() * sizeof t[0], static_cast<int32_t>(t.size()));
      break;
    }
    case kQueryTickTradays:
      if (FieldView(r->InstrumentID).empty()) break;
      // 18 bytes are two days of 9 each; the literal's terminator is left out because
      // FetchTradingDays checks this size exactly.
      put("20250102,20250103,", 18, 2);
      break;
    case kQueryMin1Kline: {
      std::string b = Bars(7);
      put(b.data(), b.size(), 7);
      break;
    }
    case kQueryProducts: {
      ProductRecord p[2];
      std::memset(p, 0, sizeof p);
      std::strcpy(p[0].ProductID, "ag");
      std::strcpy(p[1].ProductID, "rb");
      put(p, sizeof p, 2);
      break;
    }
    case kQueryMainIns:
      // 14 bytes are the 13 characters and the terminator, at which FetchTextList cuts the text.
      put("rb2510,ag2512", 14, 2);
      break;
    case kQueryApiMarketCache: {
      QuoteSnapshot q{};
      std::strcpy(q.InstrumentID, "rb2510");
      q.LastPrice = 3501.005;
      q.Volume = 1234;
      put(&q, sizeof q, 1);
      break;
    }
    default:
      break;
  }
  return static_cast<int32_t>(bytes.size());
}

TEST_F(DataCenterTest, DemoAgainstOurOwnServiceLogsWhatItRead) {
  TcpService tcp;
  SetTcpQueryRunner(tcp, {&DemoRunner, nullptr});
  // Port 0 again: the service picks one, and TcpServicePort reports it once started.
  SetTcpEndpoint(tcp, testing::kLoopback, 0);
  ASSERT_TRUE(StartTcpService(tcp));
  std::string address = Address(TcpServicePort(tcp));
  EXPECT_EQ(slot::TestDataCenter(dc_, address.c_str(), "rb2510", "20250102"), 0);
  StopTcpService(tcp);
  // Prices are logged with two decimals. 3520.125 and 102.125 are exact in binary, and the ties go
  // to the even digit: 3520.12 and 102.12.
  const char* expected[] = {
      "QVAPI调试：DemoInner 开始执行",
      "TCP连接消息：TCP连接建立成功，数据中心：127.0.0.1:",
      "QVAPI调试：Tick查询成功，总条数=20000",
      "QVAPI调试：Tick[19999] ts=1735795999 ms=500 last=3500.00 open=3490.00 high=3520.12 low=3480.00",
      "QVAPI调试：rb2510 Tick交易日列表：20250102,20250103,",
      "QVAPI调试：Min1 1分钟K线查询成功，总根数=7",
      "QVAPI调试：Min1[2] 时间戳=1700000120 收盘价=102.12 成交量=20",
      "QVAPI调试：品种列表查询成功，品种总数=2",
      "QVAPI调试：Product[1] 品种代码=rb",
      "QVAPI调试：主力合约列表：rb2510,ag2512",
      "QVAPI调试：内存行情缓存查询成功，快照总数=1",
      "QVAPI调试：缓存快照[0] 合约=rb2510 最新价=3501.01 总成交量=1234",
      "QVAPI调试：DemoInner 全部接口测试执行完毕",
  };
  for (const char* line : expected) EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi(line))) << line;
  // Only the last five ticks are listed; nothing was found for 5-second bars.
  EXPECT_FALSE(host_.HasLogContaining(Utf8ToAnsi("QVAPI调试：Tick[19994]")));
  EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi("QVAPI调试：Tick[19995]")));
  // The runner has no data for these two queries, so their success lines must be missing.
  EXPECT_FALSE(host_.HasLogContaining(Utf8ToAnsi("Sec5 K线查询成功")));
  EXPECT_FALSE(host_.HasLogContaining(Utf8ToAnsi("合约列表查询成功")));
}

}  // namespace
}  // namespace ostrevin
