// Conformance of the stand-in CTP APIs against the simulated front,
// in-process over loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/codepage.h"
#include "ctp/ctp_api.h"
#include "ctp/sim_front.h"
#include "ctp/standin/wire.h"
#include "ctp/standin_options.h"

namespace {

using namespace std::chrono_literals;
using ostrevin::simfront::RequestKind;
using ostrevin::simfront::Side;
using ostrevin::simfront::SimFront;
using ostrevin::simfront::SimFrontConfig;

// One flat shape for all callbacks, so tests can compare them by name. For instrument status,
// error holds the status character, so '6' is stored as its character code.
struct Event {
  std::string what;
  std::string code = "";  // instrument, row key or text
  int error = 0;          // ErrorID, reason or lapse
  int request = 0;
  bool last = false;
  bool has_row = false;
};

// Collects callbacks; tests wait on it.
class Recorder {
 public:
  // Runs on the API's callback thread while the test thread waits or reads, hence the lock around
  // the list.
  void Add(Event e) {
    std::lock_guard<std::mutex> l(mu_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }
  // Waits until pred holds over the events seen so far (at most 5 s).
  bool Wait(const std::function<bool(const std::vector<Event>&)>& pred) {
    std::unique_lock<std::mutex> l(mu_);
    // The predicate runs with mu_ held, so it must not call Of or Total on the same recorder;
    // Count is static and takes no lock, which makes it usable there. It is evaluated again only
    // when an event arrives or the time is up.
    return cv_.wait_for(l, 5s, [&] { return pred(events_); });
  }
  // n counts from the start of the recorder, not from this call: after one login, waiting for the
  // next means n = 2.
  bool WaitCount(const std::string& what, size_t n) {
    return Wait([&](const std::vector<Event>& ev) { return Count(ev, what) >= n; });
  }
  // Returns copies in order of arrival, so a test can index them without the lock. Wait for the
  // count first, or the index may not exist yet.
  std::vector<Event> Of(const std::string& what) {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<Event> out;
    for (auto& e : events_)
      if (e.what == what) out.push_back(e);
    return out;
  }
  size_t Total() {
    std::lock_guard<std::mutex> l(mu_);
    return events_.size();
  }
  static size_t Count(const std::vector<Event>& ev, const std::string& what) {
    size_t n = 0;
    for (auto& e : ev) n += e.what == what;
    return n;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// Copies the text and the error number out while the callback's pointers are valid. A null rsp
// counts as error 0, and a null row gives an empty code with has_row false.
Event Answer(const char* what, const char* code, CThostFtdcRspInfoField* rsp, int id, bool last, bool row) {
  Event e{what, code ? code : "", rsp ? rsp->ErrorID : 0, id, last, row};
  return e;
}

class MdSpi final : public CThostFtdcMdSpi {
 public:
  Recorder rec;
  CThostFtdcMdApi* api = nullptr;
  // Incremented on the callback thread and, when auto_login is off, by the test thread.
  std::atomic<int> login_id{0};
  bool auto_login = true;
  // Set this before subscribing: it is read on the callback thread without a lock.
  std::function<void(CThostFtdcDepthMarketDataField*)> on_depth;
  std::vector<CThostFtdcDepthMarketDataField> depths;  // guarded by depth_mu
  std::mutex depth_mu;

  void OnFrontConnected() override {
    rec.Add({"connected"});
    // This runs on every connection, so a reconnect logs in again by itself with the next id.
    if (auto_login) {
      CThostFtdcReqUserLoginField req{};
      api->ReqUserLogin(&req, ++login_id);  // a request from inside a callback
    }
  }
  void OnFrontDisconnected(int reason) override { rec.Add({"disconnected", "", reason}); }
  void OnHeartBeatWarning(int lapse) override { rec.Add({"heartbeat", "", lapse}); }
  void OnRspUserLogin(CThostFtdcRspUserLoginField* a, CThostFtdcRspInfoField* rsp, int id, bool last) override {
    rec.Add(Answer("login", a ? a->TradingDay : "", rsp, id, last, a != nullptr));
  }
  void OnRspError(CThostFtdcRspInfoField* rsp, int id, bool last) override {
    rec.Add(Answer("error", rsp->ErrorMsg, rsp, id, last, false));
  }
  void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* s, CThostFtdcRspInfoField* rsp, int id,
                          bool last) override {
    rec.Add(Answer("sub", s ? s->InstrumentID : "", rsp, id, last, s != nullptr));
  }
  void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* s, CThostFtdcRspInfoField* rsp, int id,
                            bool last) override {
    rec.Add(Answer("unsub", s ? s->InstrumentID : "", rsp, id, last, s != nullptr));
  }
  void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* d) override {
    {
      // The row is stored before its event is added, so a test that has waited for n depth events
      // finds at least n rows. The lock is dropped before the hook runs, which lets the hook block
      // or call the API.
      std::lock_guard<std::mutex> l(depth_mu);
      depths.push_back(*d);
    }
    rec.Add({"depth", d->InstrumentID});
    if (on_depth) on_depth(d);
  }
};

class TdSpi final : public CThostFtdcTraderSpi {
 public:
  Recorder rec;
  std::vector<CThostFtdcExchangeField> exchanges;  // written on the callback thread, read after a Wait
  void OnFrontConnected() override { rec.Add({"connected"}); }
  void OnFrontDisconnected(int reason) override { rec.Add({"disconnected", "", reason}); }
  void OnRspAuthenticate(CThostFtdcRspAuthenticateField* a, CThostFtdcRspInfoField* rsp, int id,
                         bool last) override {
    rec.Add(Answer("auth", a ? a->AppID : "", rsp, id, last, a != nullptr));
  }
  void OnRspUserLogin(CThostFtdcRspUserLoginField* a, CThostFtdcRspInfoField* rsp, int id, bool last) override {
    rec.Add(Answer("login", a ? a->TradingDay : "", rsp, id, last, a != nullptr));
  }
  void OnRspUserLogout(CThostFtdcUserLogoutField* a, CThostFtdcRspInfoField* rsp, int id, bool last) override {
    rec.Add(Answer("logout", a ? a->UserID : "", rsp, id, last, a != nullptr));
  }
  void OnRspQryExchange(CThostFtdcExchangeField* r, CThostFtdcRspInfoField* rsp, int id, bool last) override {
    // Stored before the event is added: the recorder's lock then makes the row visible to a test
    // that has waited for that event.
    if (r) exchanges.push_back(*r);
    rec.Add(Answer("exchange", r ? r->ExchangeID : "", rsp, id, last, r != nullptr));
  }
  void OnRspQryProduct(CThostFtdcProductField* r, CThostFtdcRspInfoField* rsp, int id, bool last) override {
    rec.Add(Answer("product", r ? r->ProductID : "", rsp, id, last, r != nullptr));
  }
  void OnRspQryInstrument(CThostFtdcInstrumentField* r, CThostFtdcRspInfoField* rsp, int id, bool last) override {
    rec.Add(Answer("instrument", r ? r->InstrumentID : "", rsp, id, last, r != nullptr));
  }
  void OnRspQryDepthMarketData(CThostFtdcDepthMarketDataField* r, CThostFtdcRspInfoField* rsp, int id,
                               bool last) override {
    rec.Add(Answer("depthq", r ? r->InstrumentID : "", rsp, id, last, r != nullptr));
  }
  void OnRspError(CThostFtdcRspInfoField* rsp, int id, bool last) override {
    rec.Add(Answer("error", rsp->ErrorMsg, rsp, id, last, false));
  }
  void OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* s) override {
    rec.Add({"status", std::string(s->ExchangeID) + "." + s->InstrumentID, s->InstrumentStatus});
  }
};

