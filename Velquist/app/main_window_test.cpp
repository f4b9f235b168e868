/*
 * Runs the main window against stored settings, shared state and a fake engine, and checks what
 * reaches the controls, the settings and the engine's call log. The restore happens inside Open,
 * so a test seeds settings_, state_ or the remembered bar items first and acts on the window
 * afterwards. User actions go in as button clicks or bar selections, and engine feedback as events
 * posted to sink_, which take effect at DeliverQueued. A test that opens twice drops window_ in
 * between, so the second window restores from what is stored by then.
 */
#include "Velquist/app/window_fixture.h"

namespace velquist {
namespace {

using testing::WindowTest;

// With nothing stored, opening writes twelve market and four trade fronts. Keys count from 1 but
// the stored selection counts from 0, so DQHQHOSTID "0" means HQHOST1, the only market entry
// flagged as simulated.
TEST_F(WindowTest, FirstRunWritesTheDefaultFrontsAndSelectsTheFirst) {
  Open();
  EXPECT_EQ(Ini("DQHQHOSTNUM", "DQHQHOST"), "12");
  EXPECT_EQ(Ini("TRADEHOSTNUM", "TRADEHOST"), "4");
  EXPECT_EQ(Ini("HQHOST1", "DQHQHOST"), "tcp://127.0.0.1:41213");
  EXPECT_EQ(Ini("TRADEHOST1", "TRADEHOST"), "tcp://127.0.0.1:41205");
  EXPECT_EQ(Ini("HQHOST12", "DQHQHOST"), "tcp://192.0.2.12:41213");
  for (int n = 1; n <= 12; ++n)
    EXPECT_EQ(Ini(QString("HQHOSTSim%1").arg(n), "DQHQHOST"), n == 1 ? "1" : "0");
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(Ini(QString("TRADEHOSTSim%1").arg(n), "TRADEHOST"), n == 1 ? "1" : "0");
  MarketServicePage& p = *window_->marketPage;
  EXPECT_EQ(p.marketFront->count(), 12);
  EXPECT_EQ(p.tradeFront->count(), 4);
  EXPECT_EQ(p.marketFront->currentIndex(), 0);
  EXPECT_EQ(p.tradeFront->currentIndex(), 0);
  EXPECT_EQ(state_.Texts().MarketFront, "tcp://127.0.0.1:41213");
  EXPECT_TRUE(state_.MarketFrontSimulated.load());
  EXPECT_EQ(Ini("DQHQHOSTID", "DQHQHOST"), "0");
}

// A stored count of 0 is treated as no list: the four defaults go over entries 1 to 4, replacing
// TRADEHOST1 and clearing TRADEHOSTSim2, while entry 5 lies beyond them and survives. The market
// count of 2 is kept as stored. HQHOST1 was never written and shows as a blank item, and
// DQHQHOSTID 1 picks HQHOST2 together with its own simulated flag.
TEST_F(WindowTest, TradeFrontCountZeroOverwritesTheFirstFour) {
  settings_->WriteSetting("TRADEHOSTNUM", "0", "TRADEHOST");
  settings_->WriteSetting("TRADEHOST1", "tcp://10.0.0.1:1", "TRADEHOST");
  settings_->WriteSetting("TRADEHOST5", "tcp://10.0.0.5:5", "TRADEHOST");
  settings_->WriteSetting("TRADEHOSTSim2", "1", "TRADEHOST");
  settings_->WriteSetting("DQHQHOSTNUM", "2", "DQHQHOST");
  settings_->WriteSetting("HQHOST2", "tcp://10.0.0.2:2", "DQHQHOST");
  settings_->WriteSetting("HQHOSTSim2", "1", "DQHQHOST");
  settings_->WriteSetting("DQHQHOSTID", "1", "DQHQHOST");
  Open();
  EXPECT_EQ(Ini("TRADEHOST1", "TRADEHOST"), "tcp://127.0.0.1:41205");
  EXPECT_EQ(Ini("TRADEHOSTSim2", "TRADEHOST"), "0");
  EXPECT_EQ(Ini("TRADEHOST5", "TRADEHOST"), "tcp://10.0.0.5:5");
  // The market list was stored: kept, with its empty first entry.
  MarketServicePage& p = *window_->marketPage;
  ASSERT_EQ(p.marketFront->count(), 2);
  EXPECT_EQ(p.marketFront->itemText(0), "");
  EXPECT_EQ(p.marketFront->currentIndex(), 1);
  EXPECT_EQ(state_.Texts().MarketFront, "tcp://10.0.0.2:2");
  EXPECT_TRUE(state_.MarketFrontSimulated.load());
}

TEST_F(WindowTest, EveryRestoredKeyShowsInItsControl) {
  struct Case { const char* section; const char* key; const char* value; const char* control; };
  // A row holds the section, the key, the stored text and the object name of its control. For a
  // check box "1" means checked and "0" unchecked; for a line edit the text must come back
  // unchanged. A new restored setting of either kind needs just one more row.
  const Case cases[] = {
      {"VelquistApp", "IsTickCache", "0", "选择框_是否Tick缓存"},
      {"VelquistApp", "IsMarketCache", "0", "选择框_是否盘口缓存"},
      {"VelquistApp", "IsTickAllCache", "1", "选择框_Tick数据全量缓存"},
      {"VelquistApp", "IsStartHttpService", "0", "选择框_是否开启Http数据服务"},
      {"VelquistApp", "IsStartSocketService", "1", "选择框_是否开启TCP数据服务"},
      {"VelquistApp", "IsTradeToServer", "1", "选择框_连接交易服务"},
      {"VelquistApp", "IsAutoToServer", "1", "选择框_是否自动连接"},
      {"VelquistApp", "IsQiQuanData", "1", "选择框_全局包含期权"},
      {"VelquistApp", "IsSubMainMarket", "1", "选择框_订阅主力行情"},
      {"VelquistApp", "IsSubAllMarket", "1", "选择框_订阅全部行情"},
      {"VelquistApp", "IsSubMarketToCache", "1", "选择框_订阅行情同步缓存"},
      {"VelquistApp", "IsSubSecondCache", "1", "选择框_订阅次主力缓存"},
      {"VelquistApp", "IsAutoSubCache", "1", "选择框_自动订阅缓存合约"},
      {"VelquistApp", "TdxDayKlineToQvData", "1", "选择框_日K线同步"},
      {"VelquistApp", "SubUserMarketCodes", "cu2601", "编辑框_订阅行情合约标识"},
      {"VelquistApp", "SubUserCacheCodes", "rb2601", "编辑框_订阅自定义缓存合约"},
      {"VelquistApp", "TickCacheTime", "9", "编辑框_Tick缓存间隔秒数"},
      {"VelquistApp", "TDXDataPath", "/opt/tdx", "编辑框_通达信目录"},
      {"VelquistApp", "http_codes", "IF2601", "编辑框_HTTP_Codes"},
      {"VelquistApp", "QV_TestInstr", "ag2606", "编辑框_TCP测试合约代码"},
      {"VelquistApp", "QV_TestTradeDAy", "20260105", "编辑框_TCP测试交易日"},
      {"InstrumentID", "SelectMarketCache", "SA701", "编辑框_查询行情合约标识串"},
      {"SelectDataSetup", "SelectTickCode", "ta2601", "编辑框_查询Tick合约标识"},
      {"SelectDataSetup", "SelectTickDay", "20260105", "编辑框_查询Tick历史日期"},
      {"SelectDataSetup", "SelectTickCount", "7", "编辑框_查询Tick记录数"},
      {"SelectDataSetup", "SelectMinCode", "a2601", "编辑框_查询分时合约标识"},
      {"SelectDataSetup", "SelectKlineCode", "m2601", "编辑框_查询K线合约标识"},
      {"SelectDataSetup", "SelectKlineCount", "30", "编辑框_查询K线记录数"},
      {"SelectDataSetup", "SelectExchangeID_E", "DCE", "编辑框_查询交易所标识串"},
      {"SelectDataSetup", "SelectProductID_P", "jm", "编辑框_查询品种品种代码"},
      {"SelectDataSetup", "SelectInstrumentID", "jm2701", "编辑框_查询合约合约代码"},
  };
  for (const Case& c : cases) settings_->WriteSetting(c.key, QString::fromUtf8(c.value), c.section);
  // Combo boxes stay out of the table because they store a position rather than a text, so their
  // results are compared one by one below.
  settings_->WriteSetting("SelectKlineType", "3", "SelectDataSetup");
  settings_->WriteSetting("ProductInstrumentTypeID", "2");
  settings_->WriteSetting("QV_szDataCenterUrlID", "2");
  // The account, the password and the switches below are put into the shared state instead of the
  // settings; the window must show those too.
  state_.EditTexts([](AppTexts& t) {
    t.InvestorId = "inv01";
    t.TradePassword = "pw";
  });
  state_.NightRestartOn = true;
  state_.AutoSubscribeOn = true;
  state_.FileLogOn = false;
  state_.KlineFlushSeconds = 17;
  Open();
  for (const Case& c : cases) {
    QWidget* w = window_->findChild<QWidget*>(QString::fromUtf8(c.control));
    ASSERT_TRUE(w) << c.control;
    // The control's real type decides how the value is compared. A name in the table that is not a
    // check box has to be a line edit, since the cast result is used directly.
    if (auto* box = qobject_cast<QCheckBox*>(w))
      EXPECT_EQ(box->isChecked(), QString(c.value) == "1") << c.control;
    else
      EXPECT_EQ(qobject_cast<QLineEdit*>(w)->text(), QString::fromUtf8(c.value)) << c.control;
  }
  EXPECT_TRUE(controller_->IncludeOptions());
  // The stored 3 is the item's position, while its data is 4. Code that needs the period must read
  // currentData, not the index.
  EXPECT_EQ(window_->queryPage->klinePeriod->currentData().toInt(), 4);
  EXPECT_EQ(window_->queryPage->klineDayLabel->text(), "指定开始日期：");
  EXPECT_EQ(window_->productsPage->contractClass->currentIndex(), 2);
  EXPECT_EQ(window_->systemPage->dataCentres->currentIndex(), 2);
  EXPECT_EQ(window_->marketPage->account->text(), "inv01");
  EXPECT_EQ(window_->marketPage->password->text(), "pw");
  EXPECT_TRUE(window_->systemPage->nightRestart->isChecked());
  EXPECT_TRUE(window_->systemPage->autoSubscribe->isChecked());
  EXPECT_FALSE(window_->systemPage->fileLog->isChecked());
  EXPECT_TRUE(window_->restartTimer->isActive());
  EXPECT_EQ(window_->restartTimer->interval(), 1000);
  EXPECT_EQ(window_->dataCentrePage->klineSeconds->text(), "17");
}

TEST_F(WindowTest, CreationCallsInOrderAndComponentsAsTheWindowMakesThem) {
  fake_.setText("GetVersion", "V9.9");
  fake_.setText("GetTradingDay", "20260105");
  settings_->WriteSetting("IsSec5KCache", "0");
  Open();
  QStringList calls = Calls();
  // Creating the engine object is not what this test is about, so that entry is taken out. The
  // rest is compared as a whole list, so a missing, extra or reordered call fails.
  calls.removeAll("CreateDataClass()");
  QStringList want = {"GetTradingDay()", "SetStorageOptions(1,0,1,1,1,1)", "SetTickFullMode(0)",
                      "SetTickFlushSeconds(4)", "GetVersion()", "SetHttpKey(abcdefgh12)"};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(plotwickStarts_, 1);
  // The page bar (5) comes after the status component (6), so the creation order is not simply
  // ascending.
  EXPECT_EQ(creations_, (std::vector<int>{0, 1, 2, 3, 4, 6, 5}));  // lists 102-105, bar 101, status, bar 100
  EXPECT_EQ(window_->aboutPage->engineVersion->text(), "V9.9");
  EXPECT_EQ(window_->aboutPage->tradingDay->text(), "当前交易日：20260105");
  EXPECT_EQ(window_->versionLabel->text(), "V2026.04.05.018");
  EXPECT_EQ(Bar(100).count, 6);
  EXPECT_EQ(Bar(101).count, 7);
  EXPECT_EQ(window_->pages->currentIndex(), 0);
  EXPECT_TRUE(status_.created.load());
}

// Restoring item 3 counts as the first visit to the products page, so its one-time work has run
// although the window then opens on page 0. Selecting item 3 again must not repeat that work; it
// only shows page 2, the item less one.
TEST_F(WindowTest, RememberedProductsPageRunsItsFirstVisitThenThePageBarOpensOnZero) {
  remembered100_ = 3;
  Open();
  EXPECT_EQ(productsFirstShown_, 1);
  EXPECT_TRUE(controller_->ProductsPageShown());
  EXPECT_EQ(window_->pages->currentIndex(), 0);
  Bar(100).SelectItem(3);
  EXPECT_EQ(productsFirstShown_, 1);
  EXPECT_EQ(window_->pages->currentIndex(), 2);
}

// Remembered item 4 becomes index 3, the K-line query. Titles and widths are parallel lists split
// by bars, nine of each here, so a column added to one needs its partner in the other. The
// component's texts are ANSI and are converted before comparing.
TEST_F(WindowTest, RememberedQueryKindShowsItsColumns) {
  remembered101_ = 4;
  Open();
  EXPECT_EQ(window_->queryPage->kinds->currentIndex(), 3);
  EXPECT_EQ(ostrevin::AnsiToUtf8(List(102).titles), "日期时间|开盘价|最高价|最低价|收盘价|成交量|成交额|持仓量|买卖频数");
  EXPECT_EQ(List(102).widths, "80|60|60|60|60|78|98|78|60");
  EXPECT_EQ(ostrevin::AnsiToUtf8(List(102).emptyText), "无查询K线记录！");
  Bar(101).SelectItem(7);
  EXPECT_EQ(ostrevin::AnsiToUtf8(List(102).emptyText), "无查询合约记录！");
}

TEST_F(WindowTest, TickFlushSecondsAreTheLeadingWholeNumber) {
  // Reading stops at the first character that cannot continue a whole number: "4.9" gives 4 and
  // "12s" gives 12, while "x" has no leading digits and gives 0.
  for (auto [text, want] : {std::pair{"4.9", 4}, {"x", 0}, {"12s", 12}}) {
    fake_.reset();
    // The counter goes back to zero along with the fake, so each round looks at its own calls.
    // Comparing with a one-element list also proves that the value is sent exactly once.
    seen_ = 0;
    settings_->WriteSetting("TickCacheTime", text);
    window_.reset();
    Open();
    EXPECT_EQ(CallsNamed("SetTickFlushSeconds"), QStringList{QString("SetTickFlushSeconds(%1)").arg(want)}) << text;
    EXPECT_EQ(controller_->TickFlushSeconds(), want);
  }
}

TEST_F(WindowTest, OpacityFollowsTheSlider) {
  // The expected alphas fit 255 less the slider value: 55 gives 200, an empty setting gives 254 as
  // a value of 1 would, and 300 gives 55 as a value of 200 would.
  for (auto [value, alpha] : {std::pair{"55", 200}, {"", 254}, {"300", 55}}) {
    settings_->WriteSetting("WindowToumindu", value);
    window_.reset();
    Open();
    // One alpha step is about 0.0039, so this tolerance still catches an alpha that is off by one.
    EXPECT_NEAR(window_->windowOpacity(), alpha / 255.0, 0.002) << value;
  }
}

// Each click has to change both the stored flag and the real window flag, in both directions. The
// system page's check box is a separate control and does not follow the button.
TEST_F(WindowTest, OnTopButtonTogglesAndStoresTheFlag) {
  Open();
  window_->show();
  controller_->OnMainWindowFirstActivated();
  EXPECT_FALSE(controller_->AlwaysOnTop());
  window_->titleBar->onTop->click();
  EXPECT_EQ(Ini("WindowUpDown"), "1");
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  window_->titleBar->onTop->click();
  EXPECT_EQ(Ini("WindowUpDown"), "0");
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window_->systemPage->onTop->isChecked());  // the button leaves the box alone
}

TEST_F(WindowTest, PopupCommandsSwitchPagesAndOnlyTheDataCentreKeepsTheMenu) {
  Open();
  window_->show();
  window_->titleBar->menu->click();
  PopupMenu* menu = window_->Popup();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->size(), QSize(134, 175));
  EXPECT_NEAR(menu->windowOpacity(), 228 / 255.0, 0.002);
  // Item 4 switches the page and leaves the menu open, so the same object must still be there
  // afterwards.
  menu->Button(4)->click();
  EXPECT_EQ(window_->pages->currentIndex(), 3);
  EXPECT_EQ(window_->Popup(), menu);
  menu->hide();  // focus lost: hidden, kept
  window_->titleBar->menu->click();
  EXPECT_EQ(window_->Popup(), menu);
  EXPECT_TRUE(menu->isVisible());
  menu->Button(6)->click();
  EXPECT_EQ(window_->pages->currentIndex(), 5);
  EXPECT_EQ(window_->Popup(), nullptr);
  // These commands drop the menu, so every round opens a new one. Items count from 1 and pages
  // from 0, hence the item less one.
  for (int item : {1, 2, 3, 5}) {
    window_->titleBar->menu->click();
    window_->Popup()->Button(item)->click();
    EXPECT_EQ(window_->pages->currentIndex(), item - 1);
    EXPECT_EQ(window_->Popup(), nullptr);
  }
}

