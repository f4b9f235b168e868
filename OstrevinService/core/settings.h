// Switches and intervals the host sets and the workers read. One per engine
// (its state holds it); each is read and written atomically, a change takes
// effect at the next read.
#pragma once

#include <atomic>

namespace ostrevin {

struct Settings {
  std::atomic<bool> storeTicks{true};
  std::atomic<bool> storeSec5{true};
  std::atomic<bool> storeMin1{true};
  std::atomic<bool> storeMin5{true};
  std::atomic<bool> storeDay{true};
  std::atomic<bool> storeMarketCacheDb{true};
  std::atomic<int> tickFlushSeconds{4};
  std::atomic<bool> tickFullMode{false};
  std::atomic<int> klineFlushSeconds{5};
  std::atomic<bool> fileLog{true};
  std::atomic<bool> simulated{false};  // connected to a simulation front
  std::atomic<bool> cacheAll{false};   // cache every subscribed instrument
};

// The market-data and trader fronts before the host passes its own: one
// address for both, on this machine.
constexpr const char* kDefaultFrontAddress = "tcp://127.0.0.1:10130";

}  // namespace ostrevin