// Holds the front, both callback objects and both APIs. A test adjusts front_cfg first, then
// starts the front, then the API it needs, because each step reads what the one before it set up.
class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctp_standin::Timings t;
    // Short times keep the tests quick. The front's 20 ms heartbeat lies well under the 100 ms
    // warning, so a warning points to a quiet front.
    t.reconnect_ms = 20;
    t.heartbeat_warning_ms = 100;
    t.heartbeat_timeout_ms = 3000;
    t.release_wait_ms = 300;
    // Must come before StartMd or StartTd, since the values apply only to API objects created
    // later.
    ctp_standin::SetTimings(t);
    front_cfg.trading_day = "20250103";
    front_cfg.heartbeat_ms = 20;
  }
  // The APIs go first, while the callback objects and the front still exist. A test that releases
  // an API itself must set the pointer to null, or it would be released twice here.
  void TearDown() override {
    if (md) md->Release();
    if (td) td->Release();
    if (front) front->Stop();
  }
  void StartFront() {
    front = std::make_unique<SimFront>(front_cfg);
    std::string error;
    ASSERT_TRUE(front->Start(&error)) << error;
  }
  void StartMd() {
    md = CThostFtdcMdApi::CreateFtdcMdApi("");
    ASSERT_NE(md, nullptr);
    // Set before Init, because OnFrontConnected uses it on the callback thread as soon as the link
    // is up.
    mdspi.api = md;
    md->RegisterSpi(&mdspi);
    std::string a = front->md_address();
    md->RegisterFront(a.data());
    // Returns without waiting for the link, unlike StartTd; each test waits for the event it
    // needs.
    md->Init();
  }
  void StartTd() {
    td = CThostFtdcTraderApi::CreateFtdcTraderApi("");
    ASSERT_NE(td, nullptr);
    td->RegisterSpi(&tdspi);
    td->SubscribePublicTopic(THOST_TERT_RESTART);
    td->SubscribePrivateTopic(THOST_TERT_RESTART);
    std::string a = front->td_address();
    td->RegisterFront(a.data());
    td->Init();
    // TdSpi does not log in by itself, and a request made before the link is up returns -1, so the
    // helper waits here.
    ASSERT_TRUE(tdspi.rec.WaitCount("connected", 1));
  }
  // The codes are taken by value because the API wants writable char pointers; the copies live
  // until the call returns.
  int Subscribe(std::vector<std::string> codes, bool unsubscribe = false) {
    std::vector<char*> p;
    for (auto& c : codes) p.push_back(c.data());
    return unsubscribe ? md->UnSubscribeMarketData(p.data(), static_cast<int>(p.size()))
                       : md->SubscribeMarketData(p.data(), static_cast<int>(p.size()));
  }
  void LoginTd(const char* password = "simnow") {
    CThostFtdcReqUserLoginField req{};
    std::strcpy(req.BrokerID, "9999");
    std::strcpy(req.UserID, "000001");
    std::strcpy(req.Password, password);
    // Zero means only that the request was sent. A wrong password passes here as well and shows up
    // in the login callback.
    ASSERT_EQ(td->ReqUserLogin(&req, 1), 0);
  }

  SimFrontConfig front_cfg;
  std::unique_ptr<SimFront> front;
  MdSpi mdspi;
  TdSpi tdspi;
  CThostFtdcMdApi* md = nullptr;
  CThostFtdcTraderApi* td = nullptr;
};

