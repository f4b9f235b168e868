// Behaviour of the market service page: front choice, account and password,
// the connection (market data and, when ticked, the trader front, each on
// its own thread), the subscription buttons and boxes, and the events of the
// subscribed-quotes list (list 103).
//
// Threads: handlers run on the GUI thread. The two connection threads read
// AppState copies and post the connect button's new state back to the GUI
// thread; both are joined before a new connection starts and when the
// controller goes (before the engine is released).
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "Velquist/pages/settings_access.h"

class ObjectList;
class QWidget;

namespace velquist {

class AppState;
class MarketServicePage;
class OstrevinBridge;
class Prompts;
class QuoteRows;
class SubscribeWorker;

class MarketPageController : public QObject {
 public:
  struct Hooks {
    // Opens the contract picker for the given opener button.
    std::function<void(QWidget* opener)> openPicker;
  };

  MarketPageController(MarketServicePage& page, OstrevinBridge& bridge, AppState& state,
                       SettingsAccess settings, Prompts& prompts, QuoteRows& rows,
                       SubscribeWorker& worker, Hooks hooks);
  ~MarketPageController() override;  // joins the connection threads

  void SetList(ObjectList* list) { list_ = list; }

  void OnMarketFrontSelected(int index);
  void OnTradeFrontSelected(int index);
  void OnAccountChanged(const QString& text);
  void OnPasswordChanged(const QString& text);
  void OnConnectClicked();
  void OnSubscribeClicked();
  void OnUnsubscribeClicked();
  void OnAddCustomContractClicked();
  void OnSyncToCacheClicked(bool checked);
  // Events of list 103; 441201 may come on any thread.
  void OnListEvent(int listId, int event, int a, intptr_t b);

  // Joins the connection threads (they end when their engine call returns).
  void JoinConnectionThreads();

 private:
  void ConnectMarketThread();
  void ConnectTradeThread();

  MarketServicePage& page_;
  OstrevinBridge& bridge_;
  AppState& state_;
  SettingsAccess settings_;
  Prompts& prompts_;
  QuoteRows& rows_;
  SubscribeWorker& worker_;
  Hooks hooks_;
  ObjectList* list_ = nullptr;

  std::atomic<bool> marketConnectedOnce_{false};  // MarketConnectedOnce
  std::thread marketThread_;
  std::thread tradeThread_;
};

}  // namespace velquist
