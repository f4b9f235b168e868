/*
 * Connects the market page's controls to the settings, the shared state and the engine. Edits are
 * saved and copied into the shared state at once, and the connection threads later read that state
 * instead of the widgets. Subscribing goes through a worker, while unsubscribing calls the engine
 * directly with the code remembered from the last row click. Handlers use the page on the GUI
 * thread, and results from the market thread are posted back there.
 */
#include "Velquist/pages/market_page_controller.h"

#include <QMetaObject>

#include "plotwick/object_list.h"
#include "Velquist/app/app_state.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/prompts.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/engine_link/quote_rows.h"
#include "Velquist/pages/market_page.h"
#include "Velquist/pages/subscribe_worker.h"

namespace velquist {

namespace {
constexpr int kListSubscribedQuotes = 103;
constexpr int kEventRowClicked = 513;
constexpr int kEventVisibleKeys = 441201;
}  // namespace

MarketPageController::MarketPageController(MarketServicePage& page, OstrevinBridge& bridge,
                                           AppState& state, SettingsAccess settings,
                                           Prompts& prompts, QuoteRows& rows,
                                           SubscribeWorker& worker, Hooks hooks)
    : page_(page),
      bridge_(bridge),
      state_(state),
      settings_(std::move(settings)),
      prompts_(prompts),
      rows_(rows),
      worker_(worker),
      hooks_(std::move(hooks)) {
  // activated, textEdited and clicked are emitted for user actions only. Filling the page from
  // code with setCurrentIndex, setText or setChecked therefore writes nothing back to the
  // settings.
  connect(page_.marketFront, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { OnMarketFrontSelected(i); });
  connect(page_.tradeFront, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { OnTradeFrontSelected(i); });
  connect(page_.account, &QLineEdit::textEdited, this, [this](const QString& t) { OnAccountChanged(t); });
  connect(page_.password, &QLineEdit::textEdited, this,
          [this](const QString& t) { OnPasswordChanged(t); });
  const struct { QCheckBox* box; const char* key; } flags[] = {
      {page_.connectTrade, "IsTradeToServer"},   {page_.autoConnect, "IsAutoToServer"},
      {page_.subscribeMain, "IsSubMainMarket"},  {page_.subscribeSecond, "IsSubSecondMarket"},
      {page_.subscribeAll, "IsSubAllMarket"},
  };
  for (const auto& f : flags) {
    // Captured by value in the lambda, since the array of flags is gone once the constructor
    // returns.
    const QString key = QString::fromLatin1(f.key);
    connect(f.box, &QCheckBox::clicked, this,
            [this, key](bool checked) { settings_.WriteFlag(key, checked); });
  }
  // Kept out of the table above because this box asks before it saves.
  connect(page_.syncToCache, &QCheckBox::clicked, this, [this](bool c) { OnSyncToCacheClicked(c); });
  connect(page_.connectButton, &QPushButton::clicked, this, [this] { OnConnectClicked(); });
  connect(page_.subscribeButton, &QPushButton::clicked, this, [this] { OnSubscribeClicked(); });
  connect(page_.unsubscribe, &QPushButton::clicked, this, [this] { OnUnsubscribeClicked(); });
  connect(page_.addCustom, &QPushButton::clicked, this, [this] { OnAddCustomContractClicked(); });
}

// The threads use members of this object, and destroying a std::thread that is still joinable ends
// the program.
MarketPageController::~MarketPageController() { JoinConnectionThreads(); }

void MarketPageController::JoinConnectionThreads() {
  // A thread never started or already joined is not joinable, so repeated calls do no harm. The
  // caller blocks until the engine call returns.
  if (marketThread_.joinable()) marketThread_.join();
  if (tradeThread_.joinable()) tradeThread_.join();
}

void MarketPageController::OnMarketFrontSelected(int index) {
  settings_.Write(QStringLiteral("DQHQHOSTID"), QString::number(index), QStringLiteral("DQHQHOST"));
  // With index -1 the front becomes empty and not simulated, and ConnectMarketThread then makes no
  // engine call. Item data of 1 marks a simulated front.
  const QString front = index >= 0 ? page_.marketFront->itemText(index) : QString();
  const bool simulated = index >= 0 && page_.marketFront->itemData(index).toInt() == 1;
  state_.EditTexts([&](AppTexts& t) { t.MarketFront = front; });
  state_.MarketFrontSimulated.store(simulated);
}

void MarketPageController::OnTradeFrontSelected(int index) {
  settings_.Write(QStringLiteral("TRADEHOSTID"), QString::number(index), QStringLiteral("TRADEHOST"));
  const QString front = index >= 0 ? page_.tradeFront->itemText(index) : QString();
  const bool simulated = index >= 0 && page_.tradeFront->itemData(index).toInt() == 1;
  state_.EditTexts([&](AppTexts& t) { t.TradeFront = front; });
  state_.TradeFrontSimulated.store(simulated);
}

void MarketPageController::OnAccountChanged(const QString& text) {
  settings_.Write(QStringLiteral("InvesterID"), text, QStringLiteral("TRADEHOST"));
  // The value is read back, so the shared state holds what the settings return and not the raw
  // input.
  const QString stored = settings_.Read(QStringLiteral("InvesterID"), QString(), QStringLiteral("TRADEHOST"));
  state_.EditTexts([&](AppTexts& t) { t.InvestorId = stored; });
}

void MarketPageController::OnPasswordChanged(const QString& text) {
  // The settings layer seals this key on disk and opens it on reading.
  settings_.Write(QStringLiteral("Password"), text, QStringLiteral("TRADEHOST"));
  const QString stored = settings_.Read(QStringLiteral("Password"), QString(), QStringLiteral("TRADEHOST"));
  state_.EditTexts([&](AppTexts& t) { t.TradePassword = stored; });
}

void MarketPageController::OnConnectClicked() {
  page_.connectButton->setEnabled(false);
  // A thread still finishing an earlier engine call is waited for; the
  // button stays disabled while a market connection runs, so this is short.
  JoinConnectionThreads();
  // Assigning to a std::thread that is still joinable would end the program, hence the join just
  // before. The check box is read here, on the GUI thread.
  marketThread_ = std::thread([this] { ConnectMarketThread(); });
  if (page_.connectTrade->isChecked()) tradeThread_ = std::thread([this] { ConnectTradeThread(); });
}

void MarketPageController::ConnectMarketThread() {
  // Works on one copy of the texts, so later typing does not change the texts of an attempt
  // already under way.
  const AppTexts t = state_.Texts();
  // Stays -1 when no front is chosen, which enables the button again. A result of 0 keeps it
  // disabled.
  int r = -1;
  if (!t.MarketFront.isEmpty()) {
    const bool simulated = state_.MarketFrontSimulated.load();
    // exchange returns the earlier value, so the first attempt with a front connects and later
    // ones reconnect, even if the first one failed. An empty front does not use up the first
    // attempt.
    if (!marketConnectedOnce_.exchange(true))
      r = bridge_.ConnectMarket(t.MarketFront, simulated);
    else
      r = bridge_.ReconnectMarket(t.MarketFront, simulated);
  }
  // Widgets belong to the GUI thread: the new state is posted there (and
  // dropped if the controller is gone by then).
  QMetaObject::invokeMethod(
      this, [this, r] { page_.connectButton->setEnabled(r != 0); }, Qt::QueuedConnection);
}

void MarketPageController::ConnectTradeThread() {
  const AppTexts t = state_.Texts();
  // Ends quietly if the front, account or password is empty; the connect button follows the market
  // result alone.
  if (t.TradeFront.isEmpty() || t.InvestorId.isEmpty() || t.TradePassword.isEmpty()) return;
  bridge_.ConnectTrade(t.TradeFront, t.AppId, t.AuthCode, t.BrokerId, t.InvestorId, t.FlowPath);
}

void MarketPageController::OnSubscribeClicked() {
  const QString codes = page_.customCodes->text();
  // An empty box leaves the saved codes in place, and the request is made either way.
  if (!codes.isEmpty()) settings_.Write(QStringLiteral("SubUserMarketCodes"), codes);
  worker_.Request();
}

void MarketPageController::OnUnsubscribeClicked() {
  // OnListEvent stores the code of the clicked row in this property. It is empty until a row has
  // been selected.
  QString code = page_.unsubscribe->property("tag").toString();
  if (code.isEmpty()) return;
  // The engine call gets its own string, so the code passed to RemoveCode is the one that was
  // read.
  QString codes = code;
  bridge_.Unsubscribe(codes);
  rows_.RemoveCode(ToGbk(code));
}

void MarketPageController::OnAddCustomContractClicked() {
  // Calling an empty std::function would throw, so without a hook the click does nothing.
  if (hooks_.openPicker) hooks_.openPicker(page_.addCustom);
}

void MarketPageController::OnSyncToCacheClicked(bool checked) {
  const bool yes = prompts_.Question(
      QStringLiteral("提示：选中订阅行情同步缓存，订阅的缓存合约将失效；\r\n取消选中订阅行情同步缓存，"
                     "写出缓存将依赖设定的缓存合约！\r\n\r\n您是否确定改变当前设置的同步缓存状态？"),
      QStringLiteral("提示："));
  if (!yes) {
    // The box has already changed when clicked arrives, so a refusal turns it back. setChecked
    // does not emit clicked, and the question is not asked a second time.
    page_.syncToCache->setChecked(!checked);
    return;
  }
  settings_.WriteFlag(QStringLiteral("IsSubMarketToCache"), checked);
  state_.SubscribeToCache.store(checked);
}

void MarketPageController::OnListEvent(int listId, int event, int a, intptr_t b) {
  if (listId != kListSubscribedQuotes) return;
  // Handled first and without touching a widget, as this event may arrive outside the GUI thread.
  // Here b is the address of the key text, and null becomes an empty view.
  if (event == kEventVisibleKeys) {
    const char* keys = reinterpret_cast<const char*>(b);
    rows_.OnVisibleKeys(a, keys ? std::string_view(keys) : std::string_view());
    return;
  }
  if (event != kEventRowClicked || !list_) return;
  const std::string selected = list_->GetSelectedText();
  // Without a selection the button is disabled, so the tag left from the previous row cannot be
  // used by a click.
  page_.unsubscribe->setEnabled(!selected.empty());
  if (selected.empty()) return;
  const size_t bar = selected.find('|');
  // The code is the part before the first bar: "SA609|x" gives "SA609". With no bar, find returns
  // npos and the whole text is taken.
  page_.unsubscribe->setProperty("tag", FromGbk(selected.substr(0, bar)));
}

}  // namespace velquist