TEST_F(StandinTest, LoginGivesTradingDay) {
  // Logged in by hand once connected, so the day is read before any login
  // however slowly this thread runs.
  mdspi.auto_login = false;
  StartFront();
  StartMd();
  ASSERT_TRUE(mdspi.rec.WaitCount("connected", 1));
  // Before any login the trading day is an empty string, not null.
  EXPECT_STREQ(md->GetTradingDay(), "");
  CThostFtdcReqUserLoginField req{};
  ASSERT_EQ(md->ReqUserLogin(&req, ++mdspi.login_id), 0);
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 1));
  Event e = mdspi.rec.Of("login")[0];
  EXPECT_EQ(e.code, "20250103");
  EXPECT_EQ(e.error, 0);
  // login_id starts at 0 and is incremented before use, so the first request carries 1.
  EXPECT_EQ(e.request, 1);
  EXPECT_TRUE(e.last);
  EXPECT_STREQ(md->GetTradingDay(), "20250103");
  EXPECT_STRNE(CThostFtdcMdApi::GetApiVersion(), "");
}

TEST_F(StandinTest, SubscribeAnswersOncePerCodeLastFlagOnLast) {
  // Without snapshots, the depth events below can come only from the running pushes.
  front_cfg.snapshot_on_subscribe = false;
  front_cfg.push_rate = 50;
  StartFront();
  StartMd();
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 1));
  ASSERT_EQ(Subscribe({"rb2505", "cu2505", "IF2503"}), 0);
  ASSERT_TRUE(mdspi.rec.WaitCount("sub", 3));
  auto subs = mdspi.rec.Of("sub");
  // WaitCount proves at least three answers; this proves there are no more so far.
  ASSERT_EQ(subs.size(), 3u);
  const char* codes[] = {"rb2505", "cu2505", "IF2503"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(subs[i].code, codes[i]);
    EXPECT_EQ(subs[i].error, 0);
    EXPECT_EQ(subs[i].last, i == 2) << i;
  }
  // Pushes follow for every subscribed code, from the reference data.
  ASSERT_TRUE(mdspi.rec.Wait([](const std::vector<Event>& ev) {
    // Counts the codes with at least one push, so neither the order nor an uneven number of pushes
    // matters.
    int seen = 0;
    for (const char* c : {"rb2505", "cu2505", "IF2503"})
      seen += std::any_of(ev.begin(), ev.end(), [&](const Event& e) { return e.what == "depth" && e.code == c; });
    return seen == 3;
  }));
  EXPECT_EQ(front->subscribed_count(), 3);
  {
    std::lock_guard<std::mutex> l(mdspi.depth_mu);
    for (auto& d : mdspi.depths) {
      EXPECT_STREQ(d.TradingDay, "20250103");
      if (std::string(d.InstrumentID) == "IF2503") {
        EXPECT_STREQ(d.ExchangeID, "CFFEX");
      }
      EXPECT_GT(d.LastPrice, 0);
      EXPECT_LT(d.BidPrice1, d.AskPrice1);
    }
  }
  ASSERT_EQ(Subscribe({"rb2505", "cu2505"}, true), 0);
  ASSERT_TRUE(mdspi.rec.WaitCount("unsub", 2));
  auto un = mdspi.rec.Of("unsub");
  EXPECT_FALSE(un[0].last);
  EXPECT_TRUE(un[1].last);
  // The predicate asks the front and not the events, but it is evaluated again only when an event
  // arrives. The pushes for the code still subscribed, IF2503, keep waking it.
  ASSERT_TRUE(mdspi.rec.Wait([&](const std::vector<Event>&) { return front->subscribed_count() == 1; }));
}

