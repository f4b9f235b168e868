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

Credentials::~Credentials() { explicit_bzero(password, sizeof password); }

State::State(BaseInfoDb& database, HostEvents& hostEvents) : db(database), events(hostEvents) {
  CopyField(settings.front, kDefaultTradeFront);
  CopyField(settings.appId, kDefaultAppId);
  CopyField(settings.authCode, kDefaultAuthCode);
  CopyField(settings.brokerId, kDefaultBrokerId);
}

void CopyCredentialsLocked(const State& s, Credentials* c) {
  std::memcpy(c->front, s.settings.front, sizeof c->front);
  std::memcpy(c->appId, s.settings.appId, sizeof c->appId);
  std::memcpy(c->authCode, s.settings.authCode, sizeof c->authCode);
  std::memcpy(c->brokerId, s.settings.brokerId, sizeof c->brokerId);
  std::memcpy(c->userId, s.settings.userId, sizeof c->userId);
  std::memcpy(c->password, s.settings.password, sizeof c->password);
}

int SendLogin(CThostFtdcTraderApi* api, const Credentials& c, int requestId) {
  CThostFtdcReqUserLoginField req{};
  CopyField(req.BrokerID, c.brokerId);
  CopyField(req.UserID, c.userId);
  CopyField(req.Password, c.password);
  int r = api->ReqUserLogin(&req, requestId);
  explicit_bzero(&req, sizeof req);
  return r;
}

}  // namespace trader

using trader::Credentials;

