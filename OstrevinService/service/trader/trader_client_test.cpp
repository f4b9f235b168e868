// The trader client against a scripted fake of the trader API: the test
// plays the API's callbacks and reads back the requests sent.
#include "OstrevinService/service/trader/trader_client.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "OstrevinService/core/quote_pool.h"
#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/service/trader/trader_state.h"
#include "OstrevinService/test_support/test_host_events.h"

namespace ostrevin {
namespace {

using testing::MakeExchange;
using testing::MakeInstrument;
using testing::MakeProduct;
using testing::QueryOne;

// One request as the fake received it. The secret holds the authentication code for "auth" and the
// password for "login"; fields a request kind does not have stay empty.
struct Request {
  std::string kind;
  int id = 0;
  std::string broker, user, secret, appId, instrument;
};

// Stands in for the trader API: requests are recorded and accepted with 0, and no answer comes by
// itself, so a test calls the callbacks through spi when it wants one. The mutex is needed because
// a release can come from another thread than the test's.
class FakeTraderApi final : public CThostFtdcTraderApi {
 public:
  ~FakeTraderApi() = default;
  void Release() override {
    std::lock_guard<std::mutex> lock(mu);
    // The object is not deleted here; g_apis owns it, so a test can still read the flag and the
    // thread afterwards.
    released = true;
    releaseThread = std::this_thread::get_id();
  }
  void Init() override { inited = true; }
  int Join() override { return 0; }
  const char* GetTradingDay() override { return ""; }
  void RegisterFront(char* address) override { front = address; }
  void RegisterNameServer(char*) override {}
  void RegisterFensUserInfo(CThostFtdcFensUserInfoField*) override {}
  void RegisterSpi(CThostFtdcTraderSpi* s) override { spi = s; }
  void SubscribePrivateTopic(THOST_TE_RESUME_TYPE) override {}
  void SubscribePublicTopic(THOST_TE_RESUME_TYPE) override {}
  int ReqAuthenticate(CThostFtdcReqAuthenticateField* f, int id) override {
    return Add({"auth", id, f->BrokerID, f->UserID, f->AuthCode, f->AppID, ""});
  }
  int ReqUserLogin(CThostFtdcReqUserLoginField* f, int id) override {
    return Add({"login", id, f->BrokerID, f->UserID, f->Password, "", ""});
  }
  int ReqUserLogout(CThostFtdcUserLogoutField* f, int id) override {
    return Add({"logout", id, f->BrokerID, f->UserID, "", "", ""});
  }
  int ReqQryExchange(CThostFtdcQryExchangeField*, int id) override { return Add({"exchanges", id, "", "", "", "", ""}); }
  int ReqQryProduct(CThostFtdcQryProductField*, int id) override { return Add({"products", id, "", "", "", "", ""}); }
  int ReqQryInstrument(CThostFtdcQryInstrumentField*, int id) override { return Add({"instruments", id, "", "", "", "", ""}); }
  int ReqQryDepthMarketData(CThostFtdcQryDepthMarketDataField* f, int id) override {
    return Add({"depth", id, "", "", "", "", f->InstrumentID});
  }

  // Hands back a copy made under the lock, so the result stays valid while further requests are
  // recorded.
  std::vector<Request> Requests(const std::string& kind) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<Request> out;
    for (const Request& r : requests)
      if (r.kind == kind) out.push_back(r);
    return out;
  }

  std::mutex mu;
  std::vector<Request> requests;
  CThostFtdcTraderSpi* spi = nullptr;
  std::string front;
  bool inited = false;
  bool released = false;
  std::thread::id releaseThread;

 private:
  int Add(Request r) {
    std::lock_guard<std::mutex> lock(mu);
    requests.push_back(std::move(r));
    return 0;
  }
};

// Holds the fakes in order of creation, replaced ones included, until TearDown. The unique_ptr
// keeps a fake's address fixed when the vector grows, which the client and pointers such as first
// and second depend on.
std::vector<std::unique_ptr<FakeTraderApi>> g_apis;
std::string g_lastFlowPath;

CThostFtdcTraderApi* MakeFake(const char* flowPath) {
  g_lastFlowPath = flowPath;
  g_apis.push_back(std::make_unique<FakeTraderApi>());
  return g_apis.back().get();
}
CThostFtdcTraderApi* MakeNothing(const char*) { return nullptr; }

CThostFtdcRspInfoField Ok() { return CThostFtdcRspInfoField{}; }
CThostFtdcRspInfoField Error(int id, const char* utf8) {
  CThostFtdcRspInfoField info{};
  info.ErrorID = id;
  // The API delivers its messages in the ANSI code page, so the readable UTF-8 text is converted
  // first.
  CopyField(info.ErrorMsg, Utf8ToAnsi(utf8).c_str());
  return info;
}

// Gives a test a trader on a temporary base database, with MakeFake as its API factory. A test
// connects, plays answers through Spi() and then looks at recorded requests, host events, log
// lines or database rows.
class TraderTest : public testing::BaseDbTest {
 protected:
  testing::TestHostEvents events_;  // the trader's quote events go through them

