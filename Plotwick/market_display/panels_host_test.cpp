// The two panels as a host that knows only the public headers uses them:
// libPlotwick.so through dlopen, kinds 205 and 212, quotes posted to the
// dispatch thread from a worker, the three account records, Destroy, Stop.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <cstring>
#include <thread>

#include "Plotwick/market_display/host_library_test_support.h"
#include "Plotwick/testing/gui_testing.h"
#include "plotwick/object_account.h"
#include "plotwick/object_market.h"
#include "plotwick/plotwick.h"

namespace {

using plotwick::testing::WaitFor;

// Follows both panels through a whole host session: open the library, start it, create the market
// panel, post quotes from a worker, create and fill the account panel, then destroy both before
// stopping. The calls depend on this order, as posting needs the thread id from create.
TEST(PanelsHost, QuotesThroughTheDispatchThreadAndAnAccount) {
  plotwick::testing::HostLibrary lib;
  ASSERT_TRUE(plotwick::testing::OpenHostLibrary(PLOTWICK_LIBRARY, &lib));

  QTemporaryDir folder;
  const int thread = lib.create(0, folder.path().toUtf8().constData());
  ASSERT_GT(thread, 0);
  QWidget host;
  host.resize(720, 800);
  host.show();

  PlotwickObject* object = nullptr;
  lib.make(&object, kKindObjectMarket);
  ASSERT_NE(object, nullptr);
  auto* market = static_cast<ObjectMarket*>(object);
  MarketCreateArgs args;
  args.parent = &host;
  args.id = 1;
  args.code = "rb2410";
  args.mode = 3;
  args.bounds = RectRecord{0, 0, 320, 800};
  // Create hands back the function that feeds this panel directly. It is kept to the end to be
  // called once more after Destroy.
  MarketDataEntry entry = market->Create(args);
  ASSERT_TRUE(entry);
  ASSERT_TRUE(market->IsCreated());

  constexpr int kQuotes = 500;
  std::thread worker([&] {
    QuoteSnapshot q{};
    std::strcpy(q.InstrumentID, "rb2410");
    std::strcpy(q.TradingDay, "20240305");
    std::strcpy(q.UpdateTime, "09:30:00");
    q.PreSettlementPrice = q.PreClosePrice = 3400;
    for (int i = 1; i <= kQuotes; ++i) {
      // Volume grows by 3 each time, so 1500 marks the last of the 500 quotes. A refused post is
      // repeated until it is taken, because losing the last quote would leave the wait below
      // without an end value.
      q.Volume = i * 3;
      q.OpenInterest = 100000 + i;
      q.LastPrice = 3400 + i % 7;
      // Bid price, bid volume, ask price, ask volume.
      q.Levels[0] = {3399, 10, 3401, 12};
      while (!lib.post(thread, DispatchQuoteMessage, "rb2410", &q, sizeof q)) std::this_thread::yield();
    }
  });
  worker.join();
  // The join only means that the quotes have been posted. Delivery runs on another thread, so the
  // result has to be waited for.
  ASSERT_TRUE(WaitFor([&] {
    // Asked for again in each round, because the panel fills its copy during the call. An address
    // kept from earlier would go on showing the old quote.
    auto* current = reinterpret_cast<const QuoteSnapshot*>(market->GetQuoteAddress());
    return current->Volume == kQuotes * 3;
  }));

  PlotwickObject* accountObject = nullptr;
  lib.make(&accountObject, kKindObjectAccount);
  ASSERT_NE(accountObject, nullptr);
  auto* account = static_cast<ObjectAccount*>(accountObject);
  AccountCreateArgs accountArgs;
  accountArgs.parent = &host;
  // Starts right of the 320 pixel wide market panel and ends at 330 + 390 = 720, the width of the
  // host.
  accountArgs.bounds = RectRecord{330, 0, 390, 206};
  account->Create(accountArgs);
  ASSERT_TRUE(account->IsCreated());
  InvestorRecord investor{};
  std::strcpy(investor.InvestorID, "00012345");
  std::strcpy(investor.BrokerID, "9999");
  LoginRecord login{};
  std::strcpy(login.TradingDay, "20240305");
  TradingAccountRecord funds{};
  funds.Balance = 500000;
  funds.CurrMargin = 200000;
  funds.PositionProfit = 1234.5;
  account->SetInvestor(&investor);
  account->SetLoginInfo(&login);
  account->SetTradingAccount(&funds);
  account->Repaint();
  // The repaint is asked for, not done at once. The events and the short wait let both panels
  // finish drawing before the window is grabbed.
  plotwick::testing::PumpEvents();
  QTest::qWait(50);
  plotwick::testing::SaveScreenshot(host.grab().toImage(), "panels_host");

  // A quote still on its way when the panel goes is dropped, never delivered.
  QuoteSnapshot late{};
  std::strcpy(late.InstrumentID, "rb2410");
  late.Volume = 1;
  lib.post(thread, DispatchQuoteMessage, "rb2410", &late, sizeof late);
  // Both panels go before the library is stopped, while its dispatch can still take them off its
  // list.
  market->Destroy();
  account->Destroy();
  entry(&late);  // the host kept the entry: harmless now
  EXPECT_EQ(lib.stop(), 1);
  plotwick::testing::PumpEvents();
}

}  // namespace