TEST_F(StandinTest, InjectedErrorsReachTheCallbacks) {
  StartFront();
  StartMd();
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 1));
  // Only the next answer fails: of two codes in one request the first gets error 16 and the second
  // succeeds. The text goes out in the ANSI code page, as the callbacks deliver it.
  front->FailNext(RequestKind::kSubscribe, 16, ostrevin::Utf8ToAnsi("CTP:找不到合约"));
  ASSERT_EQ(Subscribe({"rb2505", "cu2505"}), 0);
  ASSERT_TRUE(mdspi.rec.WaitCount("sub", 2));
  auto subs = mdspi.rec.Of("sub");
  EXPECT_EQ(subs[0].error, 16);
  // A failed answer still names its code, so the caller can tell which subscription was refused.
  EXPECT_EQ(subs[0].code, "rb2505");
  EXPECT_EQ(subs[1].error, 0);
  EXPECT_TRUE(subs[1].last);

  // No request in this test used id 7; the callback must pass on whatever id the front sends.
  front->SendRspError(Side::kMd, 90, ostrevin::Utf8ToAnsi("查询未就绪"), 7);
  ASSERT_TRUE(mdspi.rec.WaitCount("error", 1));
  auto err = mdspi.rec.Of("error")[0];
  EXPECT_EQ(err.error, 90);
  EXPECT_EQ(err.request, 7);
  EXPECT_EQ(ostrevin::AnsiToUtf8(err.code), "查询未就绪");

  // A refused login after a reconnection: error answer, no row, the
  // trading day of the earlier login stays.
  front->FailNext(RequestKind::kMdLogin, 3, "x");
  front->DropLinks(Side::kMd);
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 2));
  Event refused = mdspi.rec.Of("login")[1];
  EXPECT_EQ(refused.error, 3);
  EXPECT_FALSE(refused.has_row);
  EXPECT_STREQ(md->GetTradingDay(), "20250103");
}

TEST_F(StandinTest, DroppedLinkReportsReadFailureAndReconnects) {
  StartFront();
  StartMd();
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 1));
  front->DropLinks(Side::kMd);
  ASSERT_TRUE(mdspi.rec.WaitCount("disconnected", 1));
  // 0x1001 is the reason for a failed read, as distinct from 0x2001 for a quiet front and 0x2003
  // for a bad packet, which other tests here expect.
  EXPECT_EQ(mdspi.rec.Of("disconnected")[0].error, 0x1001);
  ASSERT_TRUE(mdspi.rec.WaitCount("connected", 2));
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 2));  // logged in again from OnFrontConnected
  // The counter runs on across connections, so the second login carries 2.
  EXPECT_EQ(mdspi.rec.Of("login")[1].request, 2);
}

TEST_F(StandinTest, SilentFrontWarnsThenTimesOut) {
  // Starts from the fixture's values and shortens only the timeout. 450 ms leaves room for
  // warnings at 100 ms intervals before the disconnect.
  ctp_standin::Timings t = ctp_standin::GetTimings();
  t.heartbeat_timeout_ms = 450;
  ctp_standin::SetTimings(t);
  front_cfg.heartbeat_ms = 20;
  StartFront();
  StartMd();
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 1));
  front->SetSilent(Side::kMd, true);
  ASSERT_TRUE(mdspi.rec.WaitCount("heartbeat", 1));
  // The lapse is the quiet time in milliseconds, so it is at least the warning period but may be
  // longer.
  EXPECT_GE(mdspi.rec.Of("heartbeat")[0].error, 100);
  ASSERT_TRUE(mdspi.rec.WaitCount("disconnected", 1));
  EXPECT_EQ(mdspi.rec.Of("disconnected")[0].error, 0x2001);
  // The front has to speak again, since the second login below needs an answer.
  front->SetSilent(Side::kMd, false);
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 2));
}

