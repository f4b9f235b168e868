// SubscribeBySettings on one serial worker thread, for the subscribe button
// and the automatic subscription after a market-data login alike. A run
// reads the settings file (never a control) and subscribes:
//   every instrument when "all" is set; otherwise the custom list, then
//   (100 ms later) the main contracts, then (1000 ms later) the second-main
//   contracts, each when chosen.
// Requests made while a run waits to start join it; one made during a run
// starts another afterwards. Nothing here waits for the GUI thread.
#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velquist {

struct SubscribeChoice {
  QString codes;        // "SubUserMarketCodes" (empty when missing)
  bool main = false;    // "IsSubMainMarket"
  bool second = false;  // "IsSubSecondMarket"
  bool all = false;     // "IsSubAllMarket"
};

// What a run needs of the engine, so tests can watch the order and pauses.
struct SubscribeCalls {
  std::function<SubscribeChoice()> readChoice;
  std::function<bool()> cacheAll;                       // AppState::SubscribeToCache
  std::function<int(QString& codes, bool cacheAll)> subscribe;
  std::function<QString(int kind)> mainContracts;       // 1 main, 2 second-main
  std::function<QString()> allInstruments;
};

class SubscribeWorker {
 public:
  explicit SubscribeWorker(SubscribeCalls calls);
  ~SubscribeWorker();  // Stop()
  SubscribeWorker(const SubscribeWorker&) = delete;
  SubscribeWorker& operator=(const SubscribeWorker&) = delete;

  // Any thread; returns at once.
  void Request();
  // Ends a pause at once, lets the engine call in progress return and joins
  // the thread; later requests are ignored.
  void Stop();
  // Waits until no run is pending or running (tests).
  void WaitIdle();

 private:
  void Loop();
  void RunOnce();
  // False when stopped during the pause.
  bool Pause(int ms);

  SubscribeCalls calls_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  bool pending_ = false;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velquist