TEST_F(WindowTest, ClosingDisconnectsOnlyWhenLoggedIn) {
  Open();
  // Takes the calls made while opening out of the way, so that the next Calls() shows only what
  // closing adds.
  Calls();
  window_->close();
  EXPECT_TRUE(Calls().isEmpty());
  window_.reset();
  state_.MarketLoggedIn = true;
  Open();
  Calls();
  window_->close();
  EXPECT_EQ(Calls(), QStringList{"DisconnectMarket()"});
}

TEST_F(WindowTest, WithoutTheComponentLibraryTheWindowStaysOnPageZero) {
  // Without the component library there is no page bar to carry out the switch: the menu still
  // opens and accepts the click, but the page stays 0.
  Open(false);
  window_->show();
  window_->titleBar->menu->click();
  window_->Popup()->Button(2)->click();
  EXPECT_EQ(window_->pages->currentIndex(), 0);
  // Quotes and log lines go nowhere, without harm.
  QuoteSnapshot q{};
  std::strcpy(q.InstrumentID, "jm2701");
  // The event carries bare addresses of the local q, which stays alive until Dispatch returns.
  dispatcher_->Dispatch(EventQuote, reinterpret_cast<intptr_t>(q.InstrumentID), reinterpret_cast<intptr_t>(&q));
  dispatcher_->Dispatch(EventLogText, 0, reinterpret_cast<intptr_t>("x"));
}

