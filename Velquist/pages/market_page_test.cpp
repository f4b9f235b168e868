/*
 * Drives the market page through its widgets and handlers against a fake engine that records every
 * call, then compares the recorded calls, the stored settings and the page's state. A test opens
 * the window, prepares settings or engine results, clicks, and waits for the worker or the
 * connection threads before it looks. Reading the call record also empties it, so a bare Calls()
 * discards what came before and the next expectation covers only the step under test.
 */
#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <thread>

#include "Velquist/app/window_fixture.h"

namespace velquist {
namespace {

class MarketPageTest : public testing::WindowTest {
 protected:
  // Looked up on each use, because a test may reset window_ and open a new one.
  MarketServicePage& Page() { return *window_->marketPage; }
  MarketPageController& Market() { return controller_->market(); }
  // Sets the flag as well as posting the event, and delivers the queue itself, so the login has
  // been handled when this returns.
  void LogIn() {
    state_.MarketLoggedIn = true;
    sink_.Post(EventMdLogin, 1);
    sink_.DeliverQueued();
  }
  // Runs the connection threads to their end and delivers what they posted.
  void FinishConnecting() {
    // Joining comes first: once the threads have ended, all they posted is queued and one pass
    // over the events delivers it. The other way round, a late post would be missed.
    Market().JoinConnectionThreads();
    QCoreApplication::processEvents();
  }
};

// The box mixes a full-width and a plain comma and ends with a comma. The text is stored exactly
// as typed, while the engine gets it split and joined again as FG701|SA701 with the count 2, so
// the empty part after the last comma is not counted.
TEST_F(MarketPageTest, SubscribeButtonStoresTheBoxAndAnEmptyBoxReusesTheStoredList) {
  Open();
  LogIn();
  Calls();
  Page().customCodes->setText("FG701，SA701,");
  Page().subscribeButton->click();
  worker_->WaitIdle();
  EXPECT_EQ(Ini("SubUserMarketCodes"), "FG701，SA701,");
  EXPECT_EQ(CallsNamed("Subscribe("), QStringList{"Subscribe(FG701|SA701,2,0)"});
  // Unsubscribed, then subscribed again from the stored list.
  QString both = "FG701,SA701";
  bridge_->Unsubscribe(both);
  Page().customCodes->clear();
  Page().subscribeButton->click();
  worker_->WaitIdle();
  // The click with an empty box read the stored text and did not overwrite it.
  EXPECT_EQ(Ini("SubUserMarketCodes"), "FG701，SA701,");
  EXPECT_EQ(CallsNamed("Subscribe("), QStringList{"Subscribe(FG701|SA701,2,0)"});
}

TEST_F(MarketPageTest, AutoSubscriptionOnLoginUsesOnlyWhatWasStored) {
  state_.AutoSubscribeOn = true;
  Open();
  EXPECT_EQ(Page().customCodes->text(), "FG701,SA701,SH701,jm2701");  // shown, not stored
  Calls();
  // Unlike LogIn(), this leaves the flag false, so the login arrives through the event alone.
  state_.MarketLoggedIn = false;
  dispatcher_->Dispatch(EventMdLogin, 1, 0);
  worker_->WaitIdle();
  EXPECT_TRUE(CallsNamed("Subscribe(").isEmpty());
  settings_->WriteSetting("SubUserMarketCodes", "jm2701");
  // A 0 goes before the second 1, so the result does not depend on how a repeated login event is
  // treated.
  dispatcher_->Dispatch(EventMdLogin, 0, 0);
  dispatcher_->Dispatch(EventMdLogin, 1, 0);
  worker_->WaitIdle();
  EXPECT_EQ(CallsNamed("Subscribe("), QStringList{"Subscribe(jm2701,1,0)"});
}

TEST_F(MarketPageTest, CodesTheEngineRefusedAreSentAgainLater) {
  Open();
  LogIn();
  Page().customCodes->setText("SA701");
  // The engine answers the first click with -5 and the second with 0. Both tries must appear in
  // the record, and the code counts as subscribed after the accepted one.
  fake_.setResult("Subscribe", -5);
  Calls();
  Page().subscribeButton->click();
  worker_->WaitIdle();
  fake_.setResult("Subscribe", 0);
  Page().subscribeButton->click();
  worker_->WaitIdle();
  EXPECT_EQ(CallsNamed("Subscribe("), (QStringList{"Subscribe(SA701,1,0)", "Subscribe(SA701,1,0)"}));
  EXPECT_TRUE(bridge_->IsSubscribed("SA701"));
}

TEST_F(MarketPageTest, ConnectButtonFollowsTheEnginesAnswer) {
  // No market front: no engine call, the button comes back.
  settings_->WriteSetting("DQHQHOSTNUM", "1", "DQHQHOST");
  Open();
  Calls();
  Page().connectButton->click();
  // Checked before FinishConnecting(), so the button has to go off within the click itself and not
  // when the thread reports back.
  EXPECT_FALSE(Page().connectButton->isEnabled());
  FinishConnecting();
  EXPECT_TRUE(Page().connectButton->isEnabled());
  EXPECT_TRUE(CallsNamed("Connect").isEmpty());

  // A failure enables it again; the next click reconnects.
  settings_->WriteSetting("HQHOST1", "tcp://127.0.0.1:9", "DQHQHOST");
  // The window is built anew so that the page starts from the front just written.
  window_.reset();
  Open();
  Calls();
  fake_.setResult("ConnectMarket", -3);
  Page().connectButton->click();
  FinishConnecting();
  EXPECT_TRUE(Page().connectButton->isEnabled());
  // Each engine operation has its own result: ConnectMarket keeps failing with -3, and the second
  // click succeeds only because it goes to ReconnectMarket.
  fake_.setResult("ReconnectMarket", 0);
  Page().connectButton->click();
  FinishConnecting();
  EXPECT_FALSE(Page().connectButton->isEnabled());  // connected: stays off
  QStringList connects;
  // The missing first letter lets one test match both ConnectMarket( and ReconnectMarket(, in the
  // order they were called.
  for (const QString& c : Calls())
    if (c.contains("onnectMarket(")) connects << c;
  EXPECT_EQ(connects, (QStringList{"ConnectMarket(tcp://127.0.0.1:9,0)", "ReconnectMarket(tcp://127.0.0.1:9,0)"}));
}

TEST_F(MarketPageTest, ConnectCallsMarketThenReconnectAndTradeOnlyWithAllItsTexts) {
  Open();
  Calls();
  fake_.setResult("ConnectMarket", -3);
  Page().connectTrade->setChecked(true);
  Page().connectButton->click();  // no account or password: no trader call
  FinishConnecting();
  // The front, account and password reach the state through the controller's handlers, called
  // directly here. The second click then has all the texts a trader connection needs.
  Market().OnTradeFrontSelected(0);
  Page().account->setText("inv01");
  Market().OnAccountChanged("inv01");
  Market().OnPasswordChanged("secret-pw");
  Page().connectButton->click();
  FinishConnecting();
  const QStringList calls = Calls();
  QStringList market, trade;
  for (const QString& c : calls) {
    if (c.startsWith("ConnectMarket(") || c.startsWith("ReconnectMarket(")) market << c;
    if (c.startsWith("ConnectTrade(")) trade << c;
  }
  EXPECT_EQ(market, (QStringList{"ConnectMarket(tcp://127.0.0.1:41213,1)", "ReconnectMarket(tcp://127.0.0.1:41213,1)"}));
  // An ASSERT, because the lines below index trade[0].
  ASSERT_EQ(trade.size(), 1);
  EXPECT_TRUE(trade[0].startsWith("ConnectTrade(tcp://127.0.0.1:41205,")) << trade[0].toStdString();
  EXPECT_TRUE(trade[0].contains(",inv01,")) << trade[0].toStdString();
  EXPECT_FALSE(trade[0].contains("secret-pw"));  // the password goes with LoginTrade only
  EXPECT_EQ(state_.Texts().TradePassword, "secret-pw");
  // Stored sealed, never in the clear.
  QFile ini(dir_.path() + "/Velquist.ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_FALSE(ini.readAll().contains("secret-pw"));
}

TEST_F(MarketPageTest, RowClickSetsTheUnsubscribeTagAndUnsubscribeRemovesTheExactRow) {
  Open();
  LogIn();
  // One code is the beginning of the other, so removing rows by prefix would take both. Only the
  // exact match a2601 may go, leaving the option's row.
  QString codes = "a2601,a2601-C-4000";
  bridge_->Subscribe(codes, false);
  for (const char* code : {"a2601-C-4000", "a2601"}) {
    // The event carries bare pointers into q, which lives for one pass of the loop, so the quote
    // must be used up before Dispatch returns.
    QuoteSnapshot q{};
    std::strcpy(q.InstrumentID, code);
    dispatcher_->Dispatch(EventQuote, reinterpret_cast<intptr_t>(q.InstrumentID), reinterpret_cast<intptr_t>(&q));
  }
  testing::RecordingList& list = List(103);
  ASSERT_EQ(list.Rows().size(), 2u);
  // The selected row is set before the click event, and the tag is expected to carry its code.
  list.selected = list.Row("a2601");
  controller_->OnListEvent(103, kListEventRowClick, 2, 0);
  EXPECT_TRUE(Page().unsubscribe->isEnabled());
  EXPECT_EQ(Page().unsubscribe->property("tag").toString(), "a2601");
  Calls();
  Page().unsubscribe->click();
  EXPECT_EQ(CallsNamed("Unsubscribe("), QStringList{"Unsubscribe(a2601,1)"});
  ASSERT_EQ(list.Rows().size(), 1u);
  EXPECT_FALSE(list.Row("a2601-C-4000").empty());
  // A click below the last row selects nothing.
  list.selected.clear();
  controller_->OnListEvent(103, kListEventRowClick, -1, reinterpret_cast<intptr_t>(""));
  EXPECT_FALSE(Page().unsubscribe->isEnabled());
}

TEST_F(MarketPageTest, SyncToCacheAsksFirst) {
  Open();
  // The answer is queued before the click because the question is asked during it. A refusal has
  // to put the box back to unchecked.
  prompts_.QueueAnswer(false);
  Page().syncToCache->click();
  EXPECT_FALSE(Page().syncToCache->isChecked());
  EXPECT_EQ(Ini("IsSubMarketToCache"), "");
  prompts_.QueueAnswer(true);
  Page().syncToCache->click();
  EXPECT_TRUE(Page().syncToCache->isChecked());
  EXPECT_EQ(Ini("IsSubMarketToCache"), "1");
  EXPECT_TRUE(state_.SubscribeToCache.load());
  ASSERT_EQ(prompts_.Asked().size(), 2);
  EXPECT_TRUE(prompts_.Asked()[0].startsWith("question:提示：|提示：选中订阅行情同步缓存"));
}

TEST_F(MarketPageTest, CheckBoxesAndFrontsAreWrittenAtOnce) {
  Open();
  Page().subscribeMain->click();
  Page().autoConnect->click();
  EXPECT_EQ(Ini("IsSubMainMarket"), "1");
  EXPECT_EQ(Ini("IsAutoToServer"), "1");
  // Clearing the box writes "0" and does not remove the key.
  Page().subscribeMain->click();
  EXPECT_EQ(Ini("IsSubMainMarket"), "0");
  // The index is stored as text, and the state takes over the address and the simulated flag of
  // that front in the same call.
  Market().OnTradeFrontSelected(2);
  EXPECT_EQ(Ini("TRADEHOSTID", "TRADEHOST"), "2");
  EXPECT_EQ(state_.Texts().TradeFront, "tcp://192.0.2.3:41205");
  EXPECT_FALSE(state_.TradeFrontSimulated.load());
}

}  // namespace
}  // namespace velquist