TEST_F(StandinTest, NoCallbackAfterReleaseReturns) {
  front_cfg.push_rate = 0;  // flat out: callbacks are running when Release comes
  StartFront();
  // Held here and not in the fixture, so that it can be destroyed right after Release; md stays
  // null and TearDown leaves this API alone.
  auto spi = std::make_unique<MdSpi>();
  CThostFtdcMdApi* api = CThostFtdcMdApi::CreateFtdcMdApi("");
  spi->api = api;
  api->RegisterSpi(spi.get());
  std::string a = front->md_address();
  api->RegisterFront(a.data());
  api->Init();
  ASSERT_TRUE(spi->rec.WaitCount("login", 1));
  std::vector<std::string> codes = {"rb2505", "cu2505"};
  std::vector<char*> p = {codes[0].data(), codes[1].data()};
  ASSERT_EQ(api->SubscribeMarketData(p.data(), 2), 0);
  // A thousand rows make it likely that a callback is in progress at the moment of Release.
  ASSERT_TRUE(spi->rec.WaitCount("depth", 1000));
  api->Release();
  size_t after = spi->rec.Total();
  std::this_thread::sleep_for(50ms);
  // The total is taken right after Release returns, so a callback during the 50 ms pause would
  // raise it.
  EXPECT_EQ(spi->rec.Total(), after);
  spi.reset();  // the callback object may go at once
  // Leaves time for a stray callback to reach the destroyed object and fail inside this test.
  std::this_thread::sleep_for(20ms);
}

TEST_F(StandinTest, ReleaseAndRequestsFromInsideCallbacksDoNotDeadlock) {
  StartFront();
  StartMd();
  std::atomic<bool> released{false};
  std::atomic<int> depth_calls{0};
  // The hook is set after the login and before the subscription, so no depth callback can read it
  // while it is being assigned.
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 1));
  mdspi.on_depth = [&](CThostFtdcDepthMarketDataField*) {
    // Only the first row acts; a later one would subscribe and release a second time. It is still
    // counted, which the final check needs.
    if (depth_calls++ > 0) return;
    std::string code = "cu2505";
    char* p[] = {code.data()};
    EXPECT_EQ(md->SubscribeMarketData(p, 1), 0);  // a request from the callback thread
    md->Release();                               // takes effect after this callback
    released = true;
  };
  ASSERT_EQ(Subscribe({"rb2505"}), 0);
  // Polls for roughly five seconds at most, so a deadlock ends as a failed assertion below and not
  // as a hang.
  for (int i = 0; i < 5000 && !released; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(released);
  // Already released inside the callback, so TearDown must not do it again.
  md = nullptr;
  std::this_thread::sleep_for(50ms);
  // One call in all: rows that follow the releasing callback must not be delivered.
  EXPECT_EQ(depth_calls.load(), 1);
}

TEST_F(StandinTest, ReleaseUnderALockTheCallbackWantsReturns) {
  front_cfg.push_rate = 100;
  StartFront();
  StartMd();
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 1));
  std::mutex host_lock;
  std::atomic<bool> in_callback{false}, callback_done{false};
  std::atomic<int> after_release{0};
  std::atomic<bool> release_returned{false};
  mdspi.on_depth = [&](CThostFtdcDepthMarketDataField*) {
    // Counted before the early return below, so each callback that starts after Release has
    // returned is seen.
    if (release_returned) ++after_release;
    // exchange lets exactly one callback go on to the lock; others leave at once.
    if (in_callback.exchange(true)) return;
    { std::lock_guard<std::mutex> l(host_lock); }  // blocks while the host releases under it
    callback_done = true;
  };
  // Taken before subscribing, so the first callback is certain to block on it.
  std::unique_lock<std::mutex> l(host_lock);
  ASSERT_EQ(Subscribe({"rb2505"}), 0);
  while (!in_callback) std::this_thread::sleep_for(1ms);
  auto t0 = std::chrono::steady_clock::now();
  md->Release();  // would deadlock if it joined the blocked callback thread
  release_returned = true;
  md = nullptr;
  // With release_wait_ms at 300, Release gives up on the blocked callback long before the 2 s
  // limit.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  // Only now can the blocked callback finish. It uses this test's locals by reference, so the test
  // has to wait for callback_done before it may return.
  l.unlock();
  while (!callback_done) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(after_release.load(), 0);
}

