#include "OstrevinService/service/share/http_service.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/service/query/query.h"
#include "OstrevinService/service/share/share_query.h"
#include "OstrevinService/service/share/share_services.h"
#include "OstrevinService/service/share/share_test_client.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/recording_host.h"
#include "common/codepage.h"
#include "common/text.h"
#include "ostrevin/reference_records.h"

namespace ostrevin {
namespace {

using testing::Dial;
using testing::ReadToEnd;
using testing::SendText;

constexpr std::string_view kHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=utf-8\r\nConnection: close\r\n\r\n";

// A dispatcher stand-in: two exchanges (one with a GBK name), ticks as many
// as g_ticks says, nothing for every other type. Keeps the last request.
std::mutex g_mu;
QueryRequest g_last;
std::atomic<int> g_calls{0};
std::atomic<int32_t> g_ticks{0};
std::atomic<int> g_priceShift{0};  // added to every tick's price

int32_t FakeRunner(void*, const QueryRequest* r, std::vector<char>& bytes, int32_t* records) {
  bytes.clear();
  *records = 0;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_last = *r;
  }
  ++g_calls;
  if (r->QueryType == kQueryExchanges) {
    ExchangeRecord e[2];
    std::memset(e, 0, sizeof e);
    std::strcpy(e[0].ExchangeID, "SHFE");
    std::strcpy(e[0].ExchangeName, Utf8ToAnsi("上海期货交易所").c_str());
    e[0].ExchangeProperty = '0';
    std::strcpy(e[1].ExchangeID, "DCE");
    std::strcpy(e[1].ExchangeName, "D\"C\\E");
    bytes.assign(reinterpret_cast<char*>(e), reinterpret_cast<char*>(e) + sizeof e);
    *records = 2;
  } else if (r->QueryType == kQueryTicks || r->QueryType == kQueryApiMarketCache) {
    int32_t n = r->QueryType == kQueryTicks ? g_ticks.load() : 1;
    size_t size = r->QueryType == kQueryTicks ? sizeof(TickRecord) : sizeof(QuoteSnapshot);
    bytes.assign(size * static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < n && r->QueryType == kQueryTicks; ++i) {
      TickRecord t{};
      t.timestamp = 1735776000 + i;
      t.lastPrice = 3500.5 + i + g_priceShift;
      t.volume = i;
      std::memcpy(bytes.data() + sizeof t * static_cast<size_t>(i), &t, sizeof t);
    }
    *records = n;
  }
  return static_cast<int32_t>(bytes.size());
}

QueryRequest LastRequest() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_last;
}

class HttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Install();
    SetHttpQueryRunner(http_, {&FakeRunner, nullptr});
    SetHttpEndpoint(http_, testing::kLoopback, 0);
    HttpTiming t;
    t.requestMs = 300;
    t.drainMs = 200;
    SetHttpTiming(http_, t);
    SetHttpAccessKey(http_, "k3y");
    g_ticks = 0;
    g_priceShift = 0;
    ASSERT_TRUE(StartHttpService(http_));
    port_ = HttpServicePort(http_);
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    StopHttpService(http_);
    SetHttpLimits(http_, HttpLimits());
  }
  // Timing and limits take effect at a start.
  void Restart(const HttpTiming& t, const HttpLimits& limits = HttpLimits()) {
    StopHttpService(http_);
    SetHttpTiming(http_, t);
    SetHttpLimits(http_, limits);
    ASSERT_TRUE(StartHttpService(http_));
    port_ = HttpServicePort(http_);
  }
  // Waits (generously) until the service holds n connections.
  bool WaitForOpen(size_t n) {
    for (int i = 0; i < 1000 && HttpOpenConnections(http_) != n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return HttpOpenConnections(http_) == n;
  }

  // One request on a new connection; the whole reply up to the close.
  std::string Get(const std::string& query, bool* reset = nullptr) {
    int fd = Dial(port_);
    EXPECT_GE(fd, 0);
    if (fd < 0) return std::string();
    SendText(fd, "GET /?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string reply = ReadToEnd(fd, 5000, reset);
    close(fd);
    return reply;
  }
  // The body after the head; fails when the head is not the fixed one.
  std::string Body(const std::string& query) {
    std::string reply = Get(query);
    EXPECT_EQ(reply.substr(0, kHead.size()), kHead);
    return reply.size() >= kHead.size() ? reply.substr(kHead.size()) : std::string();
  }

  testing::RecordingHost host_;
  HttpService http_;
  uint16_t port_ = 0;
};

TEST_F(HttpServiceTest, ExchangesAnswerJsonInUtf8AfterTheFixedHead) {
  std::string body = Body("type=Exchanges&Key=k3y&Exchange=SHFE");
  EXPECT_EQ(body, BuildQueryJson(kQueryExchanges, [] {
              std::vector<char> b;
              int32_t n;
              FakeRunner(nullptr, &g_last, b, &n);
              return b;
            }(), 2, true));
  EXPECT_NE(body.find("上海期货交易所"), std::string::npos);
  EXPECT_NE(body.find("\"prp\":48"), std::string::npos);
  EXPECT_EQ(std::string(FieldView(LastRequest().Exchange)), "SHFE");
}

// One loop answers every request, so each meets the body made for the one
// before it: records that repeat give that body again, records that differ
// (in count, in type, or only in their bytes) their own.
TEST_F(HttpServiceTest, EveryBodyIsMadeFromItsOwnRecordsWhenTheyRepeatOrChange) {
  HttpTiming t;
  t.requestMs = 300;
  t.drainMs = 200;
  HttpLimits one;
  one.loops = 1;
  Restart(t, one);
  struct Step {
    const char* type;
    int32_t ticks;
    int priceShift;
  } steps[] = {
      {"Ticks", 3, 0}, {"Ticks", 3, 0},  {"Ticks", 3, 1},          {"Ticks", 3, 1},
      {"Ticks", 4, 1}, {"Ticks", 3, 1},  {"ApiMarketCache", 0, 0}, {"Ticks", 3, 1},
      {"Ticks", 0, 0}, {"Exchanges", 0, 0}, {"Exchanges", 0, 0},   {"Ticks", 3, 1},
  };
  for (const Step& s : steps) {
    g_ticks = s.ticks;
    g_priceShift = s.priceShift;
    const std::string query = std::string("type=") + s.type + "&Key=k3y&InstrumentID=rb2510&TradingDay=20250102";
    const std::string body = Body(query);
    QueryRequest r = LastRequest();
    std::vector<char> raw;
    int32_t n = 0;
    FakeRunner(nullptr, &r, raw, &n);
    const std::string expected = n > 0 ? BuildQueryJson(r.QueryType, raw, n, true)
                                       : "{\"error\":\"未查询到匹配数据\",\"queryType\":\"" + std::string(s.type) + "\"}";
    EXPECT_EQ(body, expected) << query << " with " << s.ticks << " ticks shifted by " << s.priceShift;
  }
}

TEST_F(HttpServiceTest, ErrorBodies) {
  struct Case {
    const char* query;
    const char* body;
  } cases[] = {
      {"type=Exchanges&Key=wrong", "{\"error\":\"key invalid\"}"},
      {"type=Exchanges", "{\"error\":\"key invalid\"}"},
      {"type=Exchanges&Key=k3", "{\"error\":\"key invalid\"}"},
      {"type=Exchanges&Key=k3y2", "{\"error\":\"key invalid\"}"},
      {"Key=k3y", "{\"error\":\"missing type\"}"},
      {"type=&Key=k3y", "{\"error\":\"missing type\"}"},
      {"type=APIMarketCache&Key=k3y", "{\"error\":\"unknown type\"}"},
      {"type=exchanges&Key=k3y", "{\"error\":\"unknown type\"}"},
      {"type=Ticks&Key=k3y&InstrumentID=rb2510&TradingDay=20250102",
       "{\"error\":\"未查询到匹配数据\",\"queryType\":\"Ticks\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Body(c.query), c.body) << c.query;
  // The spelling of this service reaches the in-memory snapshots.
  EXPECT_EQ(Body("type=ApiMarketCache&Key=k3y").substr(0, 2), "[\n");
  EXPECT_EQ(int32_t{LastRequest().QueryType}, kQueryApiMarketCache);
}

TEST_F(HttpServiceTest, ParametersReachTheQueryByTheTypeTable) {
  g_ticks = 1;
  Body("type=Ticks&Key=k3y&InstrumentID=rb2510&Product=rb&Exchange=SHFE&TradingDay=20250102&Count=abc");
  QueryRequest r = LastRequest();
  EXPECT_EQ(int32_t{r.QueryType}, kQueryTicks);
  EXPECT_EQ(std::string(FieldView(r.InstrumentID)), "rb2510");
  EXPECT_EQ(std::string(FieldView(r.Product)), "");     // Ticks passes no products
  EXPECT_EQ(std::string(FieldView(r.TradingDay)), "20250102");
  EXPECT_EQ(std::string(FieldView(r.Exchange)), "20250102");  // the day, not Exchange=
  EXPECT_EQ(int32_t{r.Count}, 0);
  EXPECT_EQ(int{r.AllClasses}, 0);

  Body("type=Products&Key=k3y&InstrumentID=rb2510&Product=rb&Exchange=SHFE&Count=9");
  r = LastRequest();
  EXPECT_EQ(std::string(FieldView(r.InstrumentID)), "");
  EXPECT_EQ(std::string(FieldView(r.Product)), "rb");
  EXPECT_EQ(std::string(FieldView(r.Exchange)), "SHFE");
  EXPECT_EQ(int32_t{r.Count}, 0);

  Body("type=DayKline&Key=k3y&InstrumentID=rb2510&TradingDay=TS:1700000000&Count=-3");
  r = LastRequest();
  EXPECT_EQ(std::string(FieldView(r.Exchange)), "TS:1700000000");
  EXPECT_EQ(int32_t{r.Count}, -3);
}

TEST_F(HttpServiceTest, EscapedValuesReachTheQueryDecodedAndMalformedOnesAreBadValues) {
  const std::string noTicks = "{\"error\":\"未查询到匹配数据\",\"queryType\":\"Ticks\"}";
  struct Case {
    const char* request;
    std::string body;        // empty: not checked
    const char* instrument;  // what reached the query; null: the query did not run
  } cases[] = {
      {"type=Ticks&Key=k3y&InstrumentID=30%23rb2605&TradingDay=20250102", noTicks, "30#rb2605"},
      {"type=T%69cks&Key=k%33y&InstrumentID=rb2510&TradingDay=20250102", noTicks, "rb2510"},
      {"type=Ticks&Key=k3y&InstrumentID=30%2&TradingDay=20250102", noTicks, nullptr},
      {"type=Ticks&Key=k3y&InstrumentID=%zz&TradingDay=20250102", noTicks, nullptr},
      {"type=Ticks&Key=k3y&InstrumentID=rb%00&TradingDay=20250102", noTicks, nullptr},
      {"type=Ticks&Key=k3y&InstrumentID=rb2510&TradingDay=2025%", noTicks, nullptr},
      {"type=Ticks&Key=k3y&InstrumentID=rb2510&TradingDay=20250102&Count=%zz", noTicks, "rb2510"},
      {"type=Exchanges&Key=k3y%zz", "{\"error\":\"key invalid\"}", nullptr},
      {"type=Exchanges&Key=%6", "{\"error\":\"key invalid\"}", nullptr},
      {"type=Exch%zz&Key=k3y", "{\"error\":\"unknown type\"}", nullptr},
      {"type=%2&Key=k3y", "{\"error\":\"unknown type\"}", nullptr},
      // A bad value the type does not pass on is not looked at.
      {"type=Exchanges&Key=k3y&InstrumentID=%zz", "", ""},
  };
  for (const Case& c : cases) {
    const int calls = g_calls.load();
    std::string body = AnswerHttpRequest(http_, c.request);
    if (!c.body.empty()) {
      EXPECT_EQ(body, c.body) << c.request;
    }
    EXPECT_EQ(g_calls.load() != calls, c.instrument != nullptr) << c.request;
    if (c.instrument && g_calls.load() != calls) {
      EXPECT_EQ(std::string(FieldView(LastRequest().InstrumentID)), c.instrument) << c.request;
    }
  }
  // Over the wire as curl sends it.
  EXPECT_EQ(Body("type=Ticks&Key=k3y&InstrumentID=30%23rb2605&TradingDay=20250102"), noTicks);
  EXPECT_EQ(std::string(FieldView(LastRequest().InstrumentID)), "30#rb2605");
}

TEST_F(HttpServiceTest, RequestInTwoSegmentsIsJoined) {
  int fd = Dial(port_);
  ASSERT_GE(fd, 0);
  SendText(fd, "GET /?type=Exchanges&Ke");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SendText(fd, "y=k3y&Exchange=DCE HTTP/1.1\r\n\r\n");
  std::string reply = ReadToEnd(fd);
  close(fd);
  EXPECT_EQ(reply.substr(kHead.size(), 2), "[\n");
  EXPECT_EQ(std::string(FieldView(LastRequest().Exchange)), "DCE");
}

TEST_F(HttpServiceTest, LongRequestIsAnsweredFromItsFirst4095BytesWithoutReset) {
  std::string request = "GET /?type=Exchanges&Key=k3y HTTP/1.1\r\nX-Pad: " + std::string(5000 - 49, 'a') +
                        "\r\n\r\n";
  ASSERT_GE(request.size(), 5000u);
  int fd = Dial(port_);
  ASSERT_GE(fd, 0);
  SendText(fd, request);
  bool reset = true;
  std::string reply = ReadToEnd(fd, 5000, &reset);
  close(fd);
  EXPECT_FALSE(reset);
  EXPECT_EQ(reply.substr(kHead.size(), 2), "[\n");
}

TEST_F(HttpServiceTest, RequestNotWholeAtItsDeadlineIsClosedUnansweredButAHalfClosedOneIsAnswered) {
  for (const char* sent : {"GET /?type=Exchanges&Key=k3y", ""}) {
    int fd = Dial(port_);
    ASSERT_GE(fd, 0);
    if (*sent) SendText(fd, sent);  // no end of headers, or nothing at all
    int64_t start = net::SteadyMs();
    bool reset = false;
    EXPECT_EQ(ReadToEnd(fd, 3000, &reset), "") << sent;
    EXPECT_LT(net::SteadyMs() - start, 2000) << sent;  // closed at the 300 ms deadline
    close(fd);
  }
  // A peer that shuts its sending side has sent its whole request.
  int fd = Dial(port_);
  ASSERT_GE(fd, 0);
  SendText(fd, "GET /?type=Exchanges&Key=k3y");
  shutdown(fd, SHUT_WR);
  std::string reply = ReadToEnd(fd, 3000);
  close(fd);
  EXPECT_EQ(reply.substr(kHead.size(), 2), "[\n");
}

TEST_F(HttpServiceTest, HundredConnectionsAtOnceAreAllAnswered) {
  HttpLimits limits;
  limits.perPeer = 128;
  Restart(HttpTiming(), limits);
  std::vector<int> fds;
  for (int i = 0; i < 100; ++i) {
    int fd = Dial(port_);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  for (int fd : fds) SendText(fd, "GET /?type=Exchanges&Key=k3y HTTP/1.1\r\n\r\n");
  int answered = 0;
  for (int fd : fds) {
    std::string reply = ReadToEnd(fd, 5000);
    answered += reply.size() > kHead.size() && reply.compare(kHead.size(), 2, "[\n") == 0;
    close(fd);
  }
  EXPECT_EQ(answered, 100);
}

// Silent connections held from 127.0.0.2 up to a bound; then one more from
// there and one from 127.0.0.1 (the fixture's client address).
TEST_F(HttpServiceTest, ConnectionsOverTheTotalOrPerAddressBoundAreClosedAtOnce) {
  struct Case {
    size_t total, perPeer, held;
    bool otherAddressAnswered;
  } cases[] = {
      {512, 4, 4, true},    // the hoarding address is refused, the other one served
      {4, 64, 4, false},    // the table is full for everyone
  };
  HttpTiming t;
  t.requestMs = 60000;
  for (const Case& c : cases) {
    HttpLimits limits;
    limits.total = c.total;
    limits.perPeer = c.perPeer;
    Restart(t, limits);
    std::vector<int> held;
    for (size_t i = 0; i < c.held; ++i) held.push_back(testing::DialFrom(testing::kOtherLoopback, port_));
    ASSERT_TRUE(WaitForOpen(c.held)) << c.total;

    int extra = testing::DialFrom(testing::kOtherLoopback, port_);
    ASSERT_GE(extra, 0);
    SendText(extra, "GET /?type=Exchanges&Key=k3y HTTP/1.1\r\n\r\n");
    int64_t start = net::SteadyMs();
    EXPECT_EQ(ReadToEnd(extra, 10000), "") << c.total;
    EXPECT_LT(net::SteadyMs() - start, 10000) << c.total;  // at once, not at a deadline
    close(extra);

    std::string reply = Get("type=Exchanges&Key=k3y");
    EXPECT_EQ(reply.size() > kHead.size() && reply.compare(kHead.size(), 2, "[\n") == 0,
              c.otherAddressAnswered)
        << c.total;
    // A held connection that goes makes room again.
    close(held.back());
    held.pop_back();
    ASSERT_TRUE(WaitForOpen(c.held - 1));
    int again = testing::DialFrom(testing::kOtherLoopback, port_);
    ASSERT_GE(again, 0);
    SendText(again, "GET /?type=Exchanges&Key=k3y HTTP/1.1\r\n\r\n");
    EXPECT_EQ(ReadToEnd(again, 10000).substr(kHead.size(), 2), "[\n") << c.total;
    close(again);
    for (int fd : held) close(fd);
  }
}

// A client that reconnects the moment a reply has arrived, with half its
// share of connections, never meets its own closing connections (the other
// half leaves room for one that is being finished on each).
TEST_F(HttpServiceTest, ClientReconnectingAtOnceWithinItsShareIsNeverRefused) {
  HttpLimits limits;
  limits.perPeer = 8;
  limits.loops = 1;  // one loop: the closes it has not seen yet pile up
  Restart(HttpTiming(), limits);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (size_t c = 0; c < limits.perPeer / 2; ++c)
    clients.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        std::string reply = Get("type=Exchanges&Key=k3y");
        answered += reply.size() > kHead.size() && reply.compare(kHead.size(), 2, "[\n") == 0;
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered, 400);
}

// 1,000 clients that send a byte a second and 1,000 silent ones, all from
// 127.0.0.2, while 127.0.0.1 makes 100 requests. The request limit is long
// (60 s), so a service that gave a thread to each waiting client would keep
// the valid one waiting for that long; the bound of 10 s is generous for a
// loaded machine and still far below it.
TEST_F(HttpServiceTest, SlowAndSilentClientsOfOneHostDoNotDelayAnother) {
  if (!testing::EnsureOpenFiles(4200)) GTEST_SKIP() << "the open-file limit is below 4,200";
  HttpTiming t;
  t.requestMs = 60000;
  Restart(t);
  std::vector<int> slow, silent;
  for (int i = 0; i < 1000; ++i) {
    int a = testing::DialFromNoWait(testing::kOtherLoopback, port_);
    int b = testing::DialFromNoWait(testing::kOtherLoopback, port_);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    slow.push_back(a);
    silent.push_back(b);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    // Each slow client sends "GET /?Key=" and then one byte a second.
    std::string start = "GET /?Key=";
    for (int fd : slow) send(fd, start.data(), start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (!done) {
      for (int fd : slow) send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<int64_t> waits;
  size_t mostOpen = 0;
  for (int i = 0; i < 100; ++i) {
    int64_t start = net::SteadyMs();
    std::string reply = Get("type=Exchanges&Key=k3y");
    waits.push_back(net::SteadyMs() - start);
    EXPECT_EQ(reply.substr(0, kHead.size()), kHead) << i;
    EXPECT_EQ(reply.substr(kHead.size(), 2), "[\n") << i;
    EXPECT_LT(waits.back(), 10000) << i;
    mostOpen = std::max(mostOpen, HttpOpenConnectionsFrom(http_, testing::kOtherLoopback));
  }
  done = true;
  trickle.join();
  // The hoarding address never holds more than its share.
  EXPECT_LE(mostOpen, HttpLimits().perPeer);
  std::sort(waits.begin(), waits.end());
  std::printf("valid client among 2,000 slow and silent ones: p50 %lld ms, p99 %lld ms\n",
              static_cast<long long>(waits[49]), static_cast<long long>(waits[98]));
  for (int fd : slow) close(fd);
  for (int fd : silent) close(fd);
}

TEST_F(HttpServiceTest, LargeBodyArrivesWhole) {
  g_ticks = 70000;
  std::vector<char> raw;
  int32_t n = 0;
  QueryRequest r;
  MakeQueryRequest(&r, "Ticks", "rb2510", "", "", 0, false);
  FakeRunner(nullptr, &r, raw, &n);
  std::string expected = BuildQueryJson(kQueryTicks, raw, n, true);
  ASSERT_GT(expected.size(), 10u * 1000 * 1000);
  std::string body = Body("type=Ticks&Key=k3y&InstrumentID=rb2510");
  EXPECT_EQ(body.size(), expected.size());
  EXPECT_TRUE(body == expected);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREVIN_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OSTREVIN_OWN_ALLOCATOR 1
#endif
#endif

// 100 replies of about 7 MB from 8 clients at once: afterwards the service
// holds no more than a small cache of them. The clients read into a fixed
// buffer, so what stays resident is the service's.
TEST_F(HttpServiceTest, LargeRepliesGiveTheirMemoryBack) {
#ifdef OSTREVIN_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory on purpose";
#endif
  g_ticks = 0;
  for (int i = 0; i < 50; ++i) Body("type=Exchanges&Key=k3y");
  const size_t before = testing::ResidentBytes();
  g_ticks = 45000;
  std::vector<char> raw;
  int32_t n = 0;
  QueryRequest r;
  MakeQueryRequest(&r, "Ticks", "rb2510", "", "", 0, false);
  FakeRunner(nullptr, &r, raw, &n);
  const size_t expected = kHead.size() + BuildQueryJson(kQueryTicks, raw, n, true).size();
  std::vector<char>().swap(raw);
  ASSERT_GT(expected, 6u << 20);
  std::atomic<int> whole{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&, c] {
      char buf[65536];
      for (int i = c; i < 100; i += 8) {
        int fd = Dial(port_);
        if (fd < 0) continue;
        SendText(fd, "GET /?type=Ticks&Key=k3y&InstrumentID=rb2510 HTTP/1.1\r\n\r\n");
        size_t got = 0;
        for (ssize_t k; (k = recv(fd, buf, sizeof buf, 0)) > 0;) got += static_cast<size_t>(k);
        close(fd);
        whole += got == expected;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(whole, 100);
  const size_t after = testing::ResidentBytes();
  std::printf("resident before %zu MB, after 100 replies of %zu MB: %zu MB\n", before >> 20,
              expected >> 20, after >> 20);
  EXPECT_LT(after, before + (50u << 20));
}

TEST_F(HttpServiceTest, KeyIsReplacedOnlyByANonEmptyKey) {
  SetHttpAccessKey(http_, "");
  SetHttpAccessKey(http_, nullptr);
  EXPECT_EQ(Body("type=Exchanges&Key=k3y").substr(0, 2), "[\n");
  SetHttpAccessKey(http_, "other");
  EXPECT_EQ(Body("type=Exchanges&Key=k3y"), "{\"error\":\"key invalid\"}");
  EXPECT_EQ(Body("type=Exchanges&Key=other").substr(0, 2), "[\n");
  SetHttpAccessKey(http_, "k3y");
}

TEST_F(HttpServiceTest, StopWakesWaitingConnections) {
  HttpTiming t;
  t.requestMs = 60000;
  Restart(t);
  std::vector<int> fds;
  for (int i = 0; i < 5; ++i) fds.push_back(Dial(HttpServicePort(http_)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int64_t start = net::SteadyMs();
  StopHttpService(http_);
  EXPECT_LT(net::SteadyMs() - start, 1000);
  for (int fd : fds) close(fd);
  EXPECT_FALSE(HttpServiceRunning(http_));
}

TEST(HttpServiceSwitch, BindFailureIsLoggedAndRetriedBySetShareServices) {
  ShareServices share;
  testing::RecordingHost host;
  host.Install();
  int error = 0;
  int blocker = net::OpenListener(testing::kLoopback, 0, 1, &error);
  ASSERT_GE(blocker, 0);
  uint16_t taken = net::LocalPort(blocker);
  // Without address reuse on the blocker's side the port cannot be shared.
  SetHttpEndpoint(share.http(), testing::kLoopback, taken);
  EXPECT_EQ(slot::SetShareServices(share, true, false), 0);
  EXPECT_FALSE(HttpServiceRunning(share.http()));
  EXPECT_TRUE(host.HasLogContaining(Utf8ToAnsi("HTTP共享数据服务启动失败")));
  close(blocker);
  // The switch stayed off: the same call tries again.
  SetHttpEndpoint(share.http(), testing::kLoopback, taken);
  slot::SetShareServices(share, true, false);
  EXPECT_TRUE(HttpServiceRunning(share.http()));
  slot::SetShareServices(share, true, false);  // on twice: one listening socket, no new log
  std::string started = Utf8ToAnsi("QVAPI消息：HTTP共享数据服务已启动，支持局域网/公网无限制访问。");
  std::string stopped = Utf8ToAnsi("QVAPI消息：HTTP共享数据服务已停止！");
  slot::SetShareServices(share, false, false);
  slot::SetShareServices(share, false, false);
  size_t starts = 0, stops = 0;
  for (const std::string& line : host.Logs()) {
    starts += line == started;
    stops += line == stopped;
  }
  EXPECT_EQ(starts, 1u);
  EXPECT_EQ(stops, 1u);
  EXPECT_FALSE(HttpServiceRunning(share.http()));
}

}  // namespace
}  // namespace ostrevin
