// Callbacks of the trader API: connection, authentication and login, the
// three downloads, depth answers, errors and trading-status pushes.
#include <cstring>

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/core/quote_pool.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/main_contracts.h"
#include "OstrevinService/service/trader/trader_state.h"
#include "common/codepage.h"
#include "common/text.h"

namespace ostrevin {

using trader::Credentials;
using trader::Text;

namespace {

// Per thread, so a callback running on the API's thread is invisible to a ConnectTrade made from a
// host thread at the same moment.
thread_local CustomTradeSpi* t_callbackSpi = nullptr;

// Marks the running callback's object for this thread, so a ConnectTrade
// called from inside it knows not to release that API here.
class CallbackScope {
 public:
  // Remembers the object that was current before, so a callback nested in another on the same
  // thread restores the outer one when it ends.
  explicit CallbackScope(CustomTradeSpi* spi) : spi_(spi), previous_(t_callbackSpi) {
    spi_->EnterCallback();
    t_callbackSpi = spi;
  }
  ~CallbackScope() {
    t_callbackSpi = previous_;
    spi_->LeaveCallback();  // the last touch: the object may go right after
  }

 private:
  CustomTradeSpi* spi_;
  CustomTradeSpi* previous_;
};

// The scope is a named local, so it lasts until the callback returns, including the early return
// for a retired object.
#define TRADER_CALLBACK_ENTRY()  \
  CallbackScope scope_(this);    \
  if (retired()) return

// Writes one answer's rows in one transaction; returns how many were
// handed to the writer (failed writes count too).
template <typename Row, typename Keep>
size_t WriteRows(BaseInfoDb& db, const std::vector<Row>& rows, int kind, Keep keep) {
  EnsureBaseDbOpen(db);  // a failure makes the writes below fail quietly
  size_t count = 0;
  // The filter runs inside the transaction, so rejected rows cost no write and are missing from
  // the count.
  db.RunTransaction([&] {
    for (const Row& row : rows) {
      if (!keep(row)) continue;
      db.WriteReferenceRow(kind, &row);
      ++count;
    }
    return true;
  });
  return count;
}

// One call of a query answer: the row joins the answer in progress; true
// when that answer is now complete. A call without a row does nothing; an
// error ends the answer, keeping its rows for the next one (keepOnError) or
// dropping them.
template <typename Row>
bool Collect(std::vector<Row>* rows, const Row* row, const CThostFtdcRspInfoField* info, bool isLast,
             bool keepOnError) {
  // Tested before the error and the last flag, so a final call with a null row neither completes
  // the answer nor drops the rows gathered so far.
  if (!row) return false;
  if (IsRspError(info)) {
    if (!keepOnError) rows->clear();
    return false;
  }
  rows->push_back(*row);
  return isLast;
}

}  // namespace

namespace trader {
CustomTradeSpi* CurrentCallbackSpi() { return t_callbackSpi; }
}  // namespace trader

bool IsRspError(const CThostFtdcRspInfoField* info) {
  // Logs as a side effect, so call it once per answer. A true result also proves that info is not
  // null, which the callers rely on when they read ErrorID afterwards.
  if (!info || info->ErrorID == 0) return false;
  WriteLogf("QVAPI消息：CTP交易响应错误，错误ID=%d，错误信息=%s", info->ErrorID, Text(info->ErrorMsg).c_str());
  return true;
}

void CustomTradeSpi::OnFrontConnected() {
  TRADER_CALLBACK_ENTRY();
  trader::State& s = *state_;
  Credentials c;
  // The state moves on before the event is posted, because the host may call LoginTrade from
  // inside that event and must then find the new connection.
  const trader::State::FrontStep step = s.FrontConnected(&c);
  PostHostEvent(EventTdFrontConnected, 1, reinterpret_cast<intptr_t>(GbkLiteral("QVAPI消息：CTP接口准备就绪，等待认证!")),
                false);
  WriteLogf("QVAPI消息：CTP交易前置机连接成功,等待认证登录");
  if (retired()) return;  // the host replaced this API from inside the event
  if (step.authenticate) {
    CThostFtdcReqAuthenticateField req{};
    CopyField(req.BrokerID, c.brokerId);
    CopyField(req.UserID, c.userId);
    CopyField(req.AuthCode, c.authCode);
    CopyField(req.AppID, c.appId);
    int id = s.NextRequestId(trader::State::kAuthRequest);
    int r = api_->ReqAuthenticate(&req, id);
    // Wipes the authentication code from the stack; unlike a plain memset, this call is not
    // optimised away.
    explicit_bzero(&req, sizeof req);
    if (step.reconnect)
      WriteLogf("QVAPI消息：重新发起交易客户端认证请求，请求ID:%d", id);
    else
      WriteLogf("QVAPI消息：发起交易客户端认证请求，请求ID:%d", id);
    // Nonzero means the request was not sent, so no answer will come to end the wait; the state is
    // told here instead.
    if (r != 0) {
      s.AuthenticationFailed(false);
      WriteLogf("QVAPI错误：交易客户端认证请求发送失败，返回码：%d", r);
    }
  } else if (step.relogin) {
    // Reached on a reconnection that needs no authentication. If the send fails, the pending mark
    // is taken back, since no answer would clear it.
    if (trader::SendLogin(api_, c, s.NextRequestId(trader::State::kReloginRequest)) != 0) s.LoginNotPending();
  }
}

void CustomTradeSpi::OnFrontDisconnected(int nReason) {
  TRADER_CALLBACK_ENTRY();
  // Recorded before the post, so a host that reacts inside the event already finds the connection
  // marked as broken.
  state_->FrontDisconnected();
  PostHostEvent(EventTdDisconnected, 1, nReason, false);
  WriteLogf("QVAPI消息：CTP交易断开连接，断开原因码:%d", nReason);
}

void CustomTradeSpi::OnHeartBeatWarning(int nTimeLapse) {
  TRADER_CALLBACK_ENTRY();
  const bool disconnected = state_->Disconnected();
  PostHostEvent(EventTdHeartbeatWarning, 1, nTimeLapse, false);
  WriteLogf("QVAPI警告：CTP交易心跳超时警告，已持续无应答毫秒数:%d，当前断开标记:%s", nTimeLapse,
            GbkLiteral(disconnected ? "已断开" : "连接正常"));
}

void CustomTradeSpi::OnRspAuthenticate(CThostFtdcRspAuthenticateField* field, CThostFtdcRspInfoField* info,
                                       int requestId, bool) {
  TRADER_CALLBACK_ENTRY();
  trader::State& s = *state_;
  // A null field short-circuits the test, so info is read below only when IsRspError has shown it
  // to be present.
  if (!field || IsRspError(info)) {
    s.AuthenticationFailed(field != nullptr);
    if (!field)
      WriteLogf("QVAPI警告：CTP交易认证响应空指针");
    else
      WriteLogf("QVAPI错误：CTP认证失败，错误ID:%d,错误信息:%s,请求ID:%d", info->ErrorID, Text(info->ErrorMsg).c_str(),
                requestId);
    return;
  }
  Credentials c;
  // True when a login should follow now, for example one the host asked for while authentication
  // was still pending; c then carries its credentials.
  const bool login = s.Authenticated(&c);
  PostHostEvent(EventTdAuthenticated, 1, reinterpret_cast<intptr_t>(GbkLiteral("QXAPI消息：CTP交易客户端认证成功!")),
                false);
  WriteLogf("QVAPI消息：CTP认证成功，经纪商ID:%s,客户端ID:%s,请求ID:%d", Text(field->BrokerID).c_str(),
            Text(field->UserID).c_str(), requestId);
  // retired() is asked again because the host may have replaced the API from inside the event just
  // posted. The order of the tests also keeps a request number from being used up when no login
  // goes out.
  if (login && !retired() && trader::SendLogin(api_, c, s.NextRequestId(trader::State::kReloginRequest)) != 0)
    s.LoginNotPending();
}

void CustomTradeSpi::OnRspUserLogin(CThostFtdcRspUserLoginField* field, CThostFtdcRspInfoField* info, int requestId,
                                    bool) {
  TRADER_CALLBACK_ENTRY();
  trader::State& s = *state_;
  if (!field) {
    s.LoginNotPending();
    WriteLogf("QVAPI警告：CTP交易登录响应空指针");
    return;
  }
  if (IsRspError(info)) {
    WriteLogf("QVAPI错误：CTP登录失败，错误ID:%d,错误信息:%s,请求ID:%d", info->ErrorID, Text(info->ErrorMsg).c_str(),
              requestId);
  } else {
    std::string day = Text(field->TradingDay);
    // A malformed day such as "2025013", with seven digits, leaves the stored trading day as it
    // was.
    if (IsEightDigits(day.c_str())) s.tradingDay().Set(day.c_str());
    CThostFtdcRspUserLoginField copy = *field;
    PostHostEventRecord(EventTdLogin, 1, &copy, sizeof copy);
    WriteLogf("QVAPI消息：CTP交易登录成功！交易日:%s FrontID:%d SessionID:%d MaxOrderRef:%s 经纪商:%s 用户:%s 请求ID:%d",
              day.c_str(), field->FrontID, field->SessionID, Text(field->MaxOrderRef).c_str(),
              Text(field->BrokerID).c_str(), Text(field->UserID).c_str(), requestId);
  }
  // Runs after a refusal as well as a success, since either one ends the pending login.
  s.LoginAnswered();
}

void CustomTradeSpi::OnRspUserLogout(CThostFtdcUserLogoutField* field, CThostFtdcRspInfoField* info, int requestId,
                                     bool) {
  TRADER_CALLBACK_ENTRY();
  if (!field) {
    WriteLogf("QVAPI警告：CTP交易登出响应空指针");
    return;
  }
  if (IsRspError(info)) {
    WriteLogf("QVAPI错误：CTP交易用户登出失败，错误ID:%d,错误信息:%s,请求ID:%d", info->ErrorID,
              Text(info->ErrorMsg).c_str(), requestId);
    return;
  }
  // Starts zeroed and takes over just the two texts, so bytes behind a terminator in the API's
  // record do not reach the host.
  CThostFtdcUserLogoutField copy{};
  CopyField(copy.BrokerID, Text(field->BrokerID).c_str());
  CopyField(copy.UserID, Text(field->UserID).c_str());
  PostHostEvent(EventTdLogout, 1, reinterpret_cast<intptr_t>(&copy), false);
  WriteLogf("QVAPI消息：CTP交易用户登出成功，经纪商ID:%s 用户ID:%s 请求ID:%d", copy.BrokerID, copy.UserID, requestId);
}

void CustomTradeSpi::OnRspQryExchange(CThostFtdcExchangeField* row, CThostFtdcRspInfoField* info, int, bool isLast) {
  TRADER_CALLBACK_ENTRY();
  // Exchange rows survive an error: they are written together with those of the next answer that
  // completes.
  if (!Collect(&exchanges_, row, info, isLast, true)) return;
  size_t count = WriteRows(state_->db(), exchanges_, kRowExchange, [](const CThostFtdcExchangeField&) { return true; });
  WriteLogf("QVAPI消息：交易所信息入库完成：%zu 条", count);
  exchanges_.clear();
}

void CustomTradeSpi::OnRspQryProduct(CThostFtdcProductField* row, CThostFtdcRspInfoField* info, int, bool isLast) {
  TRADER_CALLBACK_ENTRY();
  if (!Collect(&products_, row, info, isLast, false)) return;
  const bool all = state_->AllProductClasses();
  size_t count = WriteRows(state_->db(), products_, kRowProduct, [all](const CThostFtdcProductField& p) {
    return all || p.ProductClass == THOST_FTDC_PC_Futures;
  });
  WriteLogf("QVAPI消息：更新或插入品种信息：%zu 条", count);
  products_.clear();
}

void CustomTradeSpi::OnRspQryInstrument(CThostFtdcInstrumentField* row, CThostFtdcRspInfoField* info, int,
                                        bool isLast) {
  TRADER_CALLBACK_ENTRY();
  if (!Collect(&instruments_, row, info, isLast, false)) return;
  const bool options = state_->WithOptions();
  size_t count = WriteRows(state_->db(), instruments_, kRowInstrument, [options](const CThostFtdcInstrumentField& i) {
    // Classes other than futures and options are dropped whatever the setting, combinations for
    // example.
    return i.ProductClass == THOST_FTDC_PC_Futures || (options && i.ProductClass == THOST_FTDC_PC_Options);
  });
  WriteLogf("QVAPI消息：合约信息入库完成：%zu 条.", count);
  state_->db().SaveToFile();
  instruments_.clear();
  // clear() alone would keep the capacity of the largest answer for as long as the object lives.
  instruments_.shrink_to_fit();
  state_->db().BuildInstrumentIndex();
}

void CustomTradeSpi::OnRspQryDepthMarketData(CThostFtdcDepthMarketDataField* row, CThostFtdcRspInfoField* info, int,
                                             bool) {
  TRADER_CALLBACK_ENTRY();
  // The last flag is ignored because each row makes an event of its own and nothing is gathered.
  if (!row || IsRspError(info)) return;
  // The block goes back to the pool of the host events it is posted to.
  HostEvents& events = state_->events();
  QuoteSnapshot* block = events.pool().Alloc();
  if (!block) {
    WriteLogf(kQuotePoolFullFormat, kQuotePoolBlocks);
    return;
  }
  // From here the block has to reach Post; a return added in between would have to give it back to
  // the pool.
  ConvertQueriedDepthMarketData(*row, block);
  std::string id = Text(row->InstrumentID);  // released when the post returns; a queued event copies it
  events.Post(EventTdQuote, reinterpret_cast<intptr_t>(id.c_str()), reinterpret_cast<intptr_t>(block), true);
}

void CustomTradeSpi::OnRspError(CThostFtdcRspInfoField* info, int requestId, bool) {
  TRADER_CALLBACK_ENTRY();
  if (!info) {
    WriteLogf("QVAPI警告：CTP通用错误响应空指针！");
    return;
  }
  if (info->ErrorID == 0) return;
  char text[81];
  CopyField(text, Text(info->ErrorMsg).c_str());
  PostHostEvent(EventTdError, info->ErrorID, reinterpret_cast<intptr_t>(text), false);
  WriteLogf("QVAPI错误：CTP交易错误应答，错误ID:%d | 描述:%s | 请求ID:%d", info->ErrorID, text, requestId);
}

void CustomTradeSpi::OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* status) {
  TRADER_CALLBACK_ENTRY();
  if (!status) return;
  // The InstrumentID of a status push is used as a product code, such as "rb", not as a contract
  // like "rb2510".
  std::string exchange = Text(status->ExchangeID), product = Text(status->InstrumentID);
  if (exchange.empty() || product.empty()) return;
  // The host sets this through the last argument of LoginTrade.
  if (state_->IgnoresStatus()) return;
  UpdateProductStatus(state_->db(), exchange.c_str(), product.c_str(), status->InstrumentStatus);
}

}  // namespace ostrevin
