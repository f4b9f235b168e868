/*
 * Turns CTP market-data callbacks into session state, log lines and host events. A connection
 * triggers a login request, and a successful login sends the kept subscription list again when
 * reconnecting_ is set, which both a disconnection and a logout do. Handlers that use an Outbox
 * fill it under a lock and flush it after release, so delivery happens with none of their locks
 * held. Subscription answers gather per request id and change the shared list only when the last
 * one arrives; that list is also what a later login resubscribes.
 */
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
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/log_text.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "common/text.h"

namespace ostrevin {

namespace {

// Checked from both sides: 201 subscribed instruments switch the cacheAll setting off, and a fall
// back to 200 may switch it on again.
constexpr int kCacheAllLimit = 200;

// A null info counts as success, as does an ErrorID of 0.
bool Failed(const CThostFtdcRspInfoField* info) { return info && info->ErrorID != 0; }

// Dereferences info unchecked, so callers rule out null first, either through Failed or by their
// own test.
std::string ErrorText(const CThostFtdcRspInfoField* info) {
  return std::string(FieldView(info->ErrorMsg));  // at most 80 bytes: within 255
}

// Puts commas only between entries: {"a", "b"} gives "a,b", and an empty list gives an empty
// string.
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
  // Indexing creates an empty list at a request's first answer, so a request whose answers all
  // fail still has an entry to finish with. The returned reference is valid until the caller
  // erases that entry.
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
    MutexLock lock(&s.connection_);
    out.Post(EventMdFrontConnected, 0, 1);
    s.connected_ = true;
    s.connectionCv_.SignalAll();
    out.Log(LogText("QVAPI消息：CTP行情接口初始化准备就绪！等待用户连接。"));
    CThostFtdcReqUserLoginField request;
    // The request goes out with every field zero: the login carries no user or password.
    std::memset(&request, 0, sizeof request);
    int id = s.loginRequestCounter_.fetch_add(1) + 1;
    // A null api_ gives -1 and so takes the same failure branch as a request the API refuses.
    int rc = api_ ? api_->ReqUserLogin(&request, id) : -1;
    if (rc != 0)
      out.Log(LogText("QVAPI消息：CTP行情断线或重连请求发送失败。"));
    else if (s.reconnecting_)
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
    MutexLock lock(&s.connection_);
    s.loggedIn_ = false;
    // Makes the next successful login resubscribe; subscribed_ itself is left as it is, since it
    // is the source for that.
    s.reconnecting_ = true;
    out.Log(LogText("QVAPI消息：CTP行情服务器断开连接，原因码：%d", nReason));
    out.Post(EventMdDisconnected, 0, nReason);
  }
  out.Flush();
}

void CustomMdSpi::OnHeartBeatWarning(int nTimeLapse) {
  MdSession& s = engine_.session;
  Outbox out;
  {
    MutexLock lock(&s.callbackLock_);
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
    MutexLock lock(&s.connection_);
    if (Failed(pRspInfo)) {
      s.loggedIn_ = false;
      // This path returns without touching reconnecting_, so a later login that succeeds still
      // restores the subscriptions.
      lock.Unlock();
      PostHostEvent(EventMdLogin, 0, reinterpret_cast<intptr_t>(pRspInfo), false);
      return;
    }
    s.loggedIn_ = true;
    std::string front;
    {
      MutexLock f(&s.frontLock_);
      front = s.front_;
    }
    out.Log(LogText("QVAPI消息：已连接到行情服务器，前置地址：%s", front.c_str()));
    if (pRspUserLogin) {
      char day[9];
      CopyField(day, pRspUserLogin->TradingDay);
      engine_.tradingDay.Advance(day);
    }
    if (s.reconnecting_) {
      MutexLock l(&s.subscribedLock_);
      // Copied so that the request can be built and sent after connection_ and subscribedLock_ are
      // released. On a first connection the copy stays empty and the whole resubscription step is
      // skipped.
      resubscribe = s.subscribed_;
    }
  }
  out.Flush();
  if (!resubscribe.empty()) {
    // The API takes an array of mutable char pointers: slots owns the characters and ids points
    // into them. Both are sized up front, because a growing slots could move its strings and leave
    // ids dangling. An id longer than 31 characters is cut to its first 31.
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
      MutexLock request(&s.subscriptionRequest_);
      ReaderLock api(&s.apiLock_);
      // No lock is held between the copy above and this point, so another client may have taken
      // over by now; this one then sends nothing. The reader lock keeps api_ from being detached
      // during the call, as the logout answer clears it under the writer lock.
      if (!s.api_ || s.spi_ != this)
        outcome = kNoApi;
      else
        outcome = s.api_->SubscribeMarketData(ids.data(), static_cast<int>(ids.size())) == 0 ? kSent : kRefused;
    }
    if (outcome == kNoApi)
      WriteLogf("QVAPI警告：行情接口MdApi句柄为空，订阅失败！");
    else if (outcome == kSent)
      WriteLogf("QVAPI消息：断线或重连重新订阅合约成功。");
  }
  s.reconnecting_ = false;
  PostHostEvent(EventMdLogin, 1, reinterpret_cast<intptr_t>(pRspInfo), false);
}

