#include "OstrevinService/engine/live/md_spi.h"

#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/core/trading_day.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/log_text.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "common/text.h"

namespace ostrevin {

namespace {

constexpr int kCacheAllLimit = 200;

bool Failed(const CThostFtdcRspInfoField* info) { return info && info->ErrorID != 0; }

std::string ErrorText(const CThostFtdcRspInfoField* info) {
  return std::string(FieldView(info->ErrorMsg));  // at most 80 bytes: within 255
}

std::string JoinList(const std::vector<std::string>& list) {
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += ',';
    text += list[i];
  }
  return text;
}

bool Contains(const std::vector<std::string>& list, const std::string& id) {
  for (const std::string& s : list)
    if (s == id) return true;
  return false;
}

// One answer of a (un)subscription request: a success joins the request's
// list, a failure raises the event's error form. Returns the list.
std::vector<std::string>& CollectAnswer(std::map<int, std::vector<std::string>>& answers, int requestId,
                                        const CThostFtdcSpecificInstrumentField& answer,
                                        const CThostFtdcRspInfoField* info, int eventCode, Outbox* out) {
  std::vector<std::string>& collected = answers[requestId];
  if (!Failed(info))
    collected.emplace_back(FieldView(answer.InstrumentID));
  else
    out->PostText(eventCode, ErrorText(info), info->ErrorID);
  return collected;
}

}  // namespace

void CustomMdSpi::OnFrontConnected() {
  MdSession& s = engine_.session;
  Outbox out;
  {
    std::lock_guard<std::mutex> lock(s.connection);
    out.Post(EventMdFrontConnected, 0, 1);
    s.connected = true;
    s.connectionCv.notify_all();
    out.Log(LogText("QVAPI消息：CTP行情接口初始化准备就绪！等待用户连接。"));
    CThostFtdcReqUserLoginField request;
    std::memset(&request, 0, sizeof request);
    int id = s.loginRequestCounter.fetch_add(1) + 1;
    int rc = api_ ? api_->ReqUserLogin(&request, id) : -1;
    if (rc != 0)
      out.Log(LogText("QVAPI消息：CTP行情断线或重连请求发送失败。"));
    else if (s.reconnecting)
      out.Log(LogText("QVAPI消息：CTP行情断线或重连请求成功，等待恢复订阅合约。"));
    else
      out.Log(LogText("QVAPI消息：CTP行情连接服务器成功，等待订阅合约。"));
  }
  out.Flush();
}

void CustomMdSpi::OnFrontDisconnected(int nReason) {
  MdSession& s = engine_.session;
  Outbox out;
  {
    std::lock_guard<std::mutex> lock(s.connection);
    s.loggedIn = false;
    s.reconnecting = true;
    out.Log(LogText("QVAPI消息：CTP行情服务器断开连接，原因码：%d", nReason));
    out.Post(EventMdDisconnected, 0, nReason);
  }
  out.Flush();
}

void CustomMdSpi::OnHeartBeatWarning(int nTimeLapse) {
  MdSession& s = engine_.session;
  Outbox out;
  {
    std::lock_guard<std::mutex> lock(s.callbackLock);
    out.Log(LogText("QVAPI消息：行情服务器心跳超时警告，超时：%d", nTimeLapse));
    out.Post(EventMdHeartbeatWarning, 0, nTimeLapse);
  }
  out.Flush();
}

