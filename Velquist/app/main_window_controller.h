// The main window's behaviour: creation (OnMainWindowCreated and its
// RestoreControls), navigation by page bar 100 and query-kind bar 101, the
// layout, the first activation, the title-bar commands, the window's end,
// and OnFeedbackMessage, where engine events and the picker's answer meet
// the controls on the GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "Velquist/pages/settings_access.h"

class ObjectList;
class ObjectStatus;
class PlotwickObject;
class QByteArray;
class QWidget;
class TabGroup;

namespace velquist {

class AppState;
class FeedbackSink;
class HostEventDispatcher;
class MainWindow;
class MarketPageController;
class OstrevinBridge;
class Prompts;
class QueryPageController;
class QuoteRows;
class SubscribeWorker;
struct FeedbackMessage;

// The program's component variables, reached through the calls that make
// and read them (the program's variables and loader, or test doubles).
struct PlotwickSlots {
  enum Slot { kList102, kList103, kList104, kList105, kBar101, kBar100, kStatus };
  // Asks the library for the slot's object (nothing without the library).
  std::function<void(Slot)> create;
  // What the slot holds now: a do-nothing stand-in until create made the
  // library's object; null when there is no such slot.
  std::function<PlotwickObject*(Slot)> get;
  std::function<bool(int value, const QString& folder)> createPlotwick;
  QString configFolder;  // where Plotwick.ini goes
};

// Hooks of the pages whose handlers live elsewhere (products, data centre,
// system configuration, contract picker). Each may be empty.
struct PageHooks {
  std::function<void()> productsFirstShown;         // the first visit of 品种合约
  std::function<void()> applyCacheSubscription;     // first activation, auto cache set
  std::function<void()> buildHttpTestUrl;           // first activation
  std::function<void(const QByteArray&)> pickerResult;  // event 8001, GBK codes
  std::function<void(QWidget* opener)> openPicker;  // 添加 buttons
  std::function<void(int id, int event, int a, intptr_t b)> listEvent;  // lists 104, 105
  std::function<void()> restoreAutoRun;             // the autostart box's state
  std::function<void(const FeedbackMessage&)> feedback;  // codes the window does not handle
};

struct MainWindowDeps {
  AppState* state = nullptr;
  SettingsAccess settings;
  OstrevinBridge* bridge = nullptr;
  FeedbackSink* sink = nullptr;
  Prompts* prompts = nullptr;
  QuoteRows* rows = nullptr;
  HostEventDispatcher* dispatcher = nullptr;
  SubscribeWorker* worker = nullptr;
  PlotwickSlots plotwick;
  PageHooks hooks;
  QString dataPath;  // shown in 编辑框_数据目录
};

class MainWindowController : public QObject {
 public:
  static constexpr const char* kAppVersion = "V2026.04.05.018";

  MainWindowController(MainWindow& window, MainWindowDeps deps);
  ~MainWindowController() override;

  MarketPageController& market() { return *market_; }
  QueryPageController& query() { return *query_; }

  // The creation steps, once, on the GUI thread.
  void OnMainWindowCreated();
  void RestoreControls();
  void OnNavigationTab(int barId, int item);
  void OnMainWindowResized();
  void OnMainWindowFirstActivated();
  void OnMainWindowDestroying();
  void OnOnTopClicked();
  void OnFeedbackMessage(const FeedbackMessage& m);
  void OnListEvent(int listId, int event, int a, intptr_t b);

  // The program-wide include-options flag (选择框_全局包含期权); any thread.
  bool IncludeOptions() const { return includeOptions_.load(); }
  void SetIncludeOptions(bool on) { includeOptions_.store(on); }
  bool AlwaysOnTop() const { return alwaysOnTop_; }
  bool ProductsPageShown() const { return productsPageShown_; }
  int TickFlushSeconds() const { return tickFlushSeconds_; }
  QString DataCenterUrl() const;

  ObjectList* List(int id) const;
  ObjectStatus* Status() const;
  TabGroup* Bar(int id) const;

  // Default fronts written on a first run.
  static QString DefaultMarketFront(int n);  // n = 1..12
  static QString DefaultTradeFront(int n);   // n = 1..4

 private:
  void RestoreFronts(bool market);
  void CreateComponents();

  MainWindow& w_;
  MainWindowDeps d_;
  std::unique_ptr<MarketPageController> market_;
  std::unique_ptr<QueryPageController> query_;
  std::atomic<bool> includeOptions_{false};
  bool alwaysOnTop_ = false;
  bool productsPageShown_ = false;
  int tickFlushSeconds_ = 0;
  bool destroyed_ = false;
};

}  // namespace velquist
