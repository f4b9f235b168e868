#include "OstrevinService/engine/live/md_session.h"

#include "OstrevinService/engine/live/md_spi.h"

namespace ostrevin {

MdSession& Session() {
  static MdSession* session = new MdSession();  // lives until the library unloads
  return *session;
}

DetachedApi DetachApi() {
  MdSession& s = Session();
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

void ReleaseApiLater(DetachedApi d) {
  if (!d.api && !d.spi) return;
  MdSession& s = Session();
  std::lock_guard<std::mutex> lock(s.reaperLock);
  try {
    s.reapers.emplace_back([d] { ReleaseApi(d); });
  } catch (...) {
    // No thread to be had: leak the API rather than release it on its own
    // callback thread.
  }
}

void JoinReleaseThreads() {
  std::vector<std::thread> threads;
  {
    MdSession& s = Session();
    std::lock_guard<std::mutex> lock(s.reaperLock);
    threads.swap(s.reapers);
  }
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

std::string SubscribedListText() {
  MdSession& s = Session();
  std::lock_guard<std::mutex> lock(s.listTextLock);
  return s.subscribedListText;
}

bool InCacheList(const char* instrumentId) {
  MdSession& s = Session();
  std::lock_guard<std::mutex> lock(s.cacheListLock);
  return s.cacheList.count(instrumentId) != 0;
}

}  // namespace ostrevin