void CustomMdSpi::OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin, CThostFtdcRspInfoField* pRspInfo,
                                 int, bool) {
  MdSession& s = engine_.session;
  Outbox out;
  std::vector<std::string> resubscribe;
  {
    std::unique_lock<std::mutex> lock(s.connection);
    if (Failed(pRspInfo)) {
      s.loggedIn = false;
      lock.unlock();
      PostHostEvent(EventMdLogin, 0, reinterpret_cast<intptr_t>(pRspInfo), false);
      return;
    }
    s.loggedIn = true;
    std::string front;
    {
      std::lock_guard<std::mutex> f(s.frontLock);
      front = s.front;
    }
    out.Log(LogText("QVAPI消息：已连接到行情服务器，前置地址：%s", front.c_str()));
    if (pRspUserLogin) {
      char day[9];
      CopyField(day, pRspUserLogin->TradingDay);
      AdvanceCurrentTradingDay(day);
    }
    if (s.reconnecting) {
      std::lock_guard<std::mutex> l(s.subscribedLock);
      resubscribe = s.subscribed;
    }
  }
  out.Flush();
  if (!resubscribe.empty()) {
    std::vector<std::string> slots(resubscribe.size());
    std::vector<char*> ids(resubscribe.size());
    for (size_t i = 0; i < resubscribe.size(); ++i) {
      slots[i] = resubscribe[i].substr(0, 31);
      ids[i] = slots[i].data();
    }
    // Logged after both locks are released: the host may call back (a
    // Subscribe of its own takes the request lock).
    enum { kSent, kNoApi, kRefused } outcome;
    {
      std::lock_guard<std::mutex> request(s.subscriptionRequest);
      std::shared_lock<std::shared_mutex> api(s.apiLock);
      if (!s.api || s.spi != this)
        outcome = kNoApi;
      else
        outcome = s.api->SubscribeMarketData(ids.data(), static_cast<int>(ids.size())) == 0 ? kSent : kRefused;
    }
    if (outcome == kNoApi)
      WriteLogf("QVAPI警告：行情接口MdApi句柄为空，订阅失败！");
    else if (outcome == kSent)
      WriteLogf("QVAPI消息：断线或重连重新订阅合约成功。");
  }
  s.reconnecting = false;
  PostHostEvent(EventMdLogin, 1, reinterpret_cast<intptr_t>(pRspInfo), false);
}

void CustomMdSpi::OnRspUserLogout(CThostFtdcUserLogoutField* pUserLogout, CThostFtdcRspInfoField* pRspInfo,
                                  int, bool) {
  MdSession& s = engine_.session;
  std::unique_lock<std::mutex> lock(s.callbackLock);
  if (Failed(pRspInfo)) {
    lock.unlock();
    WriteLogf("QVAPI消息：CTP行情主动登出失败。");
    PostHostEvent(EventMdLogout, 0, reinterpret_cast<intptr_t>(pRspInfo), false);
    return;
  }
  s.loggedIn = false;
  s.connected = false;
  s.initialised = false;
  s.reconnecting = true;
  // Released on another thread: Release waits for this callback to return.
  DetachedApi mine;
  {
    std::unique_lock<std::shared_mutex> api(s.apiLock);
    if (s.spi == this) {
      mine = {s.api, s.spi};
      s.api = nullptr;
      s.spi = nullptr;
      s.apiStarted = false;
      s.registeredFront.clear();
    }
  }
  CThostFtdcUserLogoutField record;
  if (pUserLogout) record = *pUserLogout;
  else std::memset(&record, 0, sizeof record);
  lock.unlock();
  s.ReleaseApiLater(mine);  // `this` may be deleted from here on
  PostHostEvent(EventMdLogout, 1, reinterpret_cast<intptr_t>(&record), false);
  WriteLogf("QVAPI消息：CTP行情主动登出成功。");
}

void CustomMdSpi::OnRspError(CThostFtdcRspInfoField* pRspInfo, int, bool) {
  if (!pRspInfo) return;
  MdSession& s = engine_.session;
  Outbox out;
  {
    std::lock_guard<std::mutex> lock(s.callbackLock);
    std::string message = ErrorText(pRspInfo);
    out.Log(LogText("QVAPI消息：CTP行情接口错误通知，错误码：%d，错误：%s", pRspInfo->ErrorID, message.c_str()));
    if (pRspInfo->ErrorID != 0) out.PostText(EventMdError, message, pRspInfo->ErrorID);
  }
  out.Flush();
}