void CustomMdSpi::OnRspUserLogout(CThostFtdcUserLogoutField* pUserLogout, CThostFtdcRspInfoField* pRspInfo,
                                  int, bool) {
  MdSession& s = engine_.session;
  MutexLock lock(&s.callbackLock_);
  if (Failed(pRspInfo)) {
    lock.Unlock();
    WriteLogf("QVAPI消息：CTP行情主动登出失败。");
    PostHostEvent(EventMdLogout, 0, reinterpret_cast<intptr_t>(pRspInfo), false);
    return;
  }
  s.loggedIn_ = false;
  s.connected_ = false;
  s.initialised_ = false;
  s.reconnecting_ = true;
  // Released on another thread: Release waits for this callback to return.
  DetachedApi mine;
  {
    WriterLock api(&s.apiLock_);
    // Detaches only when this client is still the current one; otherwise mine stays as constructed
    // and the successor's API and start state are untouched.
    if (s.spi_ == this) {
      mine = {s.api_, s.spi_};
      s.api_ = nullptr;
      s.spi_ = nullptr;
      s.apiStarted_ = false;
      s.registeredFront_.clear();
    }
  }
  // A local record gives the host event a valid pointer even when pUserLogout is null, in which
  // case it is all zero.
  CThostFtdcUserLogoutField record;
  if (pUserLogout) record = *pUserLogout;
  else std::memset(&record, 0, sizeof record);
  lock.Unlock();
  s.ReleaseApiLater(mine);  // `this` may be deleted from here on
  PostHostEvent(EventMdLogout, 1, reinterpret_cast<intptr_t>(&record), false);
  WriteLogf("QVAPI消息：CTP行情主动登出成功。");
}

