/*
 * Drives the main window: it fills the controls from the settings, creates the lists, bars and
 * status bar, lays them out and passes their events to the page controllers or hooks. The
 * constructor only wires callbacks; OnMainWindowCreated then restores the controls, gives their
 * values to the engine, creates the components and lays out again. After the first show,
 * OnMainWindowFirstActivated starts what the restored boxes ask for. Engine messages come back
 * through OnFeedbackMessage. List, Status and Bar look their slot up at each call, since it can be
 * empty or hold a do-nothing object.
 */
#include "Velquist/app/main_window_controller.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <thread>

#include "common/codepage.h"
#include "ostrevin/host_callback.h"
#include "plotwick/object_list.h"
#include "plotwick/object_status.h"
#include "plotwick/tab_group.h"
#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/main_window.h"
#include "Velquist/engine_link/host_event_dispatch.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/engine_link/quote_rows.h"
#include "Velquist/pages/market_page_controller.h"
#include "Velquist/pages/query_page_controller.h"

namespace velquist {

namespace {

// Packs red into the lowest byte, green into the next and blue above it: Rgb(192, 96, 0) gives
// 0x0060C0. Arguments must be 0 to 255, since a larger value would spill into the next channel.
constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}
uint32_t Colorref(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

constexpr int kPickerResultEvent = 8001;

const QString kMarketSection = QStringLiteral("DQHQHOST");
const QString kTradeSection = QStringLiteral("TRADEHOST");

// Texts of the lists as created (UTF-8 here, GBK at the interface).
struct ListSpec {
  int id;
  const char* titles;
  const char* widths;
  const char* emptyText;
};
// Row i belongs to slot kList102 + i and to entry i of listParents in CreateComponents, so the
// order of all three must change together.
const ListSpec kLists[] = {
    {102, "代码|时间|最新价|涨幅%|涨跌|买一价|买一量|卖一价|卖一量|最高价|最低价|持仓量|成交量|成交额",
     "50|78|48|45|40|48|42|48|42|48|48|45|45|55|-1", "无行情数据！"},
    {103, "代码|时间|最新价|涨幅%|涨跌|买一价|买一量|卖一价|卖一量|最高价|最低价|持仓量|成交量",
     "50|78|50|45|40|50|42|50|42|48|48|58|58|60|-1", "无订阅行情数据！"},
    {104, "合约名称|代码|交易所|品种|类型|合约乘数|最小价位|是否交易|保证金B|保证金S|主/次主力|到期日",
     "68|60|50|40|40|55|55|55|50|50|72|65|50", "无合约数据！"},
    {105, "代码|名称|交易所|类型|合约乘数|最小价位|夜盘|交易状态|限价Max|限价Min|持仓类型|币种类型",
     "40|90|50|40|55|55|50|60|55|55|55|55", "无品种数据！"},
};

RectRecord Rect(int left, int top, int width, int height) { return RectRecord{left, top, width, height}; }

}  // namespace

QString MainWindowController::DefaultMarketFront(int n) {
  // #1 is the local simulated front; the rest are placeholders to edit.
  return n == 1 ? QStringLiteral("tcp://127.0.0.1:41213")
                : QStringLiteral("tcp://192.0.2.%1:41213").arg(n);
}

QString MainWindowController::DefaultTradeFront(int n) {
  return n == 1 ? QStringLiteral("tcp://127.0.0.1:41205")
                : QStringLiteral("tcp://192.0.2.%1:41205").arg(n);
}

// The window is the QObject parent and so owns the controller. d_ is filled before the body runs,
// because the page controllers are built from its members. openPicker is passed on here, so the
// hooks must be complete before construction.
MainWindowController::MainWindowController(MainWindow& window, MainWindowDeps deps)
    : QObject(&window), w_(window), d_(std::move(deps)) {
  MarketPageController::Hooks marketHooks;
  marketHooks.openPicker = d_.hooks.openPicker;
  market_ = std::make_unique<MarketPageController>(*w_.marketPage, *d_.bridge, *d_.state,
                                                   d_.settings, *d_.prompts, *d_.rows,
                                                   *d_.worker, marketHooks);
  query_ = std::make_unique<QueryPageController>(*w_.queryPage, *d_.bridge, d_.settings,
                                                 [this] { return IncludeOptions(); });
  connect(w_.titleBar->onTop, &QToolButton::clicked, this, [this] { OnOnTopClicked(); });
  // The popup's item number is used as bar 100's item number; the page itself changes in
  // OnNavigationTab, the bar's callback.
  w_.onPopupCommand = [this](int item) {
    if (TabGroup* bar = Bar(100)) bar->SelectItem(item);
  };
  w_.onFirstShown = [this] { OnMainWindowFirstActivated(); };
  w_.onDestroying = [this] { OnMainWindowDestroying(); };
  w_.onResized = [this] { OnMainWindowResized(); };
}

MainWindowController::~MainWindowController() {
  w_.onPopupCommand = nullptr;
  w_.onFirstShown = nullptr;
  w_.onDestroying = nullptr;
  w_.onResized = nullptr;
}

namespace {
// Calling an empty std::function throws, so an unset getter becomes null here and the lookups
// below need no check of their own.
PlotwickObject* Held(const PlotwickSlots& p, PlotwickSlots::Slot slot) {
  return p.get ? p.get(slot) : nullptr;
}
}  // namespace

// Maps the id to its slot by offset: 104 gives kList102 + 2, which is kList104, so the four list
// slots must stay consecutive in the enum. A non-null result may still be a do-nothing object;
// code that needs a real list asks IsCreated as well.
ObjectList* MainWindowController::List(int id) const {
  if (id < 102 || id > 105) return nullptr;
  auto slot = static_cast<PlotwickSlots::Slot>(PlotwickSlots::kList102 + (id - 102));
  return static_cast<ObjectList*>(Held(d_.plotwick, slot));
}

ObjectStatus* MainWindowController::Status() const {
  return static_cast<ObjectStatus*>(Held(d_.plotwick, PlotwickSlots::kStatus));
}

// The bars are named one by one because the enum puts kBar101 before kBar100, so an offset as in
// List would not fit.
TabGroup* MainWindowController::Bar(int id) const {
  if (id != 100 && id != 101) return nullptr;
  return static_cast<TabGroup*>(
      Held(d_.plotwick, id == 100 ? PlotwickSlots::kBar100 : PlotwickSlots::kBar101));
}

// Restoring comes before the engine calls, because the storage options, the tick mode and the
// flush time are read back from the controls it fills.
void MainWindowController::OnMainWindowCreated() {
  w_.Centre();
  w_.SetRoundRegion(4, 4);
  RestoreControls();
  OnMainWindowResized();

  OstrevinBridge& b = *d_.bridge;
  DataCentrePage& dc = *w_.dataCentrePage;
  b.SetStorageOptions(dc.tickCache->isChecked(), dc.sec5Cache->isChecked(), dc.min1Cache->isChecked(),
                      dc.min5Cache->isChecked(), dc.dayCache->isChecked(), dc.marketCache->isChecked());
  b.SetTickFullMode(dc.tickFullMode->isChecked());
  tickFlushSeconds_ = LeadingInt(dc.tickSeconds->text());
  d_.state->TickFlushSeconds.store(tickFlushSeconds_);
  b.SetTickFlushSeconds(tickFlushSeconds_);

  w_.setWindowTitle(QStringLiteral("Velquist"));
  w_.titleBar->title->setText(QStringLiteral("Velquist"));
  w_.versionLabel->setText(QString::fromLatin1(kAppVersion));
  w_.aboutPage->appVersion->setText(QString::fromLatin1(kAppVersion));
  w_.aboutPage->engineVersion->setText(b.GetVersion());
  w_.dataCentrePage->dataPath->setText(d_.dataPath);

  // An unattended start must not stop at a box: a stored key the engine
  // cannot take is reported in the status bar instead.
  if (!b.SetHttpKey(d_.state->Texts().HttpKey) && d_.sink)
    d_.sink->PostLog(QStringLiteral("Velquist提示：保存的Http共享数据服务Key无效（需5-64个字母、数字或-._~），未设置！"));

  CreateComponents();
  // The earlier pass skipped the lists and the status bar, which are placed only once IsCreated is
  // true, so the layout runs again.
  OnMainWindowResized();
  if (TabGroup* bar = Bar(100)) bar->SelectItem(1);
}

// Creates the components slot by slot and goes on when one is missing: a null slot is skipped and
// the rest are still made. Without a create function it returns before any SetList call.
void MainWindowController::CreateComponents() {
  PlotwickSlots& p = d_.plotwick;
  if (p.createPlotwick) p.createPlotwick(0, p.configFolder);
  if (!p.create) return;

  QWidget* listParents[] = {w_.queryPage->listFrame, w_.marketPage->quotesFrame,
                            w_.productsPage->contractsFrame, w_.productsPage->productsFrame};
  for (int i = 0; i < 4; ++i) {
    p.create(static_cast<PlotwickSlots::Slot>(PlotwickSlots::kList102 + i));
    ObjectList* list = List(kLists[i].id);
    if (!list) continue;
    // The arguments hold raw char pointers, so the converted GBK texts need named strings that
    // live past Create; a temporary's c_str() would dangle.
    const std::string titles = ostrevin::Utf8ToAnsi(kLists[i].titles);
    const std::string empty = ostrevin::Utf8ToAnsi(kLists[i].emptyText);
    ListCreateArgs a;
    a.parent = listParents[i];
    a.id = kLists[i].id;
    a.callback = [this](int id, int event, int ea, intptr_t eb) { OnListEvent(id, event, ea, eb); };
    a.titles = titles.c_str();
    a.widths = kLists[i].widths;
    a.headerHeight = 24;
    a.rowHeight = 24;
    a.emptyText = empty.c_str();
    a.rowNumbers = 1;
    a.lightTheme = 1;
    list->Create(a);
  }
  d_.rows->SetList(List(103));
  market_->SetList(List(103));
  query_->SetList(List(102));

  const QColor navFill = w_.queryPage->navFrame->palette().color(QPalette::Window);
  {
    p.create(PlotwickSlots::kBar101);
    if (TabGroup* bar = Bar(101)) {
      const std::string names = ostrevin::Utf8ToAnsi("行情数据|Tick数据|分时数据|K线数据|交易所|品种信息|合约信息");
      TabGroupCreateArgs a;
      a.parent = w_.queryPage->navFrame;
      a.id = 101;
      a.callback = [this](int id, int item) { OnNavigationTab(id, item); };
      a.names = names.c_str();
      a.bounds = Rect(0, 0, 490, 24);
      a.backgroundColor = Colorref(navFill);
      a.lineColor = Rgb(128, 128, 128);
      a.textColor = Rgb(0, 0, 0);
      a.selectedTextColor = Rgb(255, 255, 255);
      a.hoverTextColor = Rgb(96, 96, 96);
      bar->Create(a);
    }
  }

  {
    p.create(PlotwickSlots::kStatus);
    if (ObjectStatus* status = Status()) {
      const std::string face = ostrevin::Utf8ToAnsi("微软雅黑");
      // Both face and font must outlive Create: the record points at the text, and the arguments
      // point at the record.
      FontRecord font{{0, 0, 0, 0, 0}, 9, face.c_str()};
      StatusCreateArgs a;
      a.parent = w_.statusFrame;
      a.clock = true;
      a.backgroundColor = Colorref(w_.statusFrame->palette().color(QPalette::Window));
      a.font = &font;
      status->Create(a);
      // Lines kept while there was no bar show now (never on a stand-in).
      if (status->IsCreated()) d_.dispatcher->SetStatusBar(status);
    }
  }

  {
    p.create(PlotwickSlots::kBar100);
    if (TabGroup* bar = Bar(100)) {
      const std::string names = ostrevin::Utf8ToAnsi("行情服务|数据查询|品种合约|数据中心|系统配置|关于系统");
      TabGroupCreateArgs a;
      a.parent = w_.navPanel;
      a.id = 100;
      a.callback = [this](int id, int item) { OnNavigationTab(id, item); };
      a.names = names.c_str();
      // Six items of 42 pixels make up the height of 252.
      a.bounds = Rect(0, 1, w_.navPanel->width(), 252);
      a.sizes = "";
      a.vertical = 1;
      a.itemHeight = 42;
      a.backgroundColor = Colorref(w_.navPanel->palette().color(QPalette::Window));
      a.lineColor = Rgb(48, 48, 48);
      a.textColor = Rgb(236, 236, 236);
      a.selectedTextColor = Rgb(0, 255, 255);
      a.hoverTextColor = Rgb(192, 96, 0);
      bar->Create(a);
    }
  }
}

// Loads one front list into its combo box. Entries count from 1 in the settings but from 0 in the
// combo, so HQHOST3 with its flag HQHOSTSim3 becomes index 2. A stored count of 0 is treated as a
// first run: 12 market or 4 trade defaults are written, then read back the same way as a saved
// list.
void MainWindowController::RestoreFronts(bool market) {
  const SettingsAccess& s = d_.settings;
  const QString section = market ? kMarketSection : kTradeSection;
  const QString num = market ? QStringLiteral("DQHQHOSTNUM") : QStringLiteral("TRADEHOSTNUM");
  const QString host = market ? QStringLiteral("HQHOST") : QStringLiteral("TRADEHOST");
  const QString sim = market ? QStringLiteral("HQHOSTSim") : QStringLiteral("TRADEHOSTSim");
  const int defaults = market ? 12 : 4;
  QComboBox* combo = market ? w_.marketPage->marketFront : w_.marketPage->tradeFront;
  combo->clear();
  if (LeadingInt(s.Read(num, QString(), section)) == 0) {
    s.Write(num, QString::number(defaults), section);
    for (int n = 1; n <= defaults; ++n) {
      s.Write(host + QString::number(n), market ? DefaultMarketFront(n) : DefaultTradeFront(n), section);
      s.Write(sim + QString::number(n), n == 1 ? QStringLiteral("1") : QStringLiteral("0"), section);
    }
  }
  const int count = LeadingInt(s.Read(num, QString(), section));
  for (int n = 1; n <= count; ++n)
    combo->addItem(s.Read(host + QString::number(n), QString(), section),
                   LeadingInt(s.Read(sim + QString::number(n), QString(), section)));
  const int index = LeadingInt(s.Read(market ? QStringLiteral("DQHQHOSTID") : QStringLiteral("TRADEHOSTID"),
                                      QString(), section));
  // Also ends the method for an empty list, where index 0 is already out of range; the market
  // controller is then not told of a selection.
  if (index < 0 || index >= combo->count()) return;
  combo->setCurrentIndex(index);
  // Called directly, because setCurrentIndex emits no change signal when the index is already
  // current, as 0 can be once the first item is added.
  if (market) market_->OnMarketFrontSelected(index);
}

// Fills the controls from two sources: settings read by key, and values already held in AppState,
// such as the restart flags, the account and the Http key.
void MainWindowController::RestoreControls() {
  const SettingsAccess& s = d_.settings;
  AppState& st = *d_.state;
  const AppTexts texts = st.Texts();
  MarketServicePage& mp = *w_.marketPage;
  DataCentrePage& dc = *w_.dataCentrePage;
  SystemPage& sp = *w_.systemPage;
  ProductsPage& pp = *w_.productsPage;

  if (d_.hooks.restoreAutoRun) d_.hooks.restoreAutoRun();
  sp.fileLog->setChecked(st.FileLogOn.load());
  // The third column is handed to Flag as the default, so with nothing stored the tick cache
  // starts on and the tick full mode off. Restoring one more box takes one more row.
  const struct { QCheckBox* box; const char* key; const char* def; } flags[] = {
      {dc.tickCache, "IsTickCache", "1"},          {dc.sec5Cache, "IsSec5KCache", "1"},
      {dc.min1Cache, "IsMin1KCache", "1"},         {dc.min5Cache, "IsMin5KCache", "1"},
      {dc.dayCache, "IsDayKCache", "1"},           {dc.marketCache, "IsMarketCache", "1"},
      {dc.tickFullMode, "IsTickAllCache", "0"},    {sp.httpService, "IsStartHttpService", "1"},
      {sp.tcpService, "IsStartSocketService", "0"}, {mp.connectTrade, "IsTradeToServer", ""},
      {mp.autoConnect, "IsAutoToServer", ""},      {pp.includeOptions, "IsQiQuanData", "0"},
      {mp.subscribeMain, "IsSubMainMarket", ""},   {mp.subscribeSecond, "IsSubSecondMarket", ""},
      {mp.subscribeAll, "IsSubAllMarket", ""},     {mp.syncToCache, "IsSubMarketToCache", ""},
      {dc.cacheMain, "IsSubMainCache", ""},        {dc.cacheSecond, "IsSubSecondCache", ""},
      {dc.cacheAll, "IsSubAllCache", ""},          {dc.autoCache, "IsAutoSubCache", ""},
      {dc.tdxMin5, "TdxMin5KlineToQvData", ""},    {dc.tdxMin1, "TdxMin1KlineToQvData", ""},
      {dc.tdxDay, "TdxDayKlineToQvData", ""},
  };
  for (const auto& f : flags)
    f.box->setChecked(s.Flag(QString::fromLatin1(f.key), QString::fromLatin1(f.def)));
  SetIncludeOptions(pp.includeOptions->isChecked());

  sp.morningRestart->setChecked(st.MorningRestartOn.load());
  sp.nightRestart->setChecked(st.NightRestartOn.load());
  sp.autoSubscribe->setChecked(st.AutoSubscribeOn.load());
  sp.autoUpdateProducts->setChecked(st.AutoUpdateProductsOn.load());
  sp.autoUpdateMain->setChecked(st.AutoUpdateMainOn.load());
  if (st.NightRestartOn.load() || st.MorningRestartOn.load()) {
    w_.restartTimer->setInterval(1000);
    w_.restartTimer->start();
  }

  // A stored index may not fit the list; when it is out of range the current selection stays.
  const int classIndex = LeadingInt(s.Read(QStringLiteral("ProductInstrumentTypeID")));
  if (classIndex >= 0 && classIndex < pp.contractClass->count()) pp.contractClass->setCurrentIndex(classIndex);
  const int httpIndex = LeadingInt(s.Read(QStringLiteral("HttpServiceTypeID")));
  if (httpIndex >= 0 && httpIndex < sp.httpType->count()) sp.httpType->setCurrentIndex(httpIndex);

  RestoreFronts(true);
  RestoreFronts(false);

  const QString codesDefault = QStringLiteral("FG701,SA701,SH701,jm2701");
  mp.customCodes->setText(s.Read(QStringLiteral("SubUserMarketCodes"), codesDefault));
  dc.cacheCodes->setText(s.Read(QStringLiteral("SubUserCacheCodes"), codesDefault));
  mp.connectButton->setEnabled(!st.MarketLoggedIn.load());
  mp.subscribeButton->setEnabled(st.MarketLoggedIn.load());
  // OnMainWindowCreated parses this text again for the tick flush time, so a missing setting
  // yields 4.
  dc.tickSeconds->setText(s.Read(QStringLiteral("TickCacheTime"), QStringLiteral("4")));
  dc.klineSeconds->setText(QString::number(st.KlineFlushSeconds.load()));
  query_->RestoreInputs();
  mp.account->setText(texts.InvestorId);
  mp.password->setText(texts.TradePassword);
  dc.tdxPath->setText(s.Read(QStringLiteral("TDXDataPath")));

  sp.opacity->setValue(LeadingInt(s.Read(QStringLiteral("WindowToumindu"))));
  // The setting counts transparency, not opacity: 0 gives 1.0, fully opaque, and 51 gives 204 /
  // 255 = 0.8. The value is read back from the control, so a limit the control applies holds for
  // the window too.
  w_.setWindowOpacity((255 - sp.opacity->value()) / 255.0);

  sp.httpKey->setText(texts.HttpKey);
  sp.httpCodes->setText(s.Read(QStringLiteral("http_codes")));
  if (sp.dataCentres->count() == 0)
    sp.dataCentres->addItems({QStringLiteral("tcp://127.0.0.1:7445"), QStringLiteral("tcp://192.0.2.1:7445"),
                              QStringLiteral("tcp://192.0.2.2:7445")});
  const QString dataCenterUrl = s.Read(QStringLiteral("QV_szDataCenterUrl"), QStringLiteral("tcp://127.0.0.1:7445"));
  // The address in use comes from its own key, not from the combo's selection, which is restored
  // from a separate index below.
  st.EditTexts([&dataCenterUrl](AppTexts& t) { t.DataCenterUrl = dataCenterUrl; });
  const int dcIndex = LeadingInt(s.Read(QStringLiteral("QV_szDataCenterUrlID"), QStringLiteral("0")));
  if (dcIndex >= 0 && dcIndex < sp.dataCentres->count()) sp.dataCentres->setCurrentIndex(dcIndex);
  sp.testCode->setText(s.Read(QStringLiteral("QV_TestInstr"), QStringLiteral("jm2701")));
  sp.testDay->setText(s.Read(QStringLiteral("QV_TestTradeDAy")));
  w_.aboutPage->tradingDay->setText(QStringLiteral("当前交易日：") + d_.bridge->GetTradingDay());
}

QString MainWindowController::DataCenterUrl() const { return d_.state->Texts().DataCenterUrl; }

// Items count from 1 and pages from 0, so item 3 shows page index 2. On bar 100 an item outside
// the page range is ignored.
void MainWindowController::OnNavigationTab(int barId, int item) {
  if (barId == 100) {
    if (item < 1 || item > w_.pages->count()) return;
    w_.pages->setCurrentIndex(item - 1);
    if (item == 3 && !productsPageShown_) {
      // Set before the hook runs, so a hook that leads back to this page does not start a second
      // first visit.
      productsPageShown_ = true;
      if (d_.hooks.productsFirstShown) d_.hooks.productsFirstShown();
    }
    return;
  }
  if (barId == 101) query_->ShowKind(item);
}

// Works from the outside in: the pages go to the right of the navigation panel and take its
// height, frames inside them are stretched to the page bottom, and components are then fitted to
// their frames. Each stage reads sizes set by the one before, so the order must hold.
void MainWindowController::OnMainWindowResized() {
  QWidget* nav = w_.navPanel;
  QStackedWidget* pages = w_.pages;
  pages->setGeometry(nav->x() + nav->width(), nav->y(), pages->width(), nav->height());
  const int pageW = pages->width(), pageH = pages->height();

  QGroupBox* group = w_.marketPage->subscribeGroup;
  group->resize(group->width(), pageH - group->y());
  QFrame* quotes = w_.marketPage->quotesFrame;
  quotes->resize(pageW - 2, pageH - quotes->y() - 1);

  DataQueryPage& q = *w_.queryPage;
  // The parts are stacked from the top: with kinds at y 0 and json 30 high, json moves to 34 and
  // the list starts at 64, taking the rest of the page less 1.
  q.kinds->resize(q.kinds->width(), 34);
  q.json->move(q.json->x(), q.kinds->y() + q.kinds->height());
  const int listTop = q.json->y() + q.json->height();
  q.listFrame->setGeometry(q.listFrame->x(), listTop, q.listFrame->width(), pageH - listTop - 1);

  QFrame* contracts = w_.productsPage->contractsFrame;
  contracts->resize(contracts->width(), pageH - contracts->y() - 2);

  if (ObjectStatus* s = Status(); s && s->IsCreated())
    s->SetBounds(Rect(0, 0, w_.statusFrame->width(), w_.statusFrame->height()));
  const struct { int id; QWidget* frame; } lists[] = {
      {102, q.listFrame}, {103, quotes}, {104, contracts}, {105, w_.productsPage->productsFrame}};
  for (const auto& l : lists)
    if (ObjectList* list = List(l.id); list && list->IsCreated())
      list->SetBounds(Rect(0, 0, l.frame->width(), l.frame->height()));
}

void MainWindowController::OnMainWindowFirstActivated() {
  MarketServicePage& mp = *w_.marketPage;
  SystemPage& sp = *w_.systemPage;
  if (mp.autoConnect->isChecked()) market_->OnConnectClicked();
  if (w_.dataCentrePage->autoCache->isChecked() && d_.hooks.applyCacheSubscription)
    d_.hooks.applyCacheSubscription();
  d_.bridge->SetShareServices(sp.httpService->isChecked(), sp.tcpService->isChecked());
  d_.bridge->SetKlineFlushSeconds(d_.state->KlineFlushSeconds.load());
  sp.sendNotice->setEnabled(sp.tcpService->isChecked());
  if (d_.hooks.buildHttpTestUrl) d_.hooks.buildHttpTestUrl();
  alwaysOnTop_ = d_.settings.Read(QStringLiteral("WindowUpDown")) == QLatin1String("1");
  sp.onTop->setChecked(alwaysOnTop_);
  w_.SetTopMost(alwaysOnTop_);
}

void MainWindowController::OnOnTopClicked() {
  alwaysOnTop_ = !alwaysOnTop_;
  d_.settings.WriteFlag(QStringLiteral("WindowUpDown"), alwaysOnTop_);
  w_.SetTopMost(alwaysOnTop_);
}

void MainWindowController::OnMainWindowDestroying() {
  if (destroyed_) return;
  // Set before the other steps, because processEvents below can deliver another close event and
  // enter this method again.
  destroyed_ = true;
  if (d_.state->MarketLoggedIn.load()) {
    d_.bridge->DisconnectMarket();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// List 103 belongs to the market page controller; all other ids, 102 included, go to the hook when
// it is set.
void MainWindowController::OnListEvent(int listId, int event, int a, intptr_t b) {
  if (listId == 103) {
    market_->OnListEvent(listId, event, a, b);
    return;
  }
  if (d_.hooks.listEvent) d_.hooks.listEvent(listId, event, a, b);
}

// Payload text is in GBK: ShowStatusText takes the bytes as they are, while a Qt widget needs
// FromGbk first.
void MainWindowController::OnFeedbackMessage(const FeedbackMessage& m) {
  switch (m.code) {
    case kLogLineCode:
      d_.dispatcher->ShowStatusText(m.payload.constData());
      break;
    // The login state is read from AppState now and not from the message, so a message that waited
    // in a queue still shows the newest state.
    case EventMdLogin: {
      const bool in = d_.state->MarketLoggedIn.load();
      MarketServicePage& mp = *w_.marketPage;
      for (QWidget* c : std::initializer_list<QWidget*>{mp.subscribeButton, mp.subscribeMain,
                                                        mp.subscribeSecond, mp.subscribeAll})
        c->setEnabled(in);
      break;
    }
    case EventMdSubscribed:
    case EventMdUnsubscribed:
      w_.marketPage->subscribed->setPlainText(FromGbk(m.payload.constData()));
      break;
    case EventTdLogin: {
      ProductsPage& pp = *w_.productsPage;
      for (QWidget* c : std::initializer_list<QWidget*>{pp.updateContracts, pp.updateProducts,
                                                        pp.updateExchanges})
        if (m.value == 1) c->setEnabled(true);  // and stay enabled for the run
      break;
    }
    case kPickerResultEvent:
      if (d_.hooks.pickerResult) d_.hooks.pickerResult(m.payload);
      break;
    default:
      if (d_.hooks.feedback) d_.hooks.feedback(m);
      break;
  }
}

}  // namespace velquist
