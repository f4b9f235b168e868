// Pushes per second from the simulated front through the stand-in market-data
// API to a callback that only counts, over loopback, for 200, 2,000 and
// 20,000 subscribed instruments. Target: at least 500,000 per second.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ctp/ctp_api.h"
#include "ctp/sim_front.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures how many market-data pushes a second get from the simulated front to a callback. Run
// starts a front and an API, waits for the login and the subscription answers, then reads the push
// counter at both ends of a timed window. CountingSpi logs in as soon as the front connects and
// keeps its progress in atomics that Run polls. The program exits with 1 when a size misses the
// target.
class CountingSpi final : public CThostFtdcMdSpi {
 public:
  // Must be set before Init, since OnFrontConnected logs in through it.
  CThostFtdcMdApi* api = nullptr;
  std::atomic<bool> logged_in{false};
  std::atomic<int> answers{0};
  std::atomic<uint64_t> pushes{0};
  void OnFrontConnected() override {
    CThostFtdcReqUserLoginField req{};
    api->ReqUserLogin(&req, 1);
  }
  void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField*, int, bool) override {
    logged_in = true;
  }
  void OnRspSubMarketData(CThostFtdcSpecificInstrumentField*, CThostFtdcRspInfoField*, int, bool) override {
    answers.fetch_add(1, std::memory_order_relaxed);
  }
  void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField*) override {
    // Relaxed order is enough: the counter is read only as a number and publishes no other data.
    pushes.fetch_add(1, std::memory_order_relaxed);
  }
};

// Polls f every millisecond. f is tested before the deadline, so it runs at least once.
template <class F>
bool WaitUntil(F f, std::chrono::seconds limit) {
  auto end = Clock::now() + limit;
  while (!f()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

double Run(int instruments) {
  ostrevin::simfront::SimFrontConfig cfg;
  cfg.push_rate = 0;  // as fast as the link takes them
  cfg.snapshot_on_subscribe = false;
  cfg.enable_td = false;
  ostrevin::simfront::SimFront front(cfg);
  std::string error;
  if (!front.Start(&error)) {
    std::fprintf(stderr, "front: %s\n", error.c_str());
    return 0;
  }
  CountingSpi spi;
  CThostFtdcMdApi* api = CThostFtdcMdApi::CreateFtdcMdApi("");
  spi.api = api;
  api->RegisterSpi(&spi);
  std::string address = front.md_address();
  api->RegisterFront(address.data());
  api->Init();
  // Stays 0 when the login or the answers time out, which main counts as a missed target.
  double rate = 0;
  if (WaitUntil([&] { return spi.logged_in.load(); }, std::chrono::seconds(5))) {
    std::vector<std::string> codes;
    for (int i = 0; i < instruments; ++i) codes.push_back("bench" + std::to_string(i));
    // The pointers are taken only once codes is complete, because growing that vector could move
    // the strings they point into.
    std::vector<char*> ptrs;
    for (auto& c : codes) ptrs.push_back(c.data());
    api->SubscribeMarketData(ptrs.data(), instruments);
    if (WaitUntil([&] { return spi.answers.load() == instruments; }, std::chrono::seconds(10))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // warm up
      uint64_t p0 = spi.pushes.load();
      auto t0 = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      uint64_t p1 = spi.pushes.load();
      // The window is measured, not assumed to be 1.5 s, as a sleep may run over; 900,000 pushes
      // in 1.5 s give 600,000 per second.
      double secs = std::chrono::duration<double>(Clock::now() - t0).count();
      rate = static_cast<double>(p1 - p0) / secs;
    }
  }
  api->Release();
  front.Stop();
  return rate;
}

}  // namespace

int main() {
  bool ok = true;
  for (int n : {200, 2000, 20000}) {
    double rate = Run(n);
    std::printf("ctp pushes, %6d instruments: %10.0f per second%s\n", n, rate, rate >= 500000 ? "" : "  (below 500000)");
    ok = ok && rate >= 500000;
  }
  return ok ? 0 : 1;
}