TEST_F(StandinTest, TraderLoginChecksCredentials) {
  StartFront();
  StartTd();
  LoginTd("wrong");
  ASSERT_TRUE(tdspi.rec.WaitCount("login", 1));
  Event bad = tdspi.rec.Of("login")[0];
  EXPECT_EQ(bad.error, ostrevin::simfront::kErrInvalidLogin);
  EXPECT_FALSE(bad.has_row);
  // A refused login leaves the trading day empty.
  EXPECT_STREQ(td->GetTradingDay(), "");

  CThostFtdcReqAuthenticateField auth{};
  std::strcpy(auth.BrokerID, "9999");
  std::strcpy(auth.UserID, "000001");
  std::strcpy(auth.AppID, "simnow_client_test");
  std::strcpy(auth.AuthCode, "bad");
  // Four requests go out without waiting. The first has a known AppID with a wrong code, the
  // second another AppID with the same wrong code, and the third and fourth are each a matching
  // pair. The expected results are therefore two failures and then two successes, found by
  // position.
  ASSERT_EQ(td->ReqAuthenticate(&auth, 1), 0);
  // The desktop program's built-in pair is accepted too, but only whole.
  std::strcpy(auth.AppID, "pfxgmi_awoikk_cwlk");
  ASSERT_EQ(td->ReqAuthenticate(&auth, 2), 0);
  std::strcpy(auth.AuthCode, "5172839465172839");
  ASSERT_EQ(td->ReqAuthenticate(&auth, 3), 0);
  std::strcpy(auth.AppID, "simnow_client_test");
  std::strcpy(auth.AuthCode, "0000000000000000");
  ASSERT_EQ(td->ReqAuthenticate(&auth, 4), 0);
  ASSERT_TRUE(tdspi.rec.WaitCount("auth", 4));
  EXPECT_EQ(tdspi.rec.Of("auth")[0].error, ostrevin::simfront::kErrAuthFailed);
  EXPECT_EQ(tdspi.rec.Of("auth")[1].error, ostrevin::simfront::kErrAuthFailed);
  EXPECT_EQ(tdspi.rec.Of("auth")[2].error, 0);
  EXPECT_EQ(tdspi.rec.Of("auth")[2].code, "pfxgmi_awoikk_cwlk");
  EXPECT_EQ(tdspi.rec.Of("auth")[3].error, 0);
  EXPECT_EQ(tdspi.rec.Of("auth")[3].code, "simnow_client_test");

  LoginTd();
  ASSERT_TRUE(tdspi.rec.WaitCount("login", 2));
  EXPECT_EQ(tdspi.rec.Of("login")[1].error, 0);
  EXPECT_EQ(tdspi.rec.Of("login")[1].code, "20250103");
  EXPECT_STREQ(td->GetTradingDay(), "20250103");
  // Every product's status follows the login.
  ASSERT_TRUE(tdspi.rec.WaitCount("status", 49));
  // Sent only after the 49 statuses that follow the login have arrived. The check below looks at
  // the newest event, and a status from that burst arriving later would hide this one.
  front->PushInstrumentStatus("SHFE", "rb", THOST_FTDC_IS_Closed);
  ASSERT_TRUE(tdspi.rec.Wait([](const std::vector<Event>& ev) {
    return !ev.empty() && ev.back().what == "status" && ev.back().code == "SHFE.rb" && ev.back().error == '6';
  }));
}

