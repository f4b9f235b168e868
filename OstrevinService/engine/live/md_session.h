// State of the market-data connection of one engine, shared by the CTP
// adapter CustomMdSpi (the callbacks, which work on the fields directly)
// and the connection operations of the engine object (which use the
// methods below).
//
// Lock order: callback lock, answers lock, subscribed-list lock, the quote
// states' lock, list-text lock. The connection lock is taken before the
// subscribed-list lock and never together with the callback lock. The API
// lock guards the handle only: users hold it shared for the time of one
// call; the releaser swaps the handle out under it exclusively and calls
// Release after unlocking, never on the API's own callback thread.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "OstrevinService/core/mutex.h"
#include "OstrevinService/core/settings.h"
#include "ctp/ctp_api.h"

namespace ostrevin {

class CustomMdSpi;

// The API and client taken out of the session (the caller releases them
// with ReleaseApi outside every lock the callbacks take).
struct DetachedApi {
  CThostFtdcMdApi* api = nullptr;
  CustomMdSpi* spi = nullptr;
};
// Release, then delete the client (no callback arrives after Release).
void ReleaseApi(DetachedApi d);

class MdSession {
 public:
  MdSession() = default;
  MdSession(const MdSession&) = delete;
  MdSession& operator=(const MdSession&) = delete;

  // The connection lock: serialises the connection operations with the
  // connection callbacks. The flags below are atomic and read without it.
  Mutex* connection() RETURN_CAPABILITY(connection_) { return &connection_; }
  bool initialised() const { return initialised_.load(); }
  bool connected() const { return connected_.load(); }
  bool loggedIn() const { return loggedIn_.load(); }
  void SetInitialised(bool on) { initialised_ = on; }
  void SetReconnecting(bool on) { reconnecting_ = on; }
  // Not connected, not logged in, not initialised; reconnecting as given.
  void MarkDown(bool reconnecting);
  // Waits up to ms for the front to be connected.
  bool WaitConnected(int ms) EXCLUDES(connection_);

  // The API handle. InstallApi makes api and spi the current ones and
  // returns the API's number (the result of Init); DetachApi takes them out
  // (for ReleaseApi).
  int InstallApi(CThostFtdcMdApi* api, CustomMdSpi* spi) EXCLUDES(apiLock_);
  DetachedApi DetachApi() EXCLUDES(apiLock_);
  bool HasApi() EXCLUDES(apiLock_);
  // Registers front on the current API when it is not registered yet;
  // start also calls Init of the API once. kNoApi without an API.
  enum class StartResult { kNoApi, kStarted, kThrew };
  StartResult StartApi(const std::string& front, bool start) EXCLUDES(apiLock_);
  // SubscribeMarketData / UnSubscribeMarketData of the current API (under
  // the subscription-request lock); noApi without one.
  int RequestSubscribe(char** ids, int count, int noApi) EXCLUDES(subscriptionRequest_, apiLock_);
  int RequestUnsubscribe(char** ids, int count, int noApi) EXCLUDES(apiLock_);
  // The trading day of the current API into day (16 bytes); false without
  // an API.
  bool ApiTradingDay(char* day) EXCLUDES(apiLock_);
  // ReqUserLogout of the current API (the host has no operation for it);
  // -1 without an API.
  int RequestLogoutForTest() EXCLUDES(apiLock_);
  // ReleaseApi on a thread of its own (for the API's own callback thread).
  void ReleaseApiLater(DetachedApi d) EXCLUDES(reaperLock_);
  // Joins the release threads handed off so far.
  void JoinReleaseThreads() EXCLUDES(reaperLock_);

  // Stores front when one is given (false, nothing stored, when it has
  // limit characters or more) and hands back the stored front.
  bool TakeFront(const char* front, size_t limit, std::string* stored) EXCLUDES(frontLock_);

  // The ids of ids[0..count) (empty ones skipped) that are, or with
  // subscribed false are not, in the subscribed list, in the given order.
  std::vector<char*> FilterSubscribed(char** ids, int count, bool subscribed) EXCLUDES(subscribedLock_);

  // The comma-separated subscribed list as last handed to the host.
  std::string SubscribedListText() EXCLUDES(listTextLock_);
  void SetSubscribedListTextForTest(const std::string& text) EXCLUDES(listTextLock_);
  int subscribedCount() const { return subscribedCount_.load(); }
  void SetSubscribedCountForTest(int n) { subscribedCount_ = n; }
  // Snapshots were written since the last subscription answer.
  bool writtenSinceSubscription() const { return writtenSinceSubscription_.load(); }
  void SetWrittenSinceSubscription() { writtenSinceSubscription_ = true; }
  void SetCacheAllLimited(bool on) { cacheAllLimited_ = on; }

  // The instruments processed while caching of all subscribed ones is off:
  // list is comma-separated, empty pieces skipped.
  void SetCacheList(const std::string& list) EXCLUDES(cacheListLock_);
  bool InCacheList(const char* instrumentId) EXCLUDES(cacheListLock_);
  size_t CacheListSize() EXCLUDES(cacheListLock_);

 private:
  friend class CustomMdSpi;

  Mutex connection_;
  CondVar connectionCv_;  // signalled when connected_ is set
  std::atomic<bool> initialised_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> loggedIn_{false};
  std::atomic<bool> reconnecting_{false};

  SharedMutex apiLock_;
  CThostFtdcMdApi* api_ GUARDED_BY(apiLock_) = nullptr;
  CustomMdSpi* spi_ GUARDED_BY(apiLock_) = nullptr;
  // Init of this API was called, and the last front registered on it: set
  // by the host's connection operations alone (run one at a time) under the
  // lock held shared.
  bool apiStarted_ = false;
  std::string registeredFront_;
  int apiSerial_ GUARDED_BY(apiLock_) = 0;  // number of the API, the result of Init

  Mutex frontLock_;
  std::string front_ GUARDED_BY(frontLock_) = kDefaultFrontAddress;  // at most 63 characters

  Mutex subscriptionRequest_;  // around every SubscribeMarketData

  Mutex subscribedLock_;
  std::vector<std::string> subscribed_ GUARDED_BY(subscribedLock_);  // in order, no duplicates

  Mutex callbackLock_;
  Mutex answersLock_;
  std::map<int, std::vector<std::string>> subscribeAnswers_ GUARDED_BY(answersLock_);
  std::map<int, std::vector<std::string>> unsubscribeAnswers_ GUARDED_BY(answersLock_);

  Mutex listTextLock_;
  std::string subscribedListText_ GUARDED_BY(listTextLock_);

  std::atomic<int> subscribedCount_{0};
  std::atomic<bool> writtenSinceSubscription_{false};
  // The 200-instrument rule switched caching of all instruments off.
  std::atomic<bool> cacheAllLimited_{false};
  std::atomic<int> loginRequestCounter_{0};

  Mutex cacheListLock_;
  std::unordered_set<std::string> cacheList_ GUARDED_BY(cacheListLock_);

  // Releases handed over by the logout answer (run off the callback thread).
  Mutex reaperLock_;
  std::vector<std::thread> reapers_ GUARDED_BY(reaperLock_);
};

}  // namespace ostrevin
