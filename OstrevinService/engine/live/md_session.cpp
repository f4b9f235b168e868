/*
 * Operates the market-data API handle and the lists and flags around it. InstallApi publishes an
 * API and client pair, StartApi registers the front and runs Init, requests go through the current
 * handle, and DetachApi takes the pair out for release. Calls on the handle hold the API lock
 * shared until they return, so DetachApi waits for them and ReleaseApi cannot pull the object from
 * under them.
 */
#include "OstrevinService/engine/live/md_session.h"

#include <chrono>
#include <cstring>

#include "OstrevinService/engine/live/md_spi.h"
#include "common/text.h"

namespace ostrevin {

void ReleaseApi(DetachedApi d) {
  if (d.api) d.api->Release();
  delete d.spi;
}

void MdSession::MarkDown(bool reconnecting) {
  initialised_ = false;
  connected_ = false;
  loggedIn_ = false;
  // False leaves an earlier reconnecting mark standing.
  if (reconnecting) reconnecting_ = true;
}

bool MdSession::WaitConnected(int ms) {
  MutexLock lock(&connection_);
  return connectionCv_.WaitFor(&connection_, std::chrono::milliseconds(ms), [&] { return connected_.load(); });
}

int MdSession::InstallApi(CThostFtdcMdApi* api, CustomMdSpi* spi) {
  WriterLock lock(&apiLock_);
  api_ = api;
  spi_ = spi;
  apiStarted_ = false;
  // Forgetting the front makes StartApi register it on the new API even when the address is
  // unchanged.
  registeredFront_.clear();
  return ++apiSerial_;
}

DetachedApi MdSession::DetachApi() {
  WriterLock lock(&apiLock_);
  DetachedApi d{api_, spi_};
  api_ = nullptr;
  spi_ = nullptr;
  apiStarted_ = false;
  registeredFront_.clear();
  return d;
}

bool MdSession::HasApi() {
  ReaderLock lock(&apiLock_);
  return api_ != nullptr;
}

MdSession::StartResult MdSession::StartApi(const std::string& front, bool start) {
  ReaderLock lock(&apiLock_);
  if (!api_) return StartResult::kNoApi;
  if (registeredFront_ != front) {
    // RegisterFront takes a non-const char*, so it gets a writable, terminated copy.
    std::vector<char> text(front.begin(), front.end());
    text.push_back('\0');
    api_->RegisterFront(text.data());
    registeredFront_ = front;
  }
  if (start && !apiStarted_) {
    apiStarted_ = true;
    try {
      api_->Init();
    } catch (...) {
      return StartResult::kThrew;
    }
  }
  return StartResult::kStarted;
}

int MdSession::RequestSubscribe(char** ids, int count, int noApi) {
  MutexLock request(&subscriptionRequest_);
  ReaderLock lock(&apiLock_);
  return api_ ? api_->SubscribeMarketData(ids, count) : noApi;
}

int MdSession::RequestUnsubscribe(char** ids, int count, int noApi) {
  ReaderLock lock(&apiLock_);
  return api_ ? api_->UnSubscribeMarketData(ids, count) : noApi;
}

bool MdSession::ApiTradingDay(char* day) {
  ReaderLock lock(&apiLock_);
  if (!api_) return false;
  CopyField(day, 16, api_->GetTradingDay());
  return true;
}

int MdSession::RequestLogoutForTest() {
  ReaderLock lock(&apiLock_);
  CThostFtdcUserLogoutField out{};
  return api_ ? api_->ReqUserLogout(&out, 1) : -1;
}

void MdSession::ReleaseApiLater(DetachedApi d) {
  if (!d.api && !d.spi) return;
  MutexLock lock(&reaperLock_);
  try {
    reapers_.emplace_back([d] { ReleaseApi(d); });
  } catch (...) {
    // No thread to be had: leak the API rather than release it on its own
    // callback thread.
  }
}

void MdSession::JoinReleaseThreads() {
  std::vector<std::thread> threads;
  {
    MutexLock lock(&reaperLock_);
    // Swapping the list out lets the joins run without reaperLock_, so ReleaseApiLater is not
    // blocked meanwhile; threads it adds then wait for the next call.
    threads.swap(reapers_);
  }
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

bool MdSession::TakeFront(const char* front, size_t limit, std::string* stored) {
  MutexLock lock(&frontLock_);
  if (front && *front) {
    // With a limit of 64, 63 characters pass and 64 are refused, leaving *stored untouched too. A
    // null or empty front just reads the stored one.
    if (std::strlen(front) >= limit) return false;
    front_ = front;
  }
  *stored = front_;
  return true;
}

std::vector<char*> MdSession::FilterSubscribed(char** ids, int count, bool subscribed) {
  std::vector<char*> out;
  MutexLock lock(&subscribedLock_);
  for (int i = 0; i < count; ++i) {
    if (!ids[i] || !*ids[i]) continue;
    bool known = false;
    for (const std::string& id : subscribed_)
      if (id == ids[i]) {
        known = true;
        break;
      }
    // With "a" and "b" subscribed, ids "b", "c" give "b" for true and "c" for false. The result
    // holds the caller's own pointers, so it must not outlive ids.
    if (known == subscribed) out.push_back(ids[i]);
  }
  return out;
}

std::string MdSession::SubscribedListText() {
  MutexLock lock(&listTextLock_);
  return subscribedListText_;
}

void MdSession::SetSubscribedListTextForTest(const std::string& text) {
  MutexLock lock(&listTextLock_);
  subscribedListText_ = text;
}

void MdSession::SetCacheList(const std::string& text) {
  MutexLock lock(&cacheListLock_);
  cacheList_.clear();
  size_t start = 0;
  // For "a,,b" the pieces start at 0, 2 and 3; the one at 2 is empty and skipped. The last piece
  // ends at size 4, so start becomes 5 and the loop stops. Empty text leaves the set empty.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) cacheList_.insert(text.substr(start, comma - start));
    start = comma + 1;
  }
}

bool MdSession::InCacheList(const char* instrumentId) {
  MutexLock lock(&cacheListLock_);
  return cacheList_.count(instrumentId) != 0;
}

size_t MdSession::CacheListSize() {
  MutexLock lock(&cacheListLock_);
  return cacheList_.size();
}

}  // namespace ostrevin
