#include "OstrevinService/engine/live/md_session.h"

#include "OstrevinService/engine/live/md_spi.h"

namespace ostrevin {

DetachedApi MdSession::DetachApi() {
  MdSession& s = *this;
  std::unique_lock<std::shared_mutex> lock(s.apiLock);
  DetachedApi d{s.api, s.spi};
  s.api = nullptr;
  s.spi = nullptr;
  s.apiStarted = false;
  s.registeredFront.clear();
  return d;
}

void ReleaseApi(DetachedApi d) {
  if (d.api) d.api->Release();
  delete d.spi;
}

void MdSession::ReleaseApiLater(DetachedApi d) {
  if (!d.api && !d.spi) return;
  MdSession& s = *this;
  std::lock_guard<std::mutex> lock(s.reaperLock);
  try {
    s.reapers.emplace_back([d] { ReleaseApi(d); });
  } catch (...) {
    // No thread to be had: leak the API rather than release it on its own
    // callback thread.
  }
}

void MdSession::JoinReleaseThreads() {
  std::vector<std::thread> threads;
  {
    MdSession& s = *this;
    std::lock_guard<std::mutex> lock(s.reaperLock);
    threads.swap(s.reapers);
  }
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

std::string MdSession::SubscribedListText() {
  MdSession& s = *this;
  std::lock_guard<std::mutex> lock(s.listTextLock);
  return s.subscribedListText;
}

bool MdSession::InCacheList(const char* instrumentId) {
  MdSession& s = *this;
  std::lock_guard<std::mutex> lock(s.cacheListLock);
  return s.cacheList.count(instrumentId) != 0;
}

}  // namespace ostrevin
