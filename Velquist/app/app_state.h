// The program-wide state of Velquist: one instance, owned by the program's
// globals (ProgramMain), made on the GUI thread before the engine starts.
//
// Thread rules:
//  - Texts that other threads read (paths, fronts, account, password, keys,
//    code lists) live in AppTexts behind one mutex; Texts() returns a copy
//    (QString copies are cheap and implicitly shared), EditTexts() changes
//    them under the same mutex. Never keep a reference across threads.
//  - Flags and numbers are atomics: any thread may read or set them.
//  - Anything else a page adds here must follow one of these two rules.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace velquist {

// Texts read at start, in the order they are read (the start sequence reads
// them from Velquist.ini; see startup_settings.h). Pages may add fields.
struct AppTexts {
  QString DataPath;       // "OstrevinPath", default <data home>/Ostrevin/
  QString FlowPath;       // <data home>/ApiConData/ (not a setting)
  QString TradeFront;     // "TRADEHOST"+n, n = "TRADEHOSTID"+1
  QString InvestorId;     // "InvesterID"
  QString TradePassword;  // "Password" (sealed on disk)
  QString AppId;          // "APPID"
  QString AuthCode;       // "CTPAutoCode" (sealed on disk)
  QString BrokerId;       // "BrokerID"
  QString MarketFront;    // "HQHOST"+n, n = "DQHQHOSTID"+1
  QString HttpKey;        // "http_Key" (sealed on disk)
  QString DataCenterUrl;  // "QV_szDataCenterUrl", then each data-centre test's address
};

class AppState {
 public:
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // A consistent copy of every text.
  AppTexts Texts() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return texts_;
  }
  // Changes texts under the lock; edit must not call back into AppState.
  void EditTexts(const std::function<void(AppTexts&)>& edit) {
    std::lock_guard<std::mutex> lock(textMutex_);
    edit(texts_);
  }

  // Start-up flags and numbers, in the order they are read.
  std::atomic<bool> TradeFrontSimulated{false};   // "TRADEHOSTSim"+n is "1"
  std::atomic<bool> MarketFrontSimulated{false};  // "HQHOSTSim"+n is "1"
  std::atomic<bool> FileLogOn{true};              // "IsWriteServiceLog"
  std::atomic<bool> AutoRunOn{true};              // "IsAutoRun"
  std::atomic<bool> NightRestartOn{false};        // "IsAutoStartStopNight"
  std::atomic<bool> MorningRestartOn{false};      // "IsAutoStartStopMorning"
  std::atomic<bool> AutoSubscribeOn{false};       // "IsAutoSubInstrument"
  std::atomic<bool> AutoUpdateProductsOn{false};  // "IsAutoUpProInstru"
  std::atomic<bool> AutoUpdateMainOn{false};      // "IsAutoUpMainSecend"
  std::atomic<bool> SubscribeToCache{false};      // "IsSubMarketToCache"
  std::atomic<int> KlineFlushSeconds{5};          // "UpKlineDbSeconds"
  // The last tick flush interval sent to the engine (data centre page).
  std::atomic<int> TickFlushSeconds{4};

  // Login flags, set by the engine-event handler on the delivering thread.
  // Subscribe and Unsubscribe of the bridge refuse to act without
  // MarketLoggedIn.
  std::atomic<bool> MarketLoggedIn{false};
  std::atomic<bool> TradeFrontReady{false};
  std::atomic<bool> TradeLoggedIn{false};

 private:
  mutable std::mutex textMutex_;
  AppTexts texts_;
};

}  // namespace velquist
