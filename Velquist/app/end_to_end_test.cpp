// The program's own start with the real engine and component libraries
// against the simulated front, run in this process: a first start
// set to connect and subscribe on its own shows the quotes of its three
// codes (prices of the front's deterministic walk), and the data query page
// finds their 5-second bars.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ctp/simfront/depth_walk.h"
#include "ctp/simfront/reference_data.h"
#include "Velquist/app/main_window.h"
#include "Velquist/pages/query_page.h"
#include "Velquist/testing/end_to_end_test_support.h"

namespace velquist {
namespace {

using testing::WaitFor;

const char* kCodes[] = {"cu2505", "zn2505", "SR505"};

// The last prices the front's walk gives a code over its first pushes.
std::vector<double> WalkPrices(const std::string& code, int pushes) {
  ostrevin::simfront::ReferenceData ref;
  std::string error;
  EXPECT_TRUE(ostrevin::simfront::LoadReferenceData(VELQUIST_CTP_DATA, &ref, &error)) << error;
  ostrevin::simfront::InstrumentInfo info;
  info.code = code;
  auto r = ref.by_code.find(code);
  EXPECT_NE(r, ref.by_code.end());
  const CThostFtdcInstrumentField& ins = ref.instruments[r->second];
  info.exchange = ins.ExchangeID;
  info.tick = ins.PriceTick;
  info.multiplier = ins.VolumeMultiple;
  info.ref_price = ref.ref_prices[r->second];
  ostrevin::simfront::PushClock clock;
  clock.trading_day = clock.action_day = "20250102";
  ostrevin::simfront::DepthWalk walk(info, 1, clock);
  std::vector<double> prices;
  CThostFtdcDepthMarketDataField d;
  for (int i = 0; i < pushes; ++i) {
    walk.Render(ostrevin::simfront::DepthFaults{}, &d);
    prices.push_back(d.LastPrice);
    walk.Step();
  }
  return prices;
}

using EndToEnd = testing::EndToEndTest;

TEST_F(EndToEnd, FirstStartConnectsSubscribesShowsQuotesAndQueriesBars) {
  // What a user sets once: the local fronts, connect and subscribe at
  // start, three codes, bars flushed every second.
  WriteSettings({
      {"HQHOSTSim1", "1", "DQHQHOST"},
      {"TRADEHOSTSim1", "1", "TRADEHOST"},
      {"InvesterID", "000001", "TRADEHOST"},
      {"Password", "simnow", "TRADEHOST"},
      {"IsTradeToServer", "1"},
      {"IsAutoToServer", "1"},
      {"IsAutoSubInstrument", "1"},
      {"SubUserMarketCodes", "cu2505,zn2505,SR505"},
      {"UpKlineDbSeconds", "1"},
      {"IsSubMarketToCache", "1"},  // subscribed codes are also recorded
      {"IsStartHttpService", "0"},  // port 9713 stays free for the tests that serve on it
  });
  StartProgram();

  // Rows of the three codes, with prices from the front's walk.
  std::map<std::string, std::string> rows;
  const bool allRows = WaitFor([&] {
    std::vector<std::string> texts;
    g->list103->CopyRows(&texts);
    for (const std::string& r : texts) {
      size_t key = r.rfind("@_");
      if (key != std::string::npos) rows[r.substr(key + 2)] = r;
    }
    return rows.size() >= 3;
  }, 30000);
  EXPECT_TRUE(allRows) << "rows: " << rows.size() << " logged in " << g->state.MarketLoggedIn.load()
                       << " box " << w->marketPage->subscribed->toPlainText().toStdString();
  EXPECT_TRUE(g->state.MarketLoggedIn.load());
  for (const char* code : kCodes) {
    auto it = rows.find(code);
    ASSERT_NE(it, rows.end()) << code;
    const std::string& row = it->second;
    size_t a = row.find('|'), b = row.find('|', a + 1), c = row.find('@', b + 1);
    const double last = std::stod(row.substr(b + 1, c - b - 1));
    bool fromWalk = false;
    for (double p : WalkPrices(code, 2000)) fromWalk |= std::fabs(p - last) < 1e-6;
    EXPECT_TRUE(fromWalk) << row;
  }
  // The box follows the engine's subscribed notices, which may reach the
  // GUI thread after the first quotes.
  EXPECT_TRUE(WaitFor([&] { return w->marketPage->subscribed->toPlainText().contains("zn2505"); }, 30000))
      << w->marketPage->subscribed->toPlainText().toStdString();
  EXPECT_FALSE(w->marketPage->connectButton->isEnabled());

  // The trader login came by itself; the instruments it downloads tell the
  // queries where each code's files are.
  EXPECT_TRUE(WaitFor([&] { return g->state.TradeLoggedIn.load(); }, 30000));
  EXPECT_TRUE(w->productsPage->updateContracts->isEnabled());
  g->bridge->QueryExchanges();
  g->bridge->QueryProducts(true);
  g->bridge->QueryInstruments(true);

  // The 5-second bars of one code reach the query page as rows and JSON.
  DataQueryPage& q = *w->queryPage;
  g->tab100->SelectItem(2);
  g->tab101->SelectItem(4);
  q.klineCode->setText("cu2505");
  q.klineDay->setText(g->bridge->GetTradingDay());
  q.klinePeriod->setCurrentIndex(0);
  const bool bars = WaitFor([&] {
    q.queryKlines->click();
    return g->list102->GetRowCount() > 0 && q.json->toPlainText().contains("\"tc\":");
  }, 30000);
  EXPECT_TRUE(bars) << q.json->toPlainText().left(300).toStdString();
  std::vector<std::string> barRows;
  g->list102->CopyRows(&barRows);
  ASSERT_FALSE(barRows.empty());
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d[05]\\|").match(QString::fromStdString(barRows[0])).hasMatch())
      << barRows[0];
}

}  // namespace
}  // namespace velquist
