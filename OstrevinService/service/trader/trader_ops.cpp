// The host's operations of the trader client, and its teardown.
#include <chrono>
#include <cstring>

#include "OstrevinService/core/log.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/service/trader/trader_state.h"
#include "common/codepage.h"
#include "common/text.h"

namespace ostrevin {

namespace trader {

// explicit_bzero because a plain memset on an object about to die may be dropped as a dead store.
// It covers the stack copies made for one request as well as the state's own settings.
Credentials::~Credentials() { explicit_bzero(password, sizeof password); }

State::State(BaseInfoDb& database, HostEvents& hostEvents, TradingDay& day)
    : db_(database), events_(hostEvents), tradingDay_(day) {
  // These stand until ConnectTrade passes a non-null value for the field. The user, the password
  // and the flow path have no default and start empty.
  CopyField(settings_.front, kDefaultTradeFront);
  CopyField(settings_.appId, kDefaultAppId);
  CopyField(settings_.authCode, kDefaultAuthCode);
  CopyField(settings_.brokerId, kDefaultBrokerId);
}

// Whole arrays are copied, terminator and tail included; both sides are the same struct, so the
// sizes agree. The caller holds mu_, so a copy can't mix two connections' settings.
void State::CopyCredentialsLocked(Credentials* c) const {
  std::memcpy(c->front, settings_.front, sizeof c->front);
  std::memcpy(c->appId, settings_.appId, sizeof c->appId);
  std::memcpy(c->authCode, settings_.authCode, sizeof c->authCode);
  std::memcpy(c->brokerId, settings_.brokerId, sizeof c->brokerId);
  std::memcpy(c->userId, settings_.userId, sizeof c->userId);
  std::memcpy(c->password, settings_.password, sizeof c->password);
}

void State::UseFlowPath(const char* flowPath, char (&flow)[kTradeFlowPathSize]) {
  MutexLock lock(&mu_);
  if (flowPath) CopyField(flowPath_, flowPath);
  std::memcpy(flow, flowPath_, sizeof flow);
}

void State::BeginConnection(const char* front, const char* appId, const char* authCode, const char* brokerId,
                            const char* userId, char (&frontCopy)[kTradeFrontSize],
                            char (&userCopy)[kTradeUserIdSize]) {
  MutexLock lock(&mu_);
  if (front) CopyField(settings_.front, front);
  if (appId) CopyField(settings_.appId, appId);
  if (authCode) CopyField(settings_.authCode, authCode);
  if (brokerId) CopyField(settings_.brokerId, brokerId);
  if (userId) CopyField(settings_.userId, userId);
  // Evaluated after the copies above because it reads the AppID and AuthCode just stored. With
  // both set it starts false, and AskLogin refuses until Authenticated runs; with either one empty
  // it starts true.
  authenticated_ = !AuthConfiguredLocked();
  disconnected_ = false;
  authPending_ = false;
  loginWanted_ = false;
  loginPending_ = false;
  std::memcpy(frontCopy, settings_.front, sizeof frontCopy);
  std::memcpy(userCopy, settings_.userId, sizeof userCopy);
}

State::LoginStep State::AskLogin(const char* password, bool ignoreStatus, Credentials* c) {
  MutexLock lock(&mu_);
  // Password and choice are stored before the decision, so they are kept even when the answer is
  // kNotAuthenticated. For kAfterAuth this matters: Authenticated later copies out the password
  // stored here.
  if (password) CopyField(settings_.password, password);
  ignoreStatus_ = ignoreStatus;
  LoginStep step = LoginStep::kSend;
  // Must be tested before authenticated_, which FrontConnected leaves false while the request is
  // out. The other way round, a host logging in from inside the connected event would be refused
  // instead of queued.
  if (authPending_) {
    loginWanted_ = true;
    step = LoginStep::kAfterAuth;
  } else if (loginPending_) {
    step = LoginStep::kUnderway;
  } else if (!authenticated_) {
    return LoginStep::kNotAuthenticated;
  }
  CopyCredentialsLocked(c);
  return step;
}

void State::SetIgnoreStatus(bool ignore) {
  MutexLock lock(&mu_);
  ignoreStatus_ = ignore;
}

void State::FillLogout(CThostFtdcUserLogoutField* req) {
  MutexLock lock(&mu_);
  CopyField(req->BrokerID, settings_.brokerId);
  CopyField(req->UserID, settings_.userId);
}

void State::SetAllProductClasses(bool all) {
  MutexLock lock(&mu_);
  allProductClasses_ = all;
}

void State::SetWithOptions(bool options) {
  MutexLock lock(&mu_);
  withOptions_ = options;
}

std::vector<std::thread> State::EndSession() {
  std::vector<std::thread> releasers;
  MutexLock lock(&mu_);
  // Swapped out so that the caller joins without mu_. A release thread waits for a callback to
  // end, and that callback may itself need mu_; joining under the lock could block both.
  releasers.swap(releasers_);
  explicit_bzero(settings_.password, sizeof settings_.password);
  authenticated_ = false;
  disconnected_ = false;
  authPending_ = false;
  loginWanted_ = false;
  loginPending_ = false;
  return releasers;
}

CThostFtdcTraderApi* State::CreateApi(const char* flowPath) {
  // Loaded once, so the pointer tested is the pointer called.
  if (TraderApiFactory f = factory_.load()) return f(flowPath);
  return CThostFtdcTraderApi::CreateFtdcTraderApi(flowPath, true);
}

void State::AttachApi(CThostFtdcTraderApi* api, CustomTradeSpi* spi) {
  WriterLock lock(&apiMu_);
  api_ = api;
  spi_ = spi;
}

void State::DetachApi(CThostFtdcTraderApi** api, CustomTradeSpi** spi) {
  // The exclusive lock waits for requests inside WithApi to return. After this step no request is
  // running on the API taken out, and later ones get -1, so the caller can release it without
  // holding apiMu_. Calling this from within a WithApi request would block on itself.
  WriterLock lock(&apiMu_);
  *api = api_;
  *spi = spi_;
  api_ = nullptr;
  spi_ = nullptr;
  if (*spi) (*spi)->Retire();
}

State::FrontStep State::FrontConnected(Credentials* c) {
  MutexLock lock(&mu_);
  FrontStep step{};
  step.authenticate = AuthConfiguredLocked();
  // disconnected_ is read but not cleared: Authenticated needs it later, and LoginAnswered resets
  // it. After a broken link with authentication configured, the path is FrontDisconnected (true),
  // FrontConnected (authPending_), Authenticated (returns true, so a login goes out),
  // LoginAnswered (false).
  step.reconnect = disconnected_;
  loginWanted_ = false;
  loginPending_ = false;
  if (step.authenticate) {
    authenticated_ = false;
    authPending_ = true;
  } else {
    authenticated_ = true;
    authPending_ = false;
    // Without authentication the first connection gives false and the host logs in itself; after a
    // broken link it gives true and the client repeats the login with the stored password.
    step.relogin = step.reconnect;
    loginPending_ = step.relogin;
  }
  CopyCredentialsLocked(c);
  return step;
}

void State::FrontDisconnected() {
  MutexLock lock(&mu_);
  disconnected_ = true;
  authenticated_ = false;
  authPending_ = false;
  loginWanted_ = false;
  loginPending_ = false;
}

bool State::Disconnected() {
  MutexLock lock(&mu_);
  return disconnected_;
}

void State::AuthenticationFailed(bool answered) {
  MutexLock lock(&mu_);
  authPending_ = false;
  // A login the host asked for meanwhile is dropped, not kept for a later authentication; the host
  // has to call LoginTrade again.
  loginWanted_ = false;
  if (answered) authenticated_ = false;
}

bool State::Authenticated(Credentials* c) {
  MutexLock lock(&mu_);
  authenticated_ = true;
  authPending_ = false;
  // Two reasons share one login: the link had broken, or the host asked while the authentication
  // was pending. loginPending_ then makes a LoginTrade call that arrives before the answer get
  // kUnderway instead of sending a second request.
  bool login = disconnected_ || loginWanted_;
  loginWanted_ = false;
  loginPending_ = login;
  CopyCredentialsLocked(c);
  return login;
}

void State::LoginNotPending() {
  MutexLock lock(&mu_);
  // disconnected_ stays as it is, unlike in LoginAnswered: no answer came, so a reconnection still
  // counts as unfinished and the next connection logs in again.
  loginPending_ = false;
}

void State::LoginAnswered() {
  MutexLock lock(&mu_);
  disconnected_ = false;
  loginPending_ = false;
}

bool State::AllProductClasses() {
  MutexLock lock(&mu_);
  return allProductClasses_;
}

bool State::WithOptions() {
  MutexLock lock(&mu_);
  return withOptions_;
}

bool State::IgnoresStatus() {
  MutexLock lock(&mu_);
  return ignoreStatus_;
}

int SendLogin(CThostFtdcTraderApi* api, const Credentials& c, int requestId) {
  CThostFtdcReqUserLoginField req{};
  CopyField(req.BrokerID, c.brokerId);
  CopyField(req.UserID, c.userId);
  CopyField(req.Password, c.password);
  int r = api->ReqUserLogin(&req, requestId);
  // The request holds a second copy of the password, outside the reach of the Credentials
  // destructor. It is wiped after the call, which reads it through the pointer.
  explicit_bzero(&req, sizeof req);
  return r;
}

}  // namespace trader

using trader::Credentials;

namespace {

// A setting text must fit its field whole; the value itself is not logged
// (it may be a secret).
bool Fits(const char* value, size_t fieldSize, const char* name) {
  // Null means "not given" and passes. The length is in bytes, with one kept for the terminator: a
  // field of 11 takes 10 bytes, or five two-byte GBK characters.
  if (!value) return true;
  size_t n = std::strlen(value);
  if (n < fieldSize) return true;
  WriteLogf("QVAPI错误：交易接口参数%s过长(%zu字节，最多%zu字节)，已拒绝。", name, n, fieldSize - 1);
  return false;
}

// Releases an API, then deletes its callback object once no callback runs
// on it any more (bounded; an object still busy then is left alone rather
// than freed under a running callback).
void ReleaseNow(CThostFtdcTraderApi* api, CustomTradeSpi* spi) {
  if (api) api->Release();
  if (!spi) return;
  // Waits at least 10 seconds in all (10000 sleeps of 1 ms). The loop also ends when the time runs
  // out, so InCallback is asked again before the delete.
  for (int i = 0; i < 10000 && spi->InCallback(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!spi->InCallback()) delete spi;
}

// On that API's own callback thread the release runs on a thread of its
// own (an API cannot be released from inside its callback); StopTrader
// joins it.
void ReleaseApi(trader::State& s, CThostFtdcTraderApi* api, CustomTradeSpi* spi) {
  // DetachApi has already retired an attached object; this call is for one that ConnectTrade made
  // but failed to attach.
  if (spi) spi->Retire();
  if (spi && trader::CurrentCallbackSpi() == spi) {
    try {
      s.StartReleaser([api, spi] { ReleaseNow(api, spi); });
      return;
    } catch (const std::system_error&) {
      // No thread: the release below takes effect when the callback returns.
      if (api) api->Release();
      return;  // the object stays: its callback is still running
    }
  }
  ReleaseNow(api, spi);
}

}  // namespace

void SetTraderApiFactoryForTest(trader::State& trader, TraderApiFactory factory) { trader.SetApiFactory(factory); }

namespace slot {

int ConnectTrade(trader::State& s, const char* front, const char* appId, const char* authCode, const char* brokerId,
                 const char* userId, const char* flowPath) {
  // All texts are checked before anything changes, so a refused call leaves the running connection
  // and the stored settings as they were.
  if (!Fits(front, kTradeFrontSize, "front") || !Fits(appId, kTradeAppIdSize, "AppID") ||
      !Fits(authCode, kTradeAuthCodeSize, "AuthCode") || !Fits(brokerId, kTradeBrokerIdSize, "BrokerID") ||
      !Fits(userId, kTradeUserIdSize, "UserID") || !Fits(flowPath, kTradeFlowPathSize, "flowPath"))
    return kTradeRefused;

  // One client: a running API goes before the new one is made.
  CThostFtdcTraderApi* oldApi;
  CustomTradeSpi* oldSpi;
  // From here until AttachApi there is no current API, and requests from other threads return -1.
  s.DetachApi(&oldApi, &oldSpi);
  ReleaseApi(s, oldApi, oldSpi);

  char flow[kTradeFlowPathSize];
  s.UseFlowPath(flowPath, flow);
  // The host hands texts over in GBK; the file system (and the API's flow
  // files) take UTF-8, as the market-data side does.
  CThostFtdcTraderApi* api = s.CreateApi(AnsiToUtf8(flow).c_str());
  if (!api) {
    WriteLogf("QVAPI消息：创建CTP TradeApi失败,交易接口流水路径错误。");
    return kTradeNoApi;
  }
  // Declared outside the try so that the handler can release whatever had been made by then.
  CustomTradeSpi* spi = nullptr;
  try {
    spi = new CustomTradeSpi(&s, api);
    api->RegisterSpi(spi);
    api->SubscribePublicTopic(THOST_TERT_RESTART);
    api->SubscribePrivateTopic(THOST_TERT_RESTART);
    char frontCopy[kTradeFrontSize];
    char userCopy[kTradeUserIdSize];
    // Flags and API must be in place before Init, which starts the callbacks: FrontConnected reads
    // these settings, and a host that calls LoginTrade from the connected event needs WithApi to
    // find the API.
    s.BeginConnection(front, appId, authCode, brokerId, userId, frontCopy, userCopy);
    s.AttachApi(api, spi);
    api->RegisterFront(frontCopy);
    api->Init();
    WriteLogf("QVAPI消息：交易接口客户端认证，前置地址：%s，用户ID：%s", frontCopy, userCopy);
    return 0;
  } catch (...) {
    // The failure may fall on either side of AttachApi. If the API was attached, this takes it out
    // again; if not, both come back null and the local pointers are used. When new itself throws,
    // spi is still null and just the API is released.
    s.DetachApi(&oldApi, &oldSpi);
    if (!oldApi) oldApi = api, oldSpi = spi;
    ReleaseApi(s, oldApi, oldSpi);
    return kTradeStartFailed;
  }
}

int LoginTrade(trader::State& s, const char* password, bool ignoreStatus) {
  if (!Fits(password, kTradePasswordSize, "password")) {
    // The ignore-status choice takes effect even when the password is refused; the stored password
    // stays unchanged.
    s.SetIgnoreStatus(ignoreStatus);
    return kTradeRefused;
  }
  Credentials c;
  using Step = trader::State::LoginStep;
  Step step = s.AskLogin(password, ignoreStatus, &c);
  if (step == Step::kNotAuthenticated) return -1;
  // Both remaining steps return 0 without sending: the login follows the authentication, or is
  // already out. As with a sent request, 0 says nothing about the login's outcome.
  if (step != Step::kSend) {
    WriteLogf("QVAPI消息：交易接口用户登陆，%s，交易前置：%s",
              GbkLiteral(step == Step::kAfterAuth ? "认证完成后自动登录" : "登录请求已发出"), c.front);
    return 0;
  }
  // The request runs before WithApi returns, so capturing c by reference holds. An id is used up
  // only when there is an API to send on.
  int r = s.WithApi([&](CThostFtdcTraderApi* api) {
    return trader::SendLogin(api, c, s.NextRequestId(trader::State::kLoginRequest));
  });
  WriteLogf("QVAPI消息：交易接口用户登陆，交易前置：%s，返回码：%d", c.front, r);
  return r;
}

int LogoutTrade(trader::State& s) {
  CThostFtdcUserLogoutField req{};
  s.FillLogout(&req);
  // Request id 0 can't coincide with one from NextRequestId, which increments first and so starts
  // at 1.
  int r = s.WithApi([&](CThostFtdcTraderApi* api) { return api->ReqUserLogout(&req, 0); });
  WriteLogf("QVAPI消息：交易接口用户登出请求，返回码：%d", r);
  return r;
}

int QueryExchanges(trader::State& s) {
  // The zeroed record names no exchange, so the query isn't narrowed; the product and instrument
  // queries below do the same.
  CThostFtdcQryExchangeField req{};
  int r = s.WithApi([&](CThostFtdcTraderApi* api) {
    return api->ReqQryExchange(&req, s.NextRequestId(trader::State::kExchangeRequest));
  });
  WriteLogf("QVAPI消息：交易接口请求更新交易所信息，返回码：%d", r);
  return r;
}

int QueryProducts(trader::State& s, bool allProductClasses) {
  // Stored before the request goes out, because the answer arrives on the API's thread and may
  // come before the call returns. The request is the same for both choices; the flag concerns the
  // rows of the answer.
  s.SetAllProductClasses(allProductClasses);
  CThostFtdcQryProductField req{};
  int r = s.WithApi([&](CThostFtdcTraderApi* api) {
    return api->ReqQryProduct(&req, s.NextRequestId(trader::State::kProductRequest));
  });
  WriteLogf("QVAPI消息：交易接口请求更新品种信息，返回码：%d", r);
  return r;
}

int QueryInstruments(trader::State& s, bool withOptions) {
  s.SetWithOptions(withOptions);
  CThostFtdcQryInstrumentField req{};
  int r = s.WithApi([&](CThostFtdcTraderApi* api) {
    return api->ReqQryInstrument(&req, s.NextRequestId(trader::State::kInstrumentRequest));
  });
  WriteLogf("QVAPI消息：交易接口请求更新全部合约信息，返回码：%d", r);
  return r;
}

int QueryDepthMarketData(trader::State& s, const char* instrumentId) {
  if (!Fits(instrumentId, kTradeInstrumentIdSize, "InstrumentID")) return kTradeRefused;
  CThostFtdcQryDepthMarketDataField req{};
  CopyField(req.InstrumentID, instrumentId);
  int r = s.WithApi([&](CThostFtdcTraderApi* api) {
    return api->ReqQryDepthMarketData(&req, s.NextRequestId(trader::State::kDepthRequest));
  });
  WriteLogf("QVAPI消息：交易接口请求查询合约行情，返回码：%d", r);
  return r;
}

void StopTrader(trader::State& s) {
  CThostFtdcTraderApi* api;
  CustomTradeSpi* spi;
  s.DetachApi(&api, &spi);
  ReleaseApi(s, api, spi);
  // After ReleaseApi, which may have just added a release thread that would otherwise be missed.
  // Threads left by earlier ConnectTrade calls are joined here too.
  std::vector<std::thread> releasers = s.EndSession();
  for (std::thread& t : releasers)
    if (t.joinable()) t.join();
}

}  // namespace slot
}  // namespace ostrevin
