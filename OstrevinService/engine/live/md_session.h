// State of the market-data connection of one engine, shared by the CTP
// adapter CustomMdSpi (callbacks) and the connection operations of the
// engine object.
//
// Lock order: callback lock, answers lock, subscribed-list lock,
// quoteStateLock, list-text lock. The connection lock is taken before the
// subscribed-list lock and never together with the callback lock. The API
// lock guards the handle only: users hold it shared for the time of one
// call; the releaser swaps the handle out under it exclusively and calls
// Release after unlocking, never on the API's own callback thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "OstrevinService/core/settings.h"
#include "ctp/ctp_api.h"

namespace ostrevin {

class CustomMdSpi;

// Swaps the API and client out of the session (the caller releases them
// with ReleaseApi outside every lock the callbacks take).
struct DetachedApi {
  CThostFtdcMdApi* api = nullptr;
  CustomMdSpi* spi = nullptr;
};
// Release, then delete the client (no callback arrives after Release).
void ReleaseApi(DetachedApi d);

struct MdSession {
  // Takes the API and client out of the session (for ReleaseApi).
  DetachedApi DetachApi();
  // ReleaseApi on a thread of its own (for the API's own callback thread).
  void ReleaseApiLater(DetachedApi d);
  // Joins the release threads handed off so far.
  void JoinReleaseThreads();
  // The comma-separated subscribed list as last handed to the host.
  std::string SubscribedListText();
  // Instruments processed while caching of all subscribed ones is off.
  bool InCacheList(const char* instrumentId);

  std::mutex connection;                 // market-data connection lock
  std::condition_variable connectionCv;  // signalled when connected is set
  std::atomic<bool> initialised{false};
  std::atomic<bool> connected{false};
  std::atomic<bool> loggedIn{false};
  std::atomic<bool> reconnecting{false};

  std::shared_mutex apiLock;
  CThostFtdcMdApi* api = nullptr;  // under apiLock
  CustomMdSpi* spi = nullptr;      // under apiLock
  bool apiStarted = false;         // Init of this API was called (under apiLock)
  std::string registeredFront;     // last front registered on this API (under apiLock)
  int apiSerial = 0;               // number of the API, the result of Init

  std::mutex frontLock;
  std::string front = kDefaultFrontAddress;  // market-data front, at most 63 characters

  std::mutex subscriptionRequest;  // around every SubscribeMarketData

  std::mutex subscribedLock;
  std::vector<std::string> subscribed;  // in order, no duplicates

  std::mutex callbackLock;
  std::mutex answersLock;
  std::map<int, std::vector<std::string>> subscribeAnswers, unsubscribeAnswers;

  std::mutex listTextLock;
  std::string subscribedListText;

  std::atomic<int> subscribedCount{0};
  std::atomic<bool> writtenSinceSubscription{false};
  // The 200-instrument rule switched caching of all instruments off.
  std::atomic<bool> cacheAllLimited{false};
  std::atomic<int> loginRequestCounter{0};

  std::mutex cacheListLock;
  std::unordered_set<std::string> cacheList;

  // Releases handed over by the logout answer (run off the callback thread).
  std::mutex reaperLock;
  std::vector<std::thread> reapers;
};

}  // namespace ostrevin
