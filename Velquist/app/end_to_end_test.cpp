// The program's own start with the real engine and component libraries
// against the simulated front, run in this process: a first start
// set to connect and subscribe on its own shows the quotes of its three
// codes (prices of the front's deterministic walk), and the data query page
// finds their 5-second bars.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ctp/sim_front.h"
#include "ctp/simfront/depth_walk.h"
#include "ctp/simfront/reference_data.h"
#include "Velquist/app/globals.h"
#include "Velquist/app/secret_store.h"
#include "Velquist/app/settings.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/main_window_factory.h"
#include "Velquist/app/program_paths.h"
#include "Velquist/app/start_sequence.h"
#include "Velquist/engine_link/host_events.h"
#include "Velquist/pages/query_page.h"

namespace velquist {
namespace {

const char* kCodes[] = {"cu2505", "zn2505", "SR505"};

// Pumps the GUI thread until done() or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return done();
}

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

TEST(EndToEnd, FirstStartConnectsSubscribesShowsQuotesAndQueriesBars) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  // The front runs in this process, so the whole run can be watched by the
  // thread checker as well.
  ostrevin::simfront::SimFrontConfig config;
  config.reference_dir = VELQUIST_CTP_DATA;
  ostrevin::simfront::SimFront front(config);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;
  const QString md = QString::fromStdString(front.md_address());
  const QString td = QString::fromStdString(front.td_address());

  ProgramPaths paths;
  paths.configDir = dir.path() + "/config";
  paths.dataHome = dir.path() + "/data";
  paths.lockFile = dir.path() + "/Velquist.lock";
  paths.engineLibrary = VELQUIST_ENGINE_LIBRARY;
  paths.plotwickLibrary = VELQUIST_PLOTWICK_LIBRARY;
  ASSERT_TRUE(MakePrivateDir(paths.configDir));
  ASSERT_TRUE(MakePrivateDir(paths.dataHome));
  {
    // What a user sets once: the local fronts, connect and subscribe at
    // start, three codes, bars flushed every second.
    FeedbackSink sink;
    QString error;
    auto secrets = SecretStore::Open(paths.KeyFile().toStdString(), &error);
    ASSERT_TRUE(secrets) << error.toStdString();
    Settings s(paths.IniFile(), paths.dataHome, secrets.get(), &sink);
    s.WriteSetting("DQHQHOSTNUM", "1", "DQHQHOST");
    s.WriteSetting("HQHOST1", md, "DQHQHOST");
    s.WriteSetting("HQHOSTSim1", "1", "DQHQHOST");
    s.WriteSetting("TRADEHOSTNUM", "1", "TRADEHOST");
    s.WriteSetting("TRADEHOST1", td, "TRADEHOST");
    s.WriteSetting("TRADEHOSTSim1", "1", "TRADEHOST");
    s.WriteSetting("InvesterID", "000001", "TRADEHOST");
    s.WriteSetting("Password", "simnow", "TRADEHOST");
    s.WriteSetting("IsTradeToServer", "1");
    s.WriteSetting("IsAutoToServer", "1");
    s.WriteSetting("IsAutoSubInstrument", "1");
    s.WriteSetting("SubUserMarketCodes", "cu2505,zn2505,SR505");
    s.WriteSetting("UpKlineDbSeconds", "1");
    s.WriteSetting("IsSubMarketToCache", "1");  // subscribed codes are also recorded
    s.WriteSetting("IsStartHttpService", "0");  // port 9713 stays free for the tests that serve on it
  }

  ProgramHooks hooks = MainWindowHooks();
  auto g = CreateGlobals(paths);
  hooks.beforeInit(*g);
  InstallHostEventRoute(g->route.get());
  StartEngine(*g);
  std::unique_ptr<QWidget> window = hooks.makeMainWindow(*g);
  window->show();
  auto* w = static_cast<MainWindow*>(window.get());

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

  window->close();
  ExitCleanup(*g);
  InstallHostEventRoute(nullptr);
  window.reset();
  front.Stop();
}

}  // namespace
}  // namespace velquist
