// The sharing services on a collecting engine: reference data downloaded
// from the simulated trader front, quotes collected from its market-data
// front, then every one of the 24 HTTP query types read as JSON, and the
// data-centre client run against our own TCP service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/object/service_object.h"
#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/share_test_client.h"
#include "OstrevinService/service/share/tcp_service.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "common/codepage.h"
#include "ctp/sim_front.h"
#include "ostrevin/ostrevin_service.h"

// Objects made here go back through DeleteDataClass, after which the pointer must not be used.
extern "C" OstrevinService* CreateDataClass();
extern "C" void DeleteDataClass(OstrevinService* object);

namespace ostrevin {
namespace {

using testing::RecordedEvent;

// A strict JSON reader: true when text is exactly one JSON value.
class Json {
 public:
  // Keeps a reference, not a copy: the text must outlive the reader.
  explicit Json(const std::string& t) : t_(t) {}
  // Leftover text makes it fail: for "{} x" the object is read, the space skipped, and i_ stops at
  // the x, short of the end.
  bool Valid() {
    Space();
    if (!Value()) return false;
    Space();
    return i_ == t_.size();
  }

 private:
  void Space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }
  // Skips white space first, then consumes c only if it is next. On a mismatch the character stays
  // for the caller to try something else.
  bool Eat(char c) {
    Space();
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // The first character decides the kind of value. On success i_ stands just past the value;
  // nested arrays and objects come back here through Members.
  bool Value() {
    Space();
    if (i_ >= t_.size()) return false;
    char c = t_[i_];
    if (c == '{') return Members('}', true);
    if (c == '[') return Members(']', false);
    if (c == '"') return String();
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    for (const char* word : {"true", "false", "null"})
      if (t_.compare(i_, std::strlen(word), word) == 0) return i_ += std::strlen(word), true;
    return false;
  }
  // Entered with i_ on the opening bracket, and reads arrays and objects alike. A comma must be
  // followed by another element: in "[1,]" the comma is eaten, Value then meets the "]" and fails.
  // "[]" is accepted by the early return.
  bool Members(char close, bool object) {
    ++i_;
    if (Eat(close)) return true;
    do {
      // String does not skip white space itself, so Space has to run before it; a key without its
      // colon fails.
      if (object && !(Space(), String() && Eat(':'))) return false;
      if (!Value()) return false;
    } while (Eat(','));
    return Eat(close);
  }
  // Needs i_ on the opening quote and leaves it after the closing one. Raw control characters
  // below 0x20 and a missing closing quote are errors.
  bool String() {
    if (i_ >= t_.size() || t_[i_] != '"') return false;
    for (++i_; i_ < t_.size(); ++i_) {
      unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') return ++i_, true;
      if (c < 0x20) return false;
      if (c == '\\') {
        // Steps onto the escaped character, so an escaped quote is consumed here and does not end
        // the string.
        if (++i_ >= t_.size()) return false;
        // Four hex digits must follow. The inner loop stops on the last one and the outer loop's
        // increment moves past it.
        if (t_[i_] == 'u') {
          for (int k = 0; k < 4; ++k)
            if (++i_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[i_]))) return false;
        } else if (!std::strchr("\"\\/bfnrt", t_[i_])) {
          return false;
        }
      }
    }
    return false;
  }
  // Takes an optional minus, then digits and points, and must end on a digit, so "-" and "5."
  // fail. Exponents are not read: of "1e5" only the 1 is consumed, and the caller then fails on
  // the e.
  bool Number() {
    size_t start = i_;
    if (t_[i_] == '-') ++i_;
    while (i_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[i_])) || t_[i_] == '.')) ++i_;
    return i_ > start && std::isdigit(static_cast<unsigned char>(t_[i_ - 1]));
  }
  const std::string& t_;
  size_t i_ = 0;
};

// Checks that each lead byte is followed by the right number of continuation bytes. For E5 90 88
// the lead E5 gives n = 2, both followers match 10xxxxxx, and i moves on by 3.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes; 9 marks a byte that cannot start a character.
    size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    // Catches a character cut off by the end: E5 90 alone gives 0 + 2 >= 2. For n = 0 the added 1
    // keeps the test from rejecting a plain last byte.
    if (n == 9 || i + n >= s.size() + (n == 0)) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// The body of one HTTP request (after the 84-byte head).