TEST_F(StandinTest, QueriesAnswerOneCallPerRowAndEmptyAsOneNullRow) {
  StartFront();
  StartTd();
  CThostFtdcQryExchangeField qe{};
  // The call itself returns 0; the refusal arrives as an ordinary answer with an error and the
  // last flag.
  ASSERT_EQ(td->ReqQryExchange(&qe, 1), 0);  // before login: refused
  ASSERT_TRUE(tdspi.rec.WaitCount("exchange", 1));
  EXPECT_EQ(tdspi.rec.Of("exchange")[0].error, ostrevin::simfront::kErrNotLoggedIn);
  EXPECT_TRUE(tdspi.rec.Of("exchange")[0].last);
  LoginTd();
  ASSERT_TRUE(tdspi.rec.WaitCount("login", 1));

  ASSERT_EQ(td->ReqQryExchange(&qe, 2), 0);
  // Seven events: the refusal from before the login, then six exchanges.
  ASSERT_TRUE(tdspi.rec.WaitCount("exchange", 7));
  auto ex = tdspi.rec.Of("exchange");
  // Starts at 1 to skip the refusal, so the last of the six rows is at index 6.
  for (size_t i = 1; i < ex.size(); ++i) {
    EXPECT_EQ(ex[i].request, 2);
    EXPECT_EQ(ex[i].last, i == 6);
  }
  // The refusal carried no row, so this list holds only the six real ones.
  ASSERT_EQ(tdspi.exchanges.size(), 6u);
  EXPECT_STREQ(tdspi.exchanges[2].ExchangeID, "SHFE");
  EXPECT_EQ(tdspi.exchanges[2].ExchangeName, ostrevin::Utf8ToAnsi("上海期货交易所"));

  // All filters are blank, which asks for every instrument.
  CThostFtdcQryInstrumentField qi{};
  ASSERT_EQ(td->ReqQryInstrument(&qi, 3), 0);
  CThostFtdcQryProductField qp{};
  std::strcpy(qp.ExchangeID, "GFEX");
  ASSERT_EQ(td->ReqQryProduct(&qp, 4), 0);
  // Reuses the same struct with one filter set to a code that does not exist, to get the empty
  // answer under id 5.
  std::strcpy(qi.InstrumentID, "no_such");
  ASSERT_EQ(td->ReqQryInstrument(&qi, 5), 0);
  CThostFtdcQryDepthMarketDataField qd{};
  std::strcpy(qd.InstrumentID, "m2505");
  ASSERT_EQ(td->ReqQryDepthMarketData(&qd, 6), 0);
  // All four rows of query 4 must be in before the failure is armed, or it could hit that query
  // and not number 7.
  ASSERT_TRUE(tdspi.rec.WaitCount("product", 4));
  front->FailNext(RequestKind::kQryProduct, 77, "x");
  ASSERT_EQ(td->ReqQryProduct(&qp, 7), 0);
  ASSERT_TRUE(tdspi.rec.WaitCount("product", 5));
  // The instrument answers below have no wait of their own. The test relies on answers coming in
  // request order: query 6 being answered means that 3 and 5 are complete.
  ASSERT_TRUE(tdspi.rec.WaitCount("depthq", 1));

  std::vector<Event> all_ins, empty;
  // Only ids 3 and 5 asked for instruments, so whatever is not 3 belongs to the empty answer.
  for (auto& e : tdspi.rec.Of("instrument")) (e.request == 3 ? all_ins : empty).push_back(e);
  EXPECT_EQ(all_ins.size(), 153u);
  EXPECT_TRUE(all_ins.back().last);
  // Together with the check on the final row, this shows that no earlier row has the last flag.
  EXPECT_EQ(std::count_if(all_ins.begin(), all_ins.end(), [](const Event& e) { return e.last; }), 1);
  ASSERT_EQ(empty.size(), 1u);  // an empty answer: one call, no row, last set
  EXPECT_FALSE(empty[0].has_row);
  EXPECT_TRUE(empty[0].last);
  EXPECT_EQ(empty[0].error, 0);

  auto prods = tdspi.rec.Of("product");
  ASSERT_EQ(prods.size(), 5u);  // GFEX: si, lc, ps, si_o; then the injected failure
  EXPECT_EQ(prods[3].code, "si_o");
  EXPECT_TRUE(prods[3].last);
  EXPECT_EQ(prods[4].error, 77);
  EXPECT_FALSE(prods[4].has_row);

  auto dq = tdspi.rec.Of("depthq");
  ASSERT_EQ(dq.size(), 1u);
  EXPECT_EQ(dq[0].code, "m2505");
  EXPECT_TRUE(dq[0].last);
}

TEST_F(StandinTest, SnapshotAfterSubscriptionAndReplay) {
  // The process id keeps test runs at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("standin_replay_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string csv = (dir / "depth.csv").string();
  {
    std::ofstream f(csv);
    // The rows cover the awkward cases: a night time whose action day is the day before the
    // trading day, a blank exchange, and the largest double as price with a fractional open
    // interest.
    f << "InstrumentID,ExchangeID,TradingDay,ActionDay,UpdateTime,UpdateMillisec,LastPrice,Volume,OpenInterest\n"
         "rb2505,SHFE,20250103,20250102,21:00:00,500,3300,10,1000\n"
         "m2505,,20250103,20250103,21:00:01,0,3000,4,2000\n"
         "rb2505,SHFE,20250103,20250102,21:00:01,0,1.7976931348623157e308,12,1001.5\n";
  }
  front_cfg.replay_csv = csv;
  front_cfg.push_rate = 0;
  StartFront();
  StartMd();
  ASSERT_TRUE(mdspi.rec.WaitCount("login", 1));
  ASSERT_EQ(Subscribe({"rb2505"}), 0);
  ASSERT_TRUE(mdspi.rec.WaitCount("depth", 2));
  // Two rows are expected; the pause gives an unwanted third one time to arrive before the count
  // is checked.
  std::this_thread::sleep_for(30ms);
  {
    std::lock_guard<std::mutex> l(mdspi.depth_mu);
    ASSERT_EQ(mdspi.depths.size(), 2u);  // m2505 is not subscribed
    EXPECT_STREQ(mdspi.depths[0].UpdateTime, "21:00:00");
    EXPECT_EQ(mdspi.depths[0].UpdateMillisec, 500);
    EXPECT_STREQ(mdspi.depths[0].ActionDay, "20250102");
    // Compared exactly: the value must survive reading from text and the trip over the link
    // without any rounding.
    EXPECT_EQ(mdspi.depths[1].LastPrice, 1.7976931348623157e308);
    EXPECT_EQ(mdspi.depths[1].OpenInterest, 1001.5);
  }
  // A late subscriber gets the last row of its code at once: the stale snapshot.
  ASSERT_EQ(Subscribe({"m2505"}), 0);
  ASSERT_TRUE(mdspi.rec.WaitCount("depth", 3));
  {
    std::lock_guard<std::mutex> l(mdspi.depth_mu);
    EXPECT_STREQ(mdspi.depths[2].InstrumentID, "m2505");
    // The blank exchange from the file is passed on as it is, not filled in from elsewhere.
    EXPECT_STREQ(mdspi.depths[2].ExchangeID, "");
  }
  std::filesystem::remove_all(dir);
}

