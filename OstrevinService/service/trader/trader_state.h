// The state of one trader client, shared by the operations (trader_ops.cpp)
// and the callbacks (trade_spi.cpp). The engine owns one (object/engine.h);
// only the module looks inside.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/core/trading_day.h"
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

// The trader client's state. The settings and the login flags sit under
// mu_ and change only through the steps below, each one whole under it; the
// API and its callback object sit under apiMu_. Requests are sent outside
// both; the lines are written by the callers, after the step.
class State {
 public:
  // A client writing its downloads into db, raising its quote events
  // through events and making its login's day the engine's tradingDay; all
  // three outlive it.
  State(BaseInfoDb& db, HostEvents& events, TradingDay& tradingDay);
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  BaseInfoDb& db() { return db_; }
  HostEvents& events() { return events_; }
  TradingDay& tradingDay() { return tradingDay_; }

  // --- The host's operations (trader_ops.cpp).

  // Stores flowPath when given, and copies the stored one into flow.
  void UseFlowPath(const char* flowPath, char (&flow)[kTradeFlowPathSize]) EXCLUDES(mu_);
  // A new connection: stores each setting given (null keeps the stored
  // one) and starts the login flags afresh: with authentication configured
  // the front connection authenticates first, without it a login may go
  // out at once. Copies the front and the user out for the log line.
  void BeginConnection(const char* front, const char* appId, const char* authCode, const char* brokerId,
                       const char* userId, char (&frontCopy)[kTradeFrontSize],
                       char (&userCopy)[kTradeUserIdSize]) EXCLUDES(mu_);

  // What LoginTrade does with its call.
  enum class LoginStep {
    kSend,              // send the login now
    kAfterAuth,         // an authentication is pending: its answer logs in
    kUnderway,          // the client sent a login itself: wait for its answer
    kNotAuthenticated,  // no login may be sent
  };
  // Stores the password (when given) and the ignore-status choice and says
  // what to do; c is filled unless kNotAuthenticated.
  LoginStep AskLogin(const char* password, bool ignoreStatus, Credentials* c) EXCLUDES(mu_);
  void SetIgnoreStatus(bool ignore) EXCLUDES(mu_);
  // The stored BrokerID and UserID into a logout request.
  void FillLogout(CThostFtdcUserLogoutField* req) EXCLUDES(mu_);
  // The choices of the next downloads' rows.
  void SetAllProductClasses(bool all) EXCLUDES(mu_);
  void SetWithOptions(bool options) EXCLUDES(mu_);
  // StopTrader: forgets the password and the login flags; returns the
  // release threads for the caller to join.
  std::vector<std::thread> EndSession() EXCLUDES(mu_);

  // Starts run on a thread of its own, joined by EndSession's caller.
  // Throws std::system_error when no thread can be made.
  template <typename Run>
  void StartReleaser(Run run) EXCLUDES(mu_) {
    MutexLock lock(&mu_);
    releasers_.emplace_back(std::move(run));
  }

  // --- The API and its callback object.

  // Makes an API through the test factory, or CTP's own.
  CThostFtdcTraderApi* CreateApi(const char* flowPath);
  void SetApiFactory(TraderApiFactory factory) { factory_.store(factory); }
  // Installs api and spi as the current ones.
  void AttachApi(CThostFtdcTraderApi* api, CustomTradeSpi* spi) EXCLUDES(apiMu_);
  // Takes the current API and callback object out (either may be null)
  // and retires the callback object.
  void DetachApi(CThostFtdcTraderApi** api, CustomTradeSpi** spi) EXCLUDES(apiMu_);
  // Sends one request on the current API, holding it for the call; -1
  // without one.
  template <typename Send>
  int WithApi(Send send) EXCLUDES(apiMu_) {
    ReaderLock lock(&apiMu_);
    return api_ ? send(api_) : -1;
  }

  // The request ids, one sequence per kind.
  enum Request { kAuthRequest, kLoginRequest, kReloginRequest, kExchangeRequest, kProductRequest,
                 kInstrumentRequest, kDepthRequest, kRequestKinds };
  int NextRequestId(Request kind) { return ++requests_[kind]; }

  // --- The callbacks' steps (trade_spi.cpp).

  struct FrontStep {
    bool authenticate;  // send an authentication
    bool relogin;       // no authentication: send the login of a reconnection
    bool reconnect;     // the link had broken since the last login answer
  };
  // The front connected: what to send next, with c filled for it. Set
  // before the connected event: the host may call LoginTrade from inside it.
  FrontStep FrontConnected(Credentials* c) EXCLUDES(mu_);
  void FrontDisconnected() EXCLUDES(mu_);
  bool Disconnected() EXCLUDES(mu_);
  // The authentication request did not go out, or was answered without
  // success (answered: with a record, which also revokes the login).
  void AuthenticationFailed(bool answered) EXCLUDES(mu_);
  // The authentication succeeded: true when a login is to go out now (c is
  // filled for it).
  bool Authenticated(Credentials* c) EXCLUDES(mu_);
  // The login the client sent itself failed to go out or came back empty.
  void LoginNotPending() EXCLUDES(mu_);
  // A login answer came (success or error).
  void LoginAnswered() EXCLUDES(mu_);
  bool AllProductClasses() EXCLUDES(mu_);
  bool WithOptions() EXCLUDES(mu_);
  bool IgnoresStatus() EXCLUDES(mu_);

 private:
  void CopyCredentialsLocked(Credentials* c) const REQUIRES(mu_);
  // True when AppID and AuthCode are both set.
  bool AuthConfiguredLocked() const REQUIRES(mu_) {
    return settings_.appId[0] != '\0' && settings_.authCode[0] != '\0';
  }

  BaseInfoDb& db_;
  HostEvents& events_;
  TradingDay& tradingDay_;

  Mutex mu_;
  Credentials settings_ GUARDED_BY(mu_);  // the connection settings and the password
  char flowPath_[kTradeFlowPathSize] GUARDED_BY(mu_) = {};
  bool authenticated_ GUARDED_BY(mu_) = false;  // a login may be sent
  bool disconnected_ GUARDED_BY(mu_) = false;   // the link broke since the last login answer
  bool authPending_ GUARDED_BY(mu_) = false;    // an authentication request awaits its answer
  bool loginWanted_ GUARDED_BY(mu_) = false;    // the host asked to log in while authPending_
  bool loginPending_ GUARDED_BY(mu_) = false;   // the client sent a login itself; awaiting the answer
  bool ignoreStatus_ GUARDED_BY(mu_) = false;
  bool allProductClasses_ GUARDED_BY(mu_) = false;
  bool withOptions_ GUARDED_BY(mu_) = false;
  // APIs released away from their callback thread.
  std::vector<std::thread> releasers_ GUARDED_BY(mu_);

  // The current API and callback object. Readers that call the API hold
  // apiMu_ shared; ConnectTrade and StopTrader swap them holding it
  // exclusive and release the old ones after letting go of it.
  SharedMutex apiMu_;
  CThostFtdcTraderApi* api_ GUARDED_BY(apiMu_) = nullptr;
  CustomTradeSpi* spi_ GUARDED_BY(apiMu_) = nullptr;

  std::atomic<int> requests_[kRequestKinds] = {};
  std::atomic<TraderApiFactory> factory_{nullptr};  // tests: makes the APIs
};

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