namespace {

CThostFtdcTraderApi* CreateApi(trader::State& s, const char* flowPath) {
  if (TraderApiFactory f = s.factory.load()) return f(flowPath);
  return CThostFtdcTraderApi::CreateFtdcTraderApi(flowPath, true);
}

// A setting text must fit its field whole; the value itself is not logged
// (it may be a secret).
bool Fits(const char* value, size_t fieldSize, const char* name) {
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
  for (int i = 0; i < 10000 && spi->InCallback(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!spi->InCallback()) delete spi;
}

// On that API's own callback thread the release runs on a thread of its
// own (an API cannot be released from inside its callback); StopTrader
// joins it.
void ReleaseApi(trader::State& s, CThostFtdcTraderApi* api, CustomTradeSpi* spi) {
  if (spi) spi->Retire();
  if (spi && trader::CurrentCallbackSpi() == spi) {
    try {
      MutexLock lock(&s.mu);
      s.releasers.emplace_back([api, spi] { ReleaseNow(api, spi); });
      return;
    } catch (const std::system_error&) {
      // No thread: the release below takes effect when the callback returns.
      if (api) api->Release();
      return;  // the object stays: its callback is still running
    }
  }
  ReleaseNow(api, spi);
}

// Takes the current API and callback object out of the state.
void DetachApi(trader::State& s, CThostFtdcTraderApi** api, CustomTradeSpi** spi) {
  WriterLock lock(&s.apiMu);
  *api = s.api;
  *spi = s.spi;
  s.api = nullptr;
  s.spi = nullptr;
  if (*spi) (*spi)->Retire();
}

// Sends one request on the current API; -1 without one.
template <typename Send>
int WithApi(trader::State& s, Send send) {
  ReaderLock lock(&s.apiMu);
  return s.api ? send(s.api) : -1;
}

}  // namespace

void SetTraderApiFactoryForTest(trader::State& trader, TraderApiFactory factory) { trader.factory.store(factory); }

namespace slot {

int ConnectTrade(trader::State& s, const char* front, const char* appId, const char* authCode, const char* brokerId,
                 const char* userId, const char* flowPath) {
  if (!Fits(front, kTradeFrontSize, "front") || !Fits(appId, kTradeAppIdSize, "AppID") ||
      !Fits(authCode, kTradeAuthCodeSize, "AuthCode") || !Fits(brokerId, kTradeBrokerIdSize, "BrokerID") ||
      !Fits(userId, kTradeUserIdSize, "UserID") || !Fits(flowPath, kTradeFlowPathSize, "flowPath"))
    return kTradeRefused;

  // One client: a running API goes before the new one is made.
  CThostFtdcTraderApi* oldApi;
  CustomTradeSpi* oldSpi;
  DetachApi(s, &oldApi, &oldSpi);
  ReleaseApi(s, oldApi, oldSpi);

  char flow[kTradeFlowPathSize];
  {
    MutexLock lock(&s.mu);
    if (flowPath) CopyField(s.flowPath, flowPath);
    std::memcpy(flow, s.flowPath, sizeof flow);
  }
  // The host hands texts over in GBK; the file system (and the API's flow
  // files) take UTF-8, as the market-data side does.
  CThostFtdcTraderApi* api = CreateApi(s, AnsiToUtf8(flow).c_str());
  if (!api) {
    WriteLogf("QVAPI消息：创建CTP TradeApi失败,交易接口流水路径错误。");
    return kTradeNoApi;
  }
  CustomTradeSpi* spi = nullptr;
  try {
    spi = new CustomTradeSpi(&s, api);
    api->RegisterSpi(spi);
    api->SubscribePublicTopic(THOST_TERT_RESTART);
    api->SubscribePrivateTopic(THOST_TERT_RESTART);
    char frontCopy[kTradeFrontSize];
    char userCopy[kTradeUserIdSize];
    {
      MutexLock lock(&s.mu);
      if (front) CopyField(s.settings.front, front);
      if (appId) CopyField(s.settings.appId, appId);
      if (authCode) CopyField(s.settings.authCode, authCode);
      if (brokerId) CopyField(s.settings.brokerId, brokerId);
      if (userId) CopyField(s.settings.userId, userId);
      // With authentication configured the front connection authenticates
      // first; without it a login may go out at once.
      s.authenticated = !trader::AuthConfiguredLocked(s);
      s.disconnected = false;
      s.authPending = false;
      s.loginWanted = false;
      s.loginPending = false;
      std::memcpy(frontCopy, s.settings.front, sizeof frontCopy);
      std::memcpy(userCopy, s.settings.userId, sizeof userCopy);
    }
    {
      WriterLock lock(&s.apiMu);
      s.api = api;
      s.spi = spi;
    }
    api->RegisterFront(frontCopy);
    api->Init();
    WriteLogf("QVAPI消息：交易接口客户端认证，前置地址：%s，用户ID：%s", frontCopy, userCopy);
    return 0;
  } catch (...) {
    DetachApi(s, &oldApi, &oldSpi);
    if (!oldApi) oldApi = api, oldSpi = spi;
    ReleaseApi(s, oldApi, oldSpi);
    return kTradeStartFailed;
  }
}

int LoginTrade(trader::State& s, const char* password, bool ignoreStatus) {
  if (!Fits(password, kTradePasswordSize, "password")) {
    MutexLock lock(&s.mu);
    s.ignoreStatus = ignoreStatus;
    return kTradeRefused;
  }
  Credentials c;
  bool waiting = false, underway = false;
  {
    MutexLock lock(&s.mu);
    if (password) CopyField(s.settings.password, password);
    s.ignoreStatus = ignoreStatus;
    if (s.authPending) {
      s.loginWanted = true;
      waiting = true;
    } else if (s.loginPending) {
      underway = true;
    } else if (!s.authenticated) {
      return -1;
    }
    trader::CopyCredentialsLocked(s, &c);
  }
  if (waiting || underway) {
    WriteLogf("QVAPI消息：交易接口用户登陆，%s，交易前置：%s",
              GbkLiteral(waiting ? "认证完成后自动登录" : "登录请求已发出"), c.front);
    return 0;
  }
  int r = WithApi(s, [&](CThostFtdcTraderApi* api) { return trader::SendLogin(api, c, ++s.loginRequests); });
  WriteLogf("QVAPI消息：交易接口用户登陆，交易前置：%s，返回码：%d", c.front, r);
  return r;
}

int LogoutTrade(trader::State& s) {
  CThostFtdcUserLogoutField req{};
  {
    MutexLock lock(&s.mu);
    CopyField(req.BrokerID, s.settings.brokerId);
    CopyField(req.UserID, s.settings.userId);
  }
  int r = WithApi(s, [&](CThostFtdcTraderApi* api) { return api->ReqUserLogout(&req, 0); });
  WriteLogf("QVAPI消息：交易接口用户登出请求，返回码：%d", r);
  return r;
}

int QueryExchanges(trader::State& s) {
  CThostFtdcQryExchangeField req{};
  int r = WithApi(s, [&](CThostFtdcTraderApi* api) { return api->ReqQryExchange(&req, ++s.exchangeRequests); });
  WriteLogf("QVAPI消息：交易接口请求更新交易所信息，返回码：%d", r);
  return r;
}

int QueryProducts(trader::State& s, bool allProductClasses) {
  {
    MutexLock lock(&s.mu);
    s.allProductClasses = allProductClasses;
  }
  CThostFtdcQryProductField req{};
  int r = WithApi(s, [&](CThostFtdcTraderApi* api) { return api->ReqQryProduct(&req, ++s.productRequests); });
  WriteLogf("QVAPI消息：交易接口请求更新品种信息，返回码：%d", r);
  return r;
}

int QueryInstruments(trader::State& s, bool withOptions) {
  {
    MutexLock lock(&s.mu);
    s.withOptions = withOptions;
  }
  CThostFtdcQryInstrumentField req{};
  int r = WithApi(s, [&](CThostFtdcTraderApi* api) { return api->ReqQryInstrument(&req, ++s.instrumentRequests); });
  WriteLogf("QVAPI消息：交易接口请求更新全部合约信息，返回码：%d", r);
  return r;
}

int QueryDepthMarketData(trader::State& s, const char* instrumentId) {
  if (!Fits(instrumentId, kTradeInstrumentIdSize, "InstrumentID")) return kTradeRefused;
  CThostFtdcQryDepthMarketDataField req{};
  CopyField(req.InstrumentID, instrumentId);
  int r = WithApi(s, [&](CThostFtdcTraderApi* api) { return api->ReqQryDepthMarketData(&req, ++s.depthRequests); });
  WriteLogf("QVAPI消息：交易接口请求查询合约行情，返回码：%d", r);
  return r;
}

void StopTrader(trader::State& s) {
  CThostFtdcTraderApi* api;
  CustomTradeSpi* spi;
  DetachApi(s, &api, &spi);
  ReleaseApi(s, api, spi);
  std::vector<std::thread> releasers;
  {
    MutexLock lock(&s.mu);
    releasers.swap(s.releasers);
    explicit_bzero(s.settings.password, sizeof s.settings.password);
    s.authenticated = false;
    s.disconnected = false;
    s.authPending = false;
    s.loginWanted = false;
    s.loginPending = false;
  }
  for (std::thread& t : releasers)
    if (t.joinable()) t.join();
}

}  // namespace slot
}  // namespace ostrevin