// A front that answers every connection with the given bytes.
class RawFront {
 public:
  explicit RawFront(std::string bytes) : bytes_(std::move(bytes)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one; getsockname reads it back for the
    // address.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    ::listen(fd_, 4);
    socklen_t len = sizeof(sa);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    address_ = "tcp://127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // Accept fails once the destructor has shut the socket down, which ends the thread.
        if (c < 0) return;
        // MSG_NOSIGNAL turns a send to a client that has already gone into an error; otherwise the
        // signal would end the test program.
        ssize_t n = ::send(c, bytes_.data(), bytes_.size(), MSG_NOSIGNAL);
        (void)n;
        std::lock_guard<std::mutex> l(mu_);
        // Kept open until destruction: closing at once could make the client report a failed read
        // and not the bad packet under test.
        clients_.push_back(c);
      }
    });
  }
  ~RawFront() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes accept
    // After the join no other thread touches clients_, so the loop below needs no lock.
    thread_.join();
    ::close(fd_);
    for (int c : clients_) ::close(c);
  }
  std::string address_;

 private:
  std::string bytes_;
  int fd_ = -1;
  std::thread thread_;
  std::mutex mu_;
  std::vector<int> clients_;
};

TEST_F(StandinTest, MalformedFramesBreakTheLinkAsABadPacket) {
  ctp_wire::Header unknown{};
  // The length is zero and so consistent; only the type is wrong.
  unknown.type = 999;
  ctp_wire::Header huge{};
  huge.type = ctp_wire::kRtnDepth;
  // One byte over the limit and no body sent, so the API has to refuse on the header alone and not
  // wait for the rest.
  huge.length = ctp_wire::kMaxBody + 1;
  ctp_wire::Header short_record{};
  short_record.type = ctp_wire::kRtnDepth;
  short_record.flags = ctp_wire::kHasRecord;
  // Four bytes do arrive, so the frame is complete but far too short for a depth record.
  short_record.length = 4;
  for (const ctp_wire::Header& h : {unknown, huge, short_record}) {
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof(h));
    if (h.length == 4) bytes += "abcd";
    RawFront raw(bytes);
    MdSpi spi;
    // No login is sent, since this front would not answer it.
    spi.auto_login = false;
    CThostFtdcMdApi* api = CThostFtdcMdApi::CreateFtdcMdApi("");
    spi.api = api;
    api->RegisterSpi(&spi);
    api->RegisterFront(raw.address_.data());
    api->Init();
    ASSERT_TRUE(spi.rec.WaitCount("disconnected", 1)) << h.type;
    // Each reconnect receives the same bytes and may add further disconnects, so only the first
    // one is examined.
    EXPECT_EQ(spi.rec.Of("disconnected")[0].error, 0x2003) << h.type;
    EXPECT_EQ(spi.rec.Of("depth").size(), 0u);
    // Released before spi and raw leave scope at the end of the round, so no callback can reach a
    // destroyed object.
    api->Release();
  }
}

TEST(StandinCreate, FlowFolderMustExist) {
  EXPECT_EQ(CThostFtdcMdApi::CreateFtdcMdApi("/no/such/folder/"), nullptr);
  // Here the missing folder is the parent of the last part, and creation fails just as it does for
  // a path ending in a slash.
  EXPECT_EQ(CThostFtdcTraderApi::CreateFtdcTraderApi("/no/such/folder/td"), nullptr);
  CThostFtdcMdApi* md = CThostFtdcMdApi::CreateFtdcMdApi("/tmp/");
  ASSERT_NE(md, nullptr);
  md->Release();  // before Init: nothing runs, nothing leaks
  CThostFtdcTraderApi* td = CThostFtdcTraderApi::CreateFtdcTraderApi("");
  ASSERT_NE(td, nullptr);
  CThostFtdcQryExchangeField q{};
  // Without Init there is no link, so the request fails at once through its return value and no
  // callback is involved.
  EXPECT_EQ(td->ReqQryExchange(&q, 1), -1);  // not connected
  td->Release();
}

}  // namespace