void CustomMdSpi::OnRspError(CThostFtdcRspInfoField* pRspInfo, int, bool) {
  if (!pRspInfo) return;
  MdSession& s = engine_.session;
  Outbox out;
  {
    MutexLock lock(&s.callbackLock_);
    std::string message = ErrorText(pRspInfo);
    out.Log(LogText("QVAPI消息：CTP行情接口错误通知，错误码：%d，错误：%s", pRspInfo->ErrorID, message.c_str()));
    // An ErrorID of 0 is still logged but raises no error event.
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
    // Locks nest as callbackLock_, answersLock_, subscribedLock_, here and in the unsubscription
    // answer; keep that order in both, or two threads could deadlock.
    MutexLock callback(&s.callbackLock_);
    MutexLock answers(&s.answersLock_);
    std::vector<std::string>& collected =
        CollectAnswer(s.subscribeAnswers_, nRequestID, *pSpecificInstrument, pRspInfo, EventMdSubscribed, &out);
    if (bIsLast) {
      std::string text;
      int count = 0;
      {
        MutexLock list(&s.subscribedLock_);
        for (const std::string& id : collected) {
          // Skips empty and already listed ids: with "a" subscribed, answers "a", "b" and "" leave
          // "a,b" and a count of 2.
          if (id.empty() || Contains(s.subscribed_, id)) continue;
          s.subscribed_.push_back(id);
          s.writtenSinceSubscription_ = false;
        }
        // Destroys the list that collected refers to, so it must follow the loop.
        s.subscribeAnswers_.erase(nRequestID);
        text = JoinList(s.subscribed_);
        count = static_cast<int>(s.subscribed_.size());
      }
      MutexLock textLock(&s.listTextLock_);
      s.subscribedListText_ = text;
      if (count > kCacheAllLimit && engine_.settings.cacheAll.load()) {
        out.Log(LogText("QVAPI提示：订阅合约数量超出阈值，缓存限流到订阅缓存！"));
        engine_.settings.cacheAll = false;
        // Records that the limit, not the host, switched cacheAll off; the unsubscription answer
        // restores the setting only when this is set.
        s.cacheAllLimited_ = true;
      }
      // Carries the whole subscribed list and its size, not just this request's additions.
      out.PostText(EventMdSubscribed, text, count);
      s.subscribedCount_ = count;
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
    MutexLock callback(&s.callbackLock_);
    MutexLock answers(&s.answersLock_);
    std::vector<std::string>& collected =
        CollectAnswer(s.unsubscribeAnswers_, nRequestID, *pSpecificInstrument, pRspInfo, EventMdUnsubscribed, &out);
    if (bIsLast) {
      std::string text;
      int count = 0;
      {
        MutexLock list(&s.subscribedLock_);
        std::unordered_set<std::string> removed;
        for (const std::string& id : collected) {
          for (auto it = s.subscribed_.begin(); it != s.subscribed_.end(); ++it) {
            if (*it == id) {
              s.subscribed_.erase(it);
              // Only ids that were really in the list get here, so an answer for an unlisted
              // instrument leaves its quote states alone.
              removed.insert(id);
              // The erase invalidated the iterator, so the search has to stop here.
              break;
            }
          }
        }
        if (!removed.empty()) {
          // States are found by their instrument id, whatever exchange their
          // key names. What they have not written yet goes to the writers.
          QuoteStateTable& table = engine_.states;
          StateWriteLock states(&table.lock);
          for (StateIndex i = 0, n = table.IndexCount(); i < n; ++i) {
            QuoteState* st = table.Find(i);
            // An index may hold no state, hence the null test. One id can match several states, so
            // the sweep runs over the whole table.
            if (st && removed.count(st->instrumentId)) {
              // Must precede Erase: both the key and the unwritten data are read from the entry
              // about to go.
              HandOverRetired(engine_.handOvers, TakeUnwritten(table.KeyOf(i), *st));
              table.Erase(i);
            }
          }
        }
        text = JoinList(s.subscribed_);
        count = static_cast<int>(s.subscribed_.size());
      }
      // Example: 201 instruments forced the cache off, one is removed, and 200 brings it back. If
      // the limit never switched it off, it stays off.
      if (count <= kCacheAllLimit && !engine_.settings.cacheAll.load() && s.cacheAllLimited_.load()) {
        out.Log(LogText("QVAPI提示：订阅合约数量回落阈值以内，恢复Tick缓存！"));
        engine_.settings.cacheAll = true;
        s.cacheAllLimited_ = false;
      }
      {
        MutexLock textLock(&s.listTextLock_);
        s.subscribedListText_ = text;
        out.PostText(EventMdUnsubscribed, text, count);
        s.subscribedCount_ = count;
      }
      s.unsubscribeAnswers_.erase(nRequestID);
    }
  }
  out.Flush();
}

// Runs for each pushed quote, so it takes no session lock here and hands the record straight to
// the queueing function.
void CustomMdSpi::OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) {
  if (!pDepthMarketData) return;
  EnqueueDepthQuote(engine_, pDepthMarketData);
}

}  // namespace ostrevin
