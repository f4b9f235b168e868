// Simulated CTP fronts (market data and trader) for tests, benchmarks and
// the simfront program. Binds 127.0.0.1 only. Deterministic under a seed:
// the n-th push of an instrument is the same in every run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ostrevin::simfront {

// Faults a depth push can carry (applied to every push while set).
struct DepthFaults {
  bool dbl_max_prices = false;      // no-value prices (close, settlement, deeper book, ...) as DBL_MAX
  bool empty_exchange_id = false;   // ExchangeID left empty
  bool dce_night_action_day = false;// DCE quotes at night carry the trading day as ActionDay
};

struct SimFrontConfig {
  uint16_t md_port = 0;  // 0: any free port (read it with md_port())
  uint16_t td_port = 0;
  bool enable_md = true;
  bool enable_td = true;
  std::string trading_day = "20250102";  // YYYYMMDD, answered by both logins
  std::string action_day;                // calendar day of the pushes; empty: trading day
  std::string start_time = "09:00:00";   // UpdateTime of each instrument's first push
  uint64_t seed = 1;
  // Pushes per second per subscribed instrument; 0 pushes as fast as the
  // link takes them (benchmarks).
  double push_rate = 2.0;
  // A CSV of depth fields (header row of CThostFtdcDepthMarketDataField
  // member names) replayed in file order instead of the random walk.
  std::string replay_csv;
  // Folder of exchanges.csv, products.csv, instruments.csv; empty: the
  // repository's ctp/data.
  std::string reference_dir;
  int heartbeat_ms = 1000;               // front heartbeat period
  bool snapshot_on_subscribe = true;     // push the last snapshot right after a subscription
  DepthFaults faults;
  bool status_on_login = true;           // push instrument status of every product after a trader login
  // Trader credentials checked by the front.
  std::string broker_id = "9999";
  std::string user_id = "000001";
  std::string password = "simnow";
  std::string app_id = "simnow_client_test";
  std::string auth_code = "0000000000000000";
  // A second AppID and AuthCode pair also accepted: the desktop program's
  // built-in one, so its first start authenticates here (empty: none).
  std::string alt_app_id = "pfxgmi_awoikk_cwlk";
  std::string alt_auth_code = "5172839465172839";
  bool require_authenticate = false;     // refuse a login not preceded by authentication
};

// ErrorIDs of the front's own refusals (texts are GBK, as a front sends).
inline constexpr int kErrInvalidLogin = 3;       // "CTP:不合法的登录"
inline constexpr int kErrNotLoggedIn = 6;        // "CTP:还没有登录"
inline constexpr int kErrNotAuthenticated = 62;  // "CTP:客户端未认证"
inline constexpr int kErrAuthFailed = 63;        // "CTP:客户端认证失败"

enum class Side { kMd = 1, kTd = 2, kBoth = 3 };

// Request kinds whose next answers can be made to fail.
enum class RequestKind {
  kMdLogin, kSubscribe, kUnsubscribe,
  kAuthenticate, kTdLogin, kTdLogout, kQryExchange, kQryProduct, kQryInstrument, kQryDepthMarketData,
};

class SimFront {
 public:
  explicit SimFront(SimFrontConfig config);
  ~SimFront();  // stops
  SimFront(const SimFront&) = delete;
  SimFront& operator=(const SimFront&) = delete;

  // Loads the data, binds and starts the serving threads. False with a
  // reason in *error (may be null) when anything fails.
  bool Start(std::string* error);
  void Stop();  // closes every link and joins; idempotent

  uint16_t md_port() const;
  uint16_t td_port() const;
  std::string md_address() const;  // "tcp://127.0.0.1:<port>"
  std::string td_address() const;

  // Fault injection, effective at once.
  void DropLinks(Side side);            // close every client link (clients see 0x1001)
  void SetSilent(Side side, bool on);   // send nothing at all, heartbeats included
  // The next `count` answers of this kind carry ErrorID error_id and the GBK
  // message; per code for subscriptions, per request otherwise.
  void FailNext(RequestKind kind, int error_id, const std::string& gbk_message, int count = 1);
  void SendRspError(Side side, int error_id, const std::string& gbk_message, int request_id = 0);
  void SetFaults(const DepthFaults& faults);
  // Update times keep advancing by the interval of the rate at Start.
  void SetPushRate(double per_instrument_per_second);
  // Pushes one instrument status to every logged-in trader link.
  void PushInstrumentStatus(const std::string& exchange, const std::string& instrument, char status);

  // Counters.
  uint64_t pushes() const;        // depth pushes written to md links
  int md_links() const;           // open md links
  int td_links() const;
  int subscribed_count() const;   // distinct instruments subscribed on any md link

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrevin::simfront