  void SetUp() override {
    BaseDbTest::SetUp();
    SetTraderApiFactoryForTest(trader_, &MakeFake);
  }
  void TearDown() override {
    // Cleared first, so events posted while stopping cannot lead the host's handler back into the
    // trader.
    host_.onEvent = nullptr;
    // Comes before g_apis.clear(), because stopping still calls Release on a fake and joins a
    // thread that may be doing so.
    slot::StopTrader(trader_);
    SetTraderApiFactoryForTest(trader_, nullptr);
    g_apis.clear();
    BaseDbTest::TearDown();
  }
  // Declared after events_, since it is built from it and has to be destroyed before it.
  trader::State trader_{Db(), *events_, events_.tradingDay()};
  FakeTraderApi& Api() { return *g_apis.back(); }
  CThostFtdcTraderSpi& Spi() { return *Api().spi; }
  // The host's behaviour: log in on every EventTdFrontConnected.
  void HostLogsInWith(const char* password) {
    std::string pw = password;
    // The password is captured by value because the handler outlives this call.
    host_.onEvent = [this, pw](const ostrevin::testing::RecordedEvent& e) {
      if (e.code == EventTdFrontConnected && e.a == 1) slot::LoginTrade(trader_, pw.c_str(), false);
    };
  }
  std::vector<int> TraderEvents() {
    std::vector<int> codes;
    for (const auto& e : host_.Events())
      if (e.code >= EventTdFrontConnected && e.code <= EventTdQuote) codes.push_back(e.code);
    return codes;
  }
  void Connect(const char* appId = "app-1", const char* authCode = "auth-code-1") {
    ASSERT_EQ(slot::ConnectTrade(trader_, "tcp://127.0.0.1:41205", appId, authCode, "9999", "000001", tmp_.Join("flow/").c_str()),
              0);
  }
  void LoginAnswer(const char* day = "20250102") {
    CThostFtdcRspUserLoginField f{};
    CopyField(f.TradingDay, day);
    CopyField(f.BrokerID, "9999");
    CopyField(f.UserID, "000001");
    f.FrontID = 1;
    f.SessionID = 42;
    CThostFtdcRspInfoField info = Ok();
    Spi().OnRspUserLogin(&f, &info, 1, true);
  }
  void AuthAnswer(CThostFtdcRspInfoField info = Ok()) {
    CThostFtdcRspAuthenticateField f{};
    CopyField(f.BrokerID, "9999");
    CopyField(f.UserID, "000001");
    Spi().OnRspAuthenticate(&f, &info, 1, true);
  }
};

// Follows three connections: a first login, a reconnection, and a refused authentication. The
// host's handler asks for a login on each of them, but one leaves the client only once the
// authentication answer is good.
TEST_F(TraderTest, EveryConnectionAuthenticatesAndTheHostsLoginWaitsForIt) {
  HostLogsInWith("pw-secret");
  Connect();
  EXPECT_TRUE(Api().inited);
  EXPECT_EQ(Api().front, "tcp://127.0.0.1:41205");
  EXPECT_EQ(g_lastFlowPath, tmp_.Join("flow/"));

  // First connection: authenticate first; the host's login is held.
  Spi().OnFrontConnected();
  ASSERT_EQ(Api().Requests("auth").size(), 1u);
  EXPECT_EQ(Api().Requests("auth")[0].appId, "app-1");
  EXPECT_EQ(Api().Requests("auth")[0].secret, "auth-code-1");
  EXPECT_EQ(Api().Requests("auth")[0].id, 1);
  // Empty although the handler has already called LoginTrade: the login is held until the answer
  // below.
  EXPECT_TRUE(Api().Requests("login").empty());
  AuthAnswer();
  ASSERT_EQ(Api().Requests("login").size(), 1u);
  EXPECT_EQ(Api().Requests("login")[0].secret, "pw-secret");
  EXPECT_EQ(Api().Requests("login")[0].user, "000001");
  LoginAnswer("20250102");
  EXPECT_EQ(trader_.tradingDay().Text(), "20250102");
  EXPECT_EQ(TraderEvents(), (std::vector<int>{EventTdFrontConnected, EventTdAuthenticated, EventTdLogin}));

  // A break and the reconnection: the same again, one login.
  host_.Clear();
  Spi().OnFrontDisconnected(0x1001);
  EXPECT_EQ(slot::LoginTrade(trader_, nullptr, false), -1);  // not authenticated while broken
  Spi().OnFrontConnected();
  AuthAnswer();
  EXPECT_EQ(Api().Requests("auth").size(), 2u);
  // The counts run over both connections, so 2 means one more of each kind since the break.
  EXPECT_EQ(Api().Requests("login").size(), 2u);
  LoginAnswer("2025013");  // not eight digits: the trading day stays
  EXPECT_EQ(trader_.tradingDay().Text(), "20250102");
  EXPECT_EQ(TraderEvents(),
            (std::vector<int>{EventTdDisconnected, EventTdFrontConnected, EventTdAuthenticated, EventTdLogin}));
  for (const std::string& line : host_.Logs()) {
    EXPECT_EQ(line.find("pw-secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("auth-code-1"), std::string::npos) << line;
  }

  // A failed authentication sends no login.
  Spi().OnFrontDisconnected(0x1001);
  Spi().OnFrontConnected();
  AuthAnswer(Error(63, "认证失败"));
  // Still 2: the login held during this third connection is not sent after the refusal.
  EXPECT_EQ(Api().Requests("login").size(), 2u);
  EXPECT_EQ(slot::LoginTrade(trader_, nullptr, false), -1);
}

TEST_F(TraderTest, WithoutAuthenticationTheHostLogsInAndReconnectionsLogInAlone) {
  EXPECT_EQ(slot::LoginTrade(trader_, "early", true), -1);  // before any API: kept nonetheless
  HostLogsInWith("pw");
  Connect("", "");
  Spi().OnFrontConnected();
  EXPECT_TRUE(Api().Requests("auth").empty());
  ASSERT_EQ(Api().Requests("login").size(), 1u);
  LoginAnswer();
  Spi().OnFrontDisconnected(0x2001);
  Spi().OnFrontConnected();  // the client logs in; the host's call does not add one
  // One login per connection; 3 would mean that the host's call was sent on top of the client's
  // own.
  EXPECT_EQ(Api().Requests("login").size(), 2u);
  EXPECT_EQ(Api().Requests("auth").size(), 0u);

  // Teardown wipes the password: a later login carries none.
  host_.onEvent = nullptr;
  slot::StopTrader(trader_);
  EXPECT_TRUE(Api().released);
  Connect("", "");
  // A null password means the stored one; after the teardown that is empty, yet the request still
  // goes out with 0.
  EXPECT_EQ(slot::LoginTrade(trader_, nullptr, false), 0);
  ASSERT_EQ(Api().Requests("login").size(), 1u);
  EXPECT_EQ(Api().Requests("login")[0].secret, "");
}

// A field size counts the terminator, so the longest text that fits is one character shorter. The
// cases use exactly the field size, the first length to be refused: 64 for the front, 11 for the
// broker.
TEST_F(TraderTest, SettingsMustFitTheirFieldsWhole) {
  // A usual front address of 27 characters goes through whole.
  const std::string front27 = "tcp://180.168.146.187:10201";
  ASSERT_EQ(front27.size(), 27u);
  ASSERT_EQ(slot::ConnectTrade(trader_, front27.c_str(), "", "", "9999", "123456789012345", nullptr), 0);
  EXPECT_EQ(Api().front, front27);
  size_t apis = g_apis.size();

  // One row per setting; the other texts in it fit, so a refusal can be put down to the named one.
  struct Case {
    const char* what;
    std::string front, appId, authCode, broker, user;
  } cases[] = {
      {"front", std::string(64, 'f'), "", "", "9999", "u"},
      {"AppID", front27, std::string(33, 'a'), "", "9999", "u"},
      {"AuthCode", front27, "", std::string(17, 'c'), "9999", "u"},
      {"BrokerID", front27, "", "", std::string(11, 'b'), "u"},
      {"UserID", front27, "", "", "9999", std::string(16, 'u')},
  };
  for (const Case& c : cases) {
    host_.Clear();
    EXPECT_EQ(slot::ConnectTrade(trader_, c.front.c_str(), c.appId.c_str(), c.authCode.c_str(), c.broker.c_str(),
                                 c.user.c_str(), nullptr),
              kTradeRefused)
        << c.what;
    EXPECT_TRUE(HasLog("过长")) << c.what;
  }
  // The lengths are checked before the old API is touched: no new fake exists and the current one
  // was not released.
  EXPECT_EQ(g_apis.size(), apis);  // nothing was replaced
  EXPECT_FALSE(Api().released);
  EXPECT_EQ(slot::LoginTrade(trader_, std::string(41, 'p').c_str(), false), kTradeRefused);
  EXPECT_TRUE(Api().Requests("login").empty());
  EXPECT_EQ(slot::QueryDepthMarketData(trader_, std::string(81, 'i').c_str()), kTradeRefused);
  // 80 characters and the terminator fill the 81 bytes exactly.
  EXPECT_EQ(slot::QueryDepthMarketData(trader_, std::string(80, 'i').c_str()), 0);

  SetTraderApiFactoryForTest(trader_, &MakeNothing);
  // The old API is gone even though no new one could be created, so the query below returns -1.
  EXPECT_EQ(slot::ConnectTrade(trader_, front27.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), kTradeNoApi);
  EXPECT_TRUE(HasLog("创建CTP TradeApi失败"));
  EXPECT_EQ(slot::QueryExchanges(trader_), -1);  // no API any more
}

// Covers both ways of releasing a replaced API: directly, when ConnectTrade is called from outside
// a callback, and on another thread, when it comes from inside one. Releasing an API on its own
// callback thread could leave it waiting for itself.
TEST_F(TraderTest, ASecondConnectionReleasesTheFirstAwayFromItsCallbackThread) {
  Connect("", "");
  FakeTraderApi* first = &Api();
  Connect();  // with authentication this time
  EXPECT_TRUE(first->released);
  // No callback was running, so the release happened on the calling thread before ConnectTrade
  // returned.
  EXPECT_EQ(first->releaseThread, std::this_thread::get_id());

  // The host reconnects from inside a callback of the current API.
  FakeTraderApi* second = &Api();
  host_.onEvent = [this](const ostrevin::testing::RecordedEvent& e) {
    if (e.code == EventTdFrontConnected)
      slot::ConnectTrade(trader_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  second->spi->OnFrontConnected();
  host_.onEvent = nullptr;
  EXPECT_EQ(g_apis.size(), 3u);
  // This connection was set up with authentication, so a request would have followed if the
  // callback had not looked at retired() after the event.
  EXPECT_TRUE(second->Requests("auth").empty());  // nothing more goes out on a replaced API
  slot::StopTrader(trader_);  // joins the releasing thread
  EXPECT_TRUE(second->released);
  EXPECT_NE(second->releaseThread, std::this_thread::get_id());
}

TEST_F(TraderTest, DownloadsFilterClassesAndWriteEachAnswerAtOnce) {
  Connect("", "");
  CThostFtdcRspInfoField ok = Ok();
  // Exchanges.
  CThostFtdcExchangeField ex[2] = {MakeExchange("SHFE", "上海期货交易所"), MakeExchange("DCE", "大连商品交易所")};
  EXPECT_EQ(slot::QueryExchanges(trader_), 0);
  Spi().OnRspQryExchange(&ex[0], &ok, 1, false);
  Spi().OnRspQryExchange(&ex[1], &ok, 1, true);
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM Exchanges"), "2");
  EXPECT_TRUE(HasLog("交易所信息入库完成：2 条"));

  // Products of classes 1 and 2, without and with all classes.
  CThostFtdcProductField pr[2] = {MakeProduct("SHFE", "rb", "螺纹钢", '1'), MakeProduct("SHFE", "rb_o", "螺纹期权", '2')};
  // The second round brings the same two products again. The count becomes 2, not 3, so the
  // futures row was replaced and not added twice.
  for (bool all : {false, true}) {
    host_.Clear();
    EXPECT_EQ(slot::QueryProducts(trader_, all), 0);
    Spi().OnRspQryProduct(&pr[0], &ok, 2, false);
    Spi().OnRspQryProduct(&pr[1], &ok, 2, true);
    EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM Products"), all ? "2" : "1");
    EXPECT_TRUE(HasLog(all ? "更新或插入品种信息：2 条" : "更新或插入品种信息：1 条"));
  }

  // Instruments: an error in the middle drops the answer in progress.
  CThostFtdcInstrumentField in[4] = {MakeInstrument("SHFE", "rb2510", "rb", "螺纹2510", '1'),
                                     MakeInstrument("SHFE", "rb2510C3000", "rb_o", "螺纹期权", '2'),
                                     MakeInstrument("SHFE", "sp-rb", "rb", "组合", '3'),
                                     MakeInstrument("SHFE", "rb2601", "rb", "螺纹2601", '1')};
  EXPECT_EQ(slot::QueryInstruments(trader_, true), 0);
  CThostFtdcRspInfoField bad = Error(90, "查询未就绪");
  // The first row is gathered, the error then discards it, and the null row ends nothing, so the
  // table stays empty.
  Spi().OnRspQryInstrument(&in[0], &ok, 3, false);
  Spi().OnRspQryInstrument(&in[1], &bad, 3, false);
  Spi().OnRspQryInstrument(nullptr, &ok, 3, true);  // no row: nothing
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM Instruments"), "0");
  // The file is saved by a completed instrument answer; the exchange and product downloads above
  // did not create it.
  EXPECT_FALSE(std::filesystem::exists(DbPath()));

  host_.Clear();
  // Three rows arrive: an option, a combination and a future. With options asked for, the first
  // and the third are stored.
  for (int i = 1; i < 4; ++i) Spi().OnRspQryInstrument(&in[i], &ok, 4, i == 3);
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM Instruments"), "2");  // class 3 never
  EXPECT_TRUE(HasLog("合约信息入库完成：2 条."));
  EXPECT_TRUE(std::filesystem::exists(DbPath()));
  InstrumentIndexEntry entry;
  EXPECT_TRUE(Db().LookupInstrument("rb2510C3000", &entry));
  EXPECT_TRUE(Db().LookupInstrument("rb2601", &entry));
  EXPECT_EQ(entry.productId, "rb");

  // Without options only futures.
  EXPECT_EQ(slot::QueryInstruments(trader_, false), 0);
  CThostFtdcInstrumentField more[2] = {MakeInstrument("SHFE", "rb2605", "rb", "螺纹2605", '1'),
                                       MakeInstrument("SHFE", "rb2605P3000", "rb_o", "螺纹期权", '2')};
  Spi().OnRspQryInstrument(&more[0], &ok, 5, false);
  Spi().OnRspQryInstrument(&more[1], &ok, 5, true);
  // The two rows from before stay and the future is added; the option rb2605P3000 is left out.
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM Instruments"), "3");

  // Trading status: stored unless ignored.
  CThostFtdcInstrumentStatusField st{};
  CopyField(st.ExchangeID, "SHFE");
  CopyField(st.InstrumentID, "rb");
  st.InstrumentStatus = '2';
  // Called here for its last argument, which switches the ignoring of status pushes on; the return
  // value does not matter.
  slot::LoginTrade(trader_, nullptr, true);
  Spi().OnRtnInstrumentStatus(&st);
  EXPECT_EQ(QueryOne(Db(), "SELECT ProductTradStatus FROM Products WHERE ProductID='rb'"), "1");
  slot::LoginTrade(trader_, nullptr, false);
  Spi().OnRtnInstrumentStatus(&st);
  EXPECT_EQ(QueryOne(Db(), "SELECT ProductTradStatus FROM Products WHERE ProductID='rb'"), "2");
}

// Two good rows and one error are played. The first row holds out-of-range values, the second a
// negative millisecond and a fractional open interest.
TEST_F(TraderTest, DepthAnswersBecomeQuoteEvents) {
  Connect("", "");
  EXPECT_EQ(slot::QueryDepthMarketData(trader_, nullptr), 0);
  ASSERT_EQ(Api().Requests("depth").size(), 1u);
  EXPECT_EQ(Api().Requests("depth")[0].instrument, "");

  CThostFtdcDepthMarketDataField d{};
  CopyField(d.InstrumentID, "rb2510");
  CopyField(d.ExchangeID, "SHFE");
  CopyField(d.UpdateTime, "09:30:00");
  d.UpdateMillisec = 1500;
  d.UpperLimitPrice = 3800;
  d.AskPrice1 = 3800;  // equal to the limit: kept
  d.AskPrice2 = 3801;  // above: 0
  d.BidPrice1 = DBL_MAX;
  d.AveragePrice = -1;
  d.OpenInterest = DBL_MAX;
  d.PreOpenInterest = std::nan("");
  d.Volume = 12;
  CThostFtdcRspInfoField ok = Ok();
  size_t inUse = events_->pool().InUse();
  Spi().OnRspQryDepthMarketData(&d, &ok, 1, false);
  CopyField(d.InstrumentID, "rb2601");
  d.UpdateMillisec = -3;
  d.OpenInterest = 123456.9;
  Spi().OnRspQryDepthMarketData(&d, &ok, 1, true);
  CThostFtdcRspInfoField bad = Error(16, "x");
  // The error comes with a row, but must give neither an event nor a block in use.
  Spi().OnRspQryDepthMarketData(&d, &bad, 2, true);

  std::vector<ostrevin::testing::RecordedEvent> quotes;
  for (const auto& e : host_.Events())
    if (e.code == EventTdQuote) quotes.push_back(e);
  ASSERT_EQ(quotes.size(), 2u);
  EXPECT_EQ(quotes[0].text, "rb2510");
  EXPECT_EQ(quotes[1].text, "rb2601");
  QuoteSnapshot s;
  // The event carries raw bytes; copying them into a local gives a properly typed and aligned
  // record.
  std::memcpy(&s, quotes[0].record.data(), sizeof s);
  EXPECT_STREQ(s.InstrumentID, "rb2510");
  EXPECT_EQ(int32_t{s.UpdateMillisec}, 999);
  EXPECT_EQ(double{s.Levels[0].AskPrice}, 3800);
  EXPECT_EQ(double{s.Levels[1].AskPrice}, 0);
  // DBL_MAX lies above the limit of 3800 and so counts as no price.
  EXPECT_EQ(double{s.Levels[0].BidPrice}, 0);
  EXPECT_EQ(double{s.AveragePrice}, 0);
  EXPECT_EQ(int64_t{s.OpenInterest}, 0);
  EXPECT_EQ(int64_t{s.PreOpenInterest}, 0);
  EXPECT_EQ(int32_t{s.Volume}, 12);
  std::memcpy(&s, quotes[1].record.data(), sizeof s);
  // The millisecond -3 is raised to 0, and the open interest 123456.9 checked next loses its
  // fraction.
  EXPECT_EQ(int32_t{s.UpdateMillisec}, 0);
  EXPECT_EQ(int64_t{s.OpenInterest}, 123456);
  EXPECT_EQ(events_->pool().InUse(), inUse);  // the blocks went back after delivery
}

TEST_F(TraderTest, ErrorsLogoutAndHeartbeat) {
  Connect("", "");
  CThostFtdcRspInfoField zero = Ok();
  // The first two calls carry no error: an ErrorID of 0 is passed over silently, and a null info
  // leaves a log line but no event.
  Spi().OnRspError(&zero, 1, true);
  Spi().OnRspError(nullptr, 1, true);
  EXPECT_TRUE(TraderEvents().empty());
  EXPECT_TRUE(HasLog("CTP通用错误响应空指针"));
  CThostFtdcRspInfoField err = Error(22, "重复的报单");
  Spi().OnRspError(&err, 7, true);
  ostrevin::testing::RecordedEvent error;
  for (const auto& e : host_.Events())
    if (e.code == EventTdError) error = e;
  EXPECT_EQ(error.a, 22);
  EXPECT_EQ(error.text, Utf8ToAnsi("重复的报单"));

  EXPECT_EQ(slot::LogoutTrade(trader_), 0);
  ASSERT_EQ(Api().Requests("logout").size(), 1u);
  EXPECT_EQ(Api().Requests("logout")[0].id, 0);
  CThostFtdcUserLogoutField out{};
  CopyField(out.BrokerID, "9999");
  CopyField(out.UserID, "000001");
  Spi().OnRspUserLogout(&out, &zero, 0, true);
  Spi().OnHeartBeatWarning(5000);
  // The order is that of the calls, and the two calls without an error at the start added nothing.
  EXPECT_EQ(TraderEvents(), (std::vector<int>{EventTdError, EventTdLogout, EventTdHeartbeatWarning}));
  EXPECT_TRUE(HasLog("已持续无应答毫秒数:5000，当前断开标记:连接正常"));
}

}  // namespace
}  // namespace ostrevin
