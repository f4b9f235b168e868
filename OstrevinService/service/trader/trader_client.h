// The CTP trader client: authentication, login and the reference-data
// downloads (exchanges, products, instruments) into the base database, the
// depth snapshot of one instrument, and the exchanges' trading-status pushes.
// It places no orders.
//
// One client per trader::State (trader_state.h). The connection settings and flags are
// shared between the host's threads and the API's callback thread and live
// under one mutex; requests are sent outside it. The callbacks of an API
// that a later ConnectTrade replaced are ignored.
//
// Authentication: when AppID and AuthCode are both set, every front
// connection (the first one included) is authenticated before a login; a
// LoginTrade that arrives while that is pending keeps its password and the
// login is sent from the authentication answer. Without them the first
// login comes from the host (LoginTrade on EventTdFrontConnected) and a
// reconnection logs in by itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "OstrevinService/core/settings.h"
#include "ctp/ctp_api.h"
#include "ostrevin/records.h"

namespace ostrevin {

namespace trader {
class State;
}  // namespace trader

// Field sizes of the connection settings, terminator included. A longer
// text is refused (with a log line), never cut.
constexpr size_t kTradeFrontSize = 64;
constexpr size_t kTradeAppIdSize = 33;
constexpr size_t kTradeAuthCodeSize = 17;
constexpr size_t kTradeBrokerIdSize = 11;
constexpr size_t kTradeUserIdSize = 16;
constexpr size_t kTradePasswordSize = 41;
constexpr size_t kTradeFlowPathSize = 260;
constexpr size_t kTradeInstrumentIdSize = 81;

// Defaults of the settings the host has not given yet.
constexpr const char* kDefaultTradeFront = kDefaultFrontAddress;
constexpr const char* kDefaultAppId = "simnow_client_";
constexpr const char* kDefaultAuthCode = "5172839465172839";
constexpr const char* kDefaultBrokerId = "9999";

// Results of the operations beyond the trader API's own request results.
constexpr int kTradeRefused = -1;      // a setting text too long (nothing changed), or no API
constexpr int kTradeNoApi = -2;        // ConnectTrade: the API could not be created
constexpr int kTradeStartFailed = -3;  // ConnectTrade: an exception while starting

// True when info is present with an ErrorID other than 0 (and logs it).
bool IsRspError(const CThostFtdcRspInfoField* info);

// A depth answer of the trader API into a snapshot: texts copied, the
// millisecond clamped to 0..999, a negative average price and an open
// interest that is not a finite number (DBL_MAX, NaN) or beyond 64 bits
// give 0, book prices above the upper limit give 0.
void ConvertQueriedDepthMarketData(const CThostFtdcDepthMarketDataField& in, QuoteSnapshot* out);

class CustomTradeSpi final : public CThostFtdcTraderSpi {
 public:
  // The callbacks of api, acting on state (which outlives the object).
  CustomTradeSpi(trader::State* state, CThostFtdcTraderApi* api) : state_(state), api_(api) {}

  void OnFrontConnected() override;
  void OnFrontDisconnected(int nReason) override;
  void OnHeartBeatWarning(int nTimeLapse) override;
  void OnRspAuthenticate(CThostFtdcRspAuthenticateField* field, CThostFtdcRspInfoField* info, int requestId,
                         bool isLast) override;
  void OnRspUserLogin(CThostFtdcRspUserLoginField* field, CThostFtdcRspInfoField* info, int requestId,
                      bool isLast) override;
  void OnRspUserLogout(CThostFtdcUserLogoutField* field, CThostFtdcRspInfoField* info, int requestId,
                       bool isLast) override;
  void OnRspQryExchange(CThostFtdcExchangeField* row, CThostFtdcRspInfoField* info, int requestId,
                        bool isLast) override;
  void OnRspQryProduct(CThostFtdcProductField* row, CThostFtdcRspInfoField* info, int requestId,
                       bool isLast) override;
  void OnRspQryInstrument(CThostFtdcInstrumentField* row, CThostFtdcRspInfoField* info, int requestId,
                          bool isLast) override;
  void OnRspQryDepthMarketData(CThostFtdcDepthMarketDataField* row, CThostFtdcRspInfoField* info, int requestId,
                               bool isLast) override;
  void OnRspError(CThostFtdcRspInfoField* info, int requestId, bool isLast) override;
  void OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* status) override;

  CThostFtdcTraderApi* api() const { return api_; }
  // A replaced object ignores every later callback.
  void Retire() { retired_.store(true, std::memory_order_release); }
  bool retired() const { return retired_.load(std::memory_order_acquire); }
  // Callbacks running on this object right now (entered before they look
  // at retired(), so none is missed once the API is released).
  void EnterCallback() { active_.fetch_add(1, std::memory_order_acq_rel); }
  void LeaveCallback() { active_.fetch_sub(1, std::memory_order_acq_rel); }
  bool InCallback() const { return active_.load(std::memory_order_acquire) != 0; }

 private:
  trader::State* state_;
  CThostFtdcTraderApi* api_;  // the API this object is registered with
  std::atomic<bool> retired_{false};
  std::atomic<int> active_{0};
  // Rows of the answers in progress; touched only on the callback thread.
  std::vector<CThostFtdcExchangeField> exchanges_;
  std::vector<CThostFtdcProductField> products_;
  std::vector<CThostFtdcInstrumentField> instruments_;
};

// Tests: the factory ConnectTrade uses for this client in place of
// CThostFtdcTraderApi::CreateFtdcTraderApi (null restores it).
using TraderApiFactory = CThostFtdcTraderApi* (*)(const char* flowPath);
void SetTraderApiFactoryForTest(trader::State& trader, TraderApiFactory factory);

}  // namespace ostrevin
