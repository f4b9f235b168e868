// The state of one trader client, shared by the operations (trader_ops.cpp)
// and the callbacks (trade_spi.cpp). The engine owns one (object/engine.h);
// only the module looks inside.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/trader/trader_client.h"

namespace ostrevin {
class BaseInfoDb;
}  // namespace ostrevin

namespace ostrevin::trader {

// The connection settings, kept in the state and copied out for one request;
// the password is wiped when a copy goes away.
struct Credentials {
  char front[kTradeFrontSize] = {};
  char appId[kTradeAppIdSize] = {};
  char authCode[kTradeAuthCodeSize] = {};
  char brokerId[kTradeBrokerIdSize] = {};
  char userId[kTradeUserIdSize] = {};
  char password[kTradePasswordSize] = {};
  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials();
};

struct State {
  // A client writing its downloads into db and raising its quote events
  // through events; both outlive it.
  State(BaseInfoDb& db, HostEvents& events);

  BaseInfoDb& db;
  HostEvents& events;

  Mutex mu;
  Credentials settings GUARDED_BY(mu);  // the connection settings and the password
  char flowPath[kTradeFlowPathSize] GUARDED_BY(mu) = {};
  bool authenticated GUARDED_BY(mu) = false;  // a login may be sent
  bool disconnected GUARDED_BY(mu) = false;   // the link broke since the last login answer
  bool authPending GUARDED_BY(mu) = false;    // an authentication request awaits its answer
  bool loginWanted GUARDED_BY(mu) = false;    // the host asked to log in while authPending
  bool loginPending GUARDED_BY(mu) = false;   // the client sent a login itself; awaiting the answer
  bool ignoreStatus GUARDED_BY(mu) = false;
  bool allProductClasses GUARDED_BY(mu) = false;
  bool withOptions GUARDED_BY(mu) = false;
  // APIs released away from their callback thread.
  std::vector<std::thread> releasers GUARDED_BY(mu);

  // The current API and callback object. Readers that call the API hold
  // apiMu shared; ConnectTrade and StopTrader swap them holding it exclusive
  // and release the old ones after letting go of it.
  SharedMutex apiMu;
  CThostFtdcTraderApi* api GUARDED_BY(apiMu) = nullptr;
  CustomTradeSpi* spi GUARDED_BY(apiMu) = nullptr;

  std::atomic<int> authRequests{0};
  std::atomic<int> loginRequests{0};
  std::atomic<int> reloginRequests{0};
  std::atomic<int> exchangeRequests{0};
  std::atomic<int> productRequests{0};
  std::atomic<int> instrumentRequests{0};
  std::atomic<int> depthRequests{0};

  std::atomic<TraderApiFactory> factory{nullptr};  // tests: makes the APIs
};

// Fills c from the stored settings.
void CopyCredentialsLocked(const State& s, Credentials* c) REQUIRES(s.mu);
// True when AppID and AuthCode are both set.
inline bool AuthConfiguredLocked(const State& s) REQUIRES(s.mu) {
  return s.settings.appId[0] != '\0' && s.settings.authCode[0] != '\0';
}

// Sends a login with c's BrokerID, UserID and password.
int SendLogin(CThostFtdcTraderApi* api, const Credentials& c, int requestId);

// The callback object whose callback runs on this thread, or null.
CustomTradeSpi* CurrentCallbackSpi();

// A field of a CTP record as a string, stopping at its terminator or its end.
template <size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(std::string_view(field, strnlen(field, N)));
}

}  // namespace ostrevin::trader