void CustomMdSpi::OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
  if (!pSpecificInstrument) return;
  MdSession& s = engine_.session;
  Outbox out;
  {
    std::lock_guard<std::mutex> callback(s.callbackLock);
    std::lock_guard<std::mutex> answers(s.answersLock);
    std::vector<std::string>& collected =
        CollectAnswer(s.subscribeAnswers, nRequestID, *pSpecificInstrument, pRspInfo, EventMdSubscribed, &out);
    if (bIsLast) {
      std::string text;
      int count = 0;
      {
        std::lock_guard<std::mutex> list(s.subscribedLock);
        for (const std::string& id : collected) {
          if (id.empty() || Contains(s.subscribed, id)) continue;
          s.subscribed.push_back(id);
          s.writtenSinceSubscription = false;
        }
        s.subscribeAnswers.erase(nRequestID);
        text = JoinList(s.subscribed);
        count = static_cast<int>(s.subscribed.size());
      }
      std::lock_guard<std::mutex> textLock(s.listTextLock);
      s.subscribedListText = text;
      if (count > kCacheAllLimit && engine_.settings.cacheAll.load()) {
        out.Log(LogText("QVAPI提示：订阅合约数量超出阈值，缓存限流到订阅缓存！"));
        engine_.settings.cacheAll = false;
        s.cacheAllLimited = true;
      }
      out.PostText(EventMdSubscribed, text, count);
      s.subscribedCount = count;
    }
  }
  out.Flush();
}

void CustomMdSpi::OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                       CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
  if (!pSpecificInstrument) return;
  MdSession& s = engine_.session;
  Outbox out;
  {
    std::lock_guard<std::mutex> callback(s.callbackLock);
    std::lock_guard<std::mutex> answers(s.answersLock);
    std::vector<std::string>& collected =
        CollectAnswer(s.unsubscribeAnswers, nRequestID, *pSpecificInstrument, pRspInfo, EventMdUnsubscribed, &out);
    if (bIsLast) {
      std::string text;
      int count = 0;
      {
        std::lock_guard<std::mutex> list(s.subscribedLock);
        std::unordered_set<std::string> removed;
        for (const std::string& id : collected) {
          for (auto it = s.subscribed.begin(); it != s.subscribed.end(); ++it) {
            if (*it == id) {
              s.subscribed.erase(it);
              removed.insert(id);
              break;
            }
          }
        }
        if (!removed.empty()) {
          // States are found by their instrument id, whatever exchange their
          // key names. What they have not written yet goes to the writers.
          QuoteStateTable& table = engine_.states;
          StateWriteLock states(&table.lock);
          QuoteStateMap& map = table.map;
          for (auto it = map.begin(); it != map.end();) {
            if (removed.count(it->second.instrumentId)) {
              HandOverRetired(engine_.handOvers, TakeUnwritten(it->first, it->second));
              it = map.erase(it);
              ++table.eraseEpoch;
            } else {
              ++it;
            }
          }
        }
        text = JoinList(s.subscribed);
        count = static_cast<int>(s.subscribed.size());
      }
      if (count <= kCacheAllLimit && !engine_.settings.cacheAll.load() && s.cacheAllLimited.load()) {
        out.Log(LogText("QVAPI提示：订阅合约数量回落阈值以内，恢复Tick缓存！"));
        engine_.settings.cacheAll = true;
        s.cacheAllLimited = false;
      }
      {
        std::lock_guard<std::mutex> textLock(s.listTextLock);
        s.subscribedListText = text;
        out.PostText(EventMdUnsubscribed, text, count);
        s.subscribedCount = count;
      }
      s.unsubscribeAnswers.erase(nRequestID);
    }
  }
  out.Flush();
}

void CustomMdSpi::OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) {
  if (!pDepthMarketData) return;
  EnqueueDepthQuote(engine_, pDepthMarketData);
}

}  // namespace ostrevin