std::string HttpBody(uint16_t port, const std::string& query) {
  // A failed dial or a reply shorter than the head yields an empty body. Json rejects an empty
  // text, so such a failure is reported by the test and not taken for missing data.
  int fd = testing::Dial(port);
  if (fd < 0) return std::string();
  testing::SendText(fd, "GET /?" + query + " HTTP/1.1\r\n\r\n");
  std::string reply = testing::ReadToEnd(fd);
  close(fd);
  return reply.size() >= 84 ? reply.substr(84) : std::string();
}

// Global so that the event handler, which captures nothing, can reach the engine.
OstrevinService* g_engine = nullptr;

// Brings up an engine on the simulated fronts, checks the form of each HTTP answer while
// collection goes on, then points the engine's data-centre client at its own TCP service and
// judges that run by the log.
TEST(ShareEndToEnd, EveryHttpTypeIsJsonAndTheClientReadsOurTcpService) {
  testing::TempDir dir;
  testing::RecordingHost host;
  simfront::SimFrontConfig c;
  c.push_rate = 20;
  c.start_time = "09:00:59";  // the pushes cross 09:01:00
  WorkerTimings w;
  w.tickFlushMs = 100;
  w.tickWaitMs = 50;
  w.klineFlushMs = 100;
  w.sec5WaitMs = 50;
  simfront::SimFront front(c);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;
  // Waits for a log event containing the text. The host receives ANSI text, so the UTF-8 argument
  // is converted once before the search.
  auto waitLog = [&](const char* utf8) {
    std::string needle = Utf8ToAnsi(utf8);
    return host.WaitFor([&](const std::vector<RecordedEvent>& events) {
      for (const RecordedEvent& e : events)
        if (e.code == EventLogText && e.text.find(needle) != std::string::npos) return true;
      return false;
    }, 10000);
  };

  g_engine = CreateDataClass();
  // The shortened worker times are set before Init, so that quotes and bars reach their files
  // within the polling below.
  SetWorkerTimingsForTest(EngineOf(g_engine).state().live, w);
  std::filesystem::create_directories(dir.Join("ApiConData"));
  g_engine->SetStorageOptions(true, true, true, true, true, true);
  g_engine->SetTickFlushSeconds(1);
  g_engine->SetKlineFlushSeconds(1);
  ASSERT_GT(g_engine->Init(dir.Join("ApiConData").c_str(), dir.Join("data").c_str(), host.callback()), 0);
  // Must be set before ConnectTrade, because the login is sent in answer to the connect event.
  host.onEvent = [](const RecordedEvent& e) {
    if (e.code == EventTdFrontConnected && e.a == 1) g_engine->LoginTrade("simnow", true);
  };
  ASSERT_EQ(g_engine->ConnectTrade(front.td_address().c_str(), "simnow_client_test", "0000000000000000", "9999",
                                   "000001", dir.Join("ApiConData/").c_str()),
            0);
  ASSERT_TRUE(host.WaitForCount(EventTdLogin, 1));
  EXPECT_EQ(g_engine->QueryExchanges(), 0);
  EXPECT_EQ(g_engine->QueryProducts(false), 0);
  EXPECT_EQ(g_engine->QueryInstruments(false), 0);
  ASSERT_TRUE(waitLog("合约索引构建完成"));

  ASSERT_EQ(g_engine->ConnectMarket(front.md_address().c_str(), true), 0);
  ASSERT_TRUE(host.WaitFor([](const std::vector<RecordedEvent>& ev) {
    for (const auto& e : ev)
      if (e.code == EventMdLogin && e.a == 1) return true;
    return false;
  }));
  std::vector<std::string> ids = {"rb2505", "SR505"};
  // The pointers refer to the strings in ids, which must stay unchanged while they are in use.
  std::vector<char*> p;
  for (std::string& id : ids) p.push_back(id.data());
  ASSERT_EQ(g_engine->Subscribe(p.data(), static_cast<int>(p.size()), true), 0);

  // Both services get port 0, so the system picks free ports. This comes before SetShareServices
  // starts them; the real ports are asked for later.
  SetHttpEndpoint(EngineOf(g_engine).share().http(), testing::kLoopback, 0);
  SetTcpEndpoint(EngineOf(g_engine).share().tcp(), testing::kLoopback, 0);
  g_engine->SetHttpKey("e2e-key");
  g_engine->SetShareServices(true, true);
  ASSERT_TRUE(HttpServiceRunning(EngineOf(g_engine).share().http()));
  ASSERT_TRUE(TcpServiceRunning(EngineOf(g_engine).share().tcp()));

  // Entries with data = false need only be valid JSON and UTF-8. The others must also begin as an
  // array, and the wait below holds for them alone.
  struct Case {
    const char* type;
    const char* params;
    bool data;  // an array is expected, not the no-data object
  } cases[] = {
      {"Exchanges", "", true},
      {"Products", "&Exchange=SHFE", true},
      {"Instruments", "&Product=rb", true},
      {"GetTickTradays", "&InstrumentID=rb2505", true},
      {"GetSec5Tradays", "&InstrumentID=rb2505", true},
      {"MarketCache", "&InstrumentID=rb2505", false},
      {"ApiMarketCache", "&InstrumentID=rb2505,SR505", true},
      {"GetTickTradayIns", "&TradingDay=20250102", true},
      {"GetSec5TradayIns", "&TradingDay=20250102", true},
      {"GetMainIns", "", false},
      {"GetSubMainIns", "", false},
      {"GetNightProduct", "", false},
      {"GetSubscribedSymbol", "", true},
      {"GetTickDirTraday", "", true},
      {"GetSec5DirTraday", "", true},
      {"GetCacheMin1Ins", "", true},
      {"GetCacheMin5Ins", "", true},
      {"GetCacheDayIns", "", true},
      {"Ticks", "&InstrumentID=rb2505&TradingDay=20250102&Count=10", true},
      {"Sec5Kline", "&InstrumentID=rb2505&TradingDay=20250102", true},
      {"Min1Kline", "&InstrumentID=rb2505&TradingDay=20250102", true},
      {"Min5Kline", "&InstrumentID=rb2505&TradingDay=20250102", true},
      {"DayKline", "&InstrumentID=rb2505", true},
      {"TimeMinLine", "&InstrumentID=rb2505&TradingDay=20250102", true},
  };
  uint16_t port = HttpServicePort(EngineOf(g_engine).share().http());
  // The key goes between type and parameters, as in "type=Products&Key=e2e-key&Exchange=SHFE".
  auto query = [](const Case& k) { return std::string("type=") + k.type + "&Key=e2e-key" + k.params; };
  // Collection goes on meanwhile: wait until every kind of data has reached
  // its file (the minute bar closes at 09:01:00 of the front's clock).
  for (int i = 0; i < 200; ++i) {
    bool all = true;
    for (const Case& k : cases)
      if (k.data && HttpBody(port, query(k)).substr(0, 2) != "[\n") all = false;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Replies can still change between two requests, so only their form is checked, not fixed
  // contents.
  for (const Case& k : cases) {
    std::string body = HttpBody(port, query(k));
    EXPECT_TRUE(Json(body).Valid()) << k.type << ": " << body.substr(0, 300);
    EXPECT_TRUE(ValidUtf8(body)) << k.type;
    if (k.data) {
      EXPECT_EQ(body.substr(0, 2), "[\n") << k.type << ": " << body.substr(0, 300);
    }
  }

  // Drops the earlier events, so the lines found below can only come from after this point.
  host.Clear();
  std::string address = "tcp://127.0.0.1:" + std::to_string(TcpServicePort(EngineOf(g_engine).share().tcp()));
  // The 0 says little, since slot::TestDataCenter returns it even when the connection fails. The
  // log lines below are the real check.
  EXPECT_EQ(g_engine->TestDataCenter(address.c_str(), "rb2505", "20250102"), 0);
  // The demo asks for snapshots of rb2505 and au2701. Only the first of these is subscribed here,
  // hence a total of 1. The closing line shows that the series ran to its end.
  for (const char* line : {"QVAPI调试：Tick查询成功，总条数=", "QVAPI调试：rb2505 Tick交易日列表：20250102,",
                           "QVAPI调试：品种列表查询成功，品种总数=", "QVAPI调试：合约列表查询成功，合约总数=",
                           "QVAPI调试：已订阅合约标识串：", "QVAPI调试：内存行情缓存查询成功，快照总数=1",
                           "QVAPI调试：DemoInner 全部接口测试执行完毕"})
    EXPECT_TRUE(host.HasLogContaining(Utf8ToAnsi(line))) << line;

  // The engine outlives the object: the library keeps it.
  ShareServices& share = EngineOf(g_engine).share();
  // share was fetched beforehand because g_engine cannot be used after this call. Deleting the
  // object must stop both services, which the last two checks confirm.
  DeleteDataClass(g_engine);
  g_engine = nullptr;
  EXPECT_FALSE(HttpServiceRunning(share.http()));
  EXPECT_FALSE(TcpServiceRunning(share.tcp()));
}

}  // namespace
}  // namespace ostrevin