TEST_F(WindowTest, FeedbackReachesTheControls) {
  Open();
  MarketServicePage& p = *window_->marketPage;
  EXPECT_FALSE(p.subscribeButton->isEnabled());
  state_.MarketLoggedIn = true;
  sink_.Post(EventMdLogin, 1);
  sink_.Post(EventMdSubscribed, 0, QByteArray("FG701,SA701"));
  sink_.Post(EventTdLogin, 1);
  // A contract list posted as 8001 goes to the picker, which must receive the bytes unchanged and
  // exactly once.
  sink_.Post(8001, 0, QByteArray("FG701,SA701"));
  sink_.DeliverQueued();
  EXPECT_TRUE(p.subscribeButton->isEnabled());
  EXPECT_TRUE(p.subscribeAll->isEnabled());
  EXPECT_EQ(p.subscribed->toPlainText(), "FG701,SA701");
  EXPECT_TRUE(window_->productsPage->updateContracts->isEnabled());
  ASSERT_EQ(pickerResults_.size(), 1u);
  EXPECT_EQ(pickerResults_[0], QByteArray("FG701,SA701"));
  // The state flag and the event change together, as they did for the login above, and the
  // subscribe buttons must go grey again.
  state_.MarketLoggedIn = false;
  sink_.Post(EventMdLogin, 0);
  sink_.DeliverQueued();
  EXPECT_FALSE(p.subscribeButton->isEnabled());
  EXPECT_FALSE(p.subscribeMain->isEnabled());
}

TEST_F(WindowTest, AStoredKeyTheEngineCannotTakeIsAStatusLineNotABox) {
  // The three-character key must never reach the engine. It comes from storage and not from
  // typing, so no question is put to the user, and the status text naming the key is the only
  // sign.
  state_.EditTexts([](AppTexts& t) { t.HttpKey = "abc"; });
  Open();
  sink_.DeliverQueued();
  EXPECT_TRUE(CallsNamed("SetHttpKey").isEmpty());
  EXPECT_TRUE(prompts_.Asked().isEmpty());
  EXPECT_NE(ostrevin::AnsiToUtf8(status_.Last()).find("Key"), std::string::npos) << status_.Last();
}

}  // namespace
}  // namespace velquist
