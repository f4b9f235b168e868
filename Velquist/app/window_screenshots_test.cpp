// The window with the real component library, as a person sees it: one PNG
// per page, the popup menu and each query kind with rows, written into the
// build folder's screenshots/velquist/.
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <cstring>
#include <vector>

#include "common/cst_clock.h"
#include "common/text.h"
#include "Velquist/app/window_fixture.h"

namespace velquist {
namespace {

// Builds the pages' pictures on the WindowTest fixture. A test prepares engine answers with
// Answer, drives the window, calls Settle so the result is drawn, and passes a grab to Save.
class ScreenshotTest : public testing::WindowTest {
 protected:
  // Lets the components' coalesced renders reach the screen.
  static void Settle(int ms = 250) {
    // The loop keeps pumping events until the whole time has passed. A single processEvents call
    // returns once the queue is empty, so a render started by a later timer would miss the
    // picture. The 20 ms limit bounds one pass, not the wait.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  static QString Save(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(VELQUIST_SCREENSHOT_DIR);
    // mkpath creates missing parent folders and also succeeds when the folder is already there, so
    // each Save can call it.
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    // A failed save is recorded with its path but does not stop the test, so the remaining
    // pictures are still written.
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
  }
  QImage Grab() { return window_->grab().toImage(); }
  // Registers both forms of one query's answer: the raw records under the type name and the JSON
  // text under the name with "#json" added. Records are passed as plain bytes, so T must be a flat
  // struct without owned pointers.
  template <class T>
  void Answer(const char* type, const std::vector<T>& records, const char* json) {
    // The two sizes differ here: the first is the number of records, the last the number of bytes.
    // For the JSON text below both are the string length, without the closing zero.
    fake_.setQueryAnswer(type, static_cast<int>(records.size()), records.data(), records.size() * sizeof(T));
    fake_.setQueryAnswer((std::string(type) + "#json").c_str(), static_cast<int>(std::strlen(json)), json,
                         std::strlen(json));
  }
  static QuoteSnapshot Quote(const char* code, double last, double preSettle, int vol) {
    QuoteSnapshot q;
    // The struct starts with indeterminate contents. Zeroing it keeps the fields and price levels
    // not set below at 0 instead of random values.
    std::memset(&q, 0, sizeof q);
    ostrevin::CopyField(q.InstrumentID, code);
    ostrevin::CopyField(q.UpdateTime, "14:59:58");
    q.UpdateMillisec = 500;
    q.LastPrice = last;
    q.PreSettlementPrice = preSettle;
    q.PreClosePrice = preSettle;
    // The first level lies one point either side of the last price: 1234 gives a bid of 1233 and
    // an ask of 1235.
    q.Levels[0].BidPrice = last - 1;
    q.Levels[0].BidVolume = 12;
    q.Levels[0].AskPrice = last + 1;
    q.Levels[0].AskVolume = 7;
    q.HighestPrice = last + 20;
    q.LowestPrice = preSettle - 15;
    q.OpenInterest = 215000 + vol;
    q.Volume = vol;
    // The product is computed in double because last is one, so large volumes do not overflow int:
    // 50231 * 1234 * 10 is 619850540.
    q.Turnover = vol * last * 10.0;
    return q;
  }
};

TEST_F(ScreenshotTest, PagesPopupAndQueryKinds) {
  // These texts are in place before Open, so the window can already read them while it is being
  // built.
  fake_.setText("GetVersion", "V2026.04.01");
  fake_.setText("GetTradingDay", "20260105");
  Open(true, VELQUIST_PLOTWICK_LIBRARY);
  // Stops the test here if the library did not load, since the pictures are meant to show its real
  // components.
  ASSERT_TRUE(loader_->IsLoaded());
  window_->show();
  Settle();

  // Page 0 with quotes of subscribed instruments and a log line.
  state_.MarketLoggedIn = true;
  // The messages go straight into the sink, past the dispatcher, so this login cannot start the
  // automatic subscription. That is also why the login flag is set by hand. The subscribed codes
  // are delivered before their quotes are sent.
  sink_.Post(EventMdLogin, 1);
  sink_.Post(EventMdSubscribed, 0, QByteArray("FG701,SA701,SH701,jm2701,a2601,ta2601"));
  sink_.DeliverQueued();
  // The prices cover a rise, a fall and no change against the previous settlement: FG701 is 14
  // above it, SA701 14 below, and SH701 equal at 2210.
  const QuoteSnapshot quotes[] = {Quote("FG701", 1234, 1220, 50231), Quote("SA701", 1356, 1370, 81234),
                                  Quote("SH701", 2210, 2210, 10021), Quote("jm2701", 1123.5, 1100, 20311),
                                  Quote("a2601", 4012, 4030, 3021), Quote("ta2601", 4890, 4850, 70231)};
  // Quotes take the dispatcher's normal path: a carries the address of the code, b that of the
  // snapshot. Both point into the array, which outlives the calls.
  for (const QuoteSnapshot& q : quotes)
    dispatcher_->Dispatch(EventQuote, reinterpret_cast<intptr_t>(q.InstrumentID), reinterpret_cast<intptr_t>(&q));
  // Engine log lines are GBK while the literal is UTF-8, so it is converted first. The named
  // string keeps the pointer valid during Dispatch.
  const std::string line = ostrevin::Utf8ToAnsi("QVAPI消息：行情服务器登录成功！");
  dispatcher_->Dispatch(EventLogText, 0, reinterpret_cast<intptr_t>(line.c_str()));
  Settle();
  Save(Grab(), "page0_market_service");
  Save(window_->marketPage->quotesFrame->grab().toImage(), "list103_subscribed_quotes");

  const char* names[] = {"page1_data_query", "page2_products", "page3_data_centre", "page4_system",
                         "page5_about"};
  // Bar items count from 1, pages and names from 0, and the first page is already saved. Item 2
  // therefore shows page 1 and uses names[0]; item 6 shows page 5 and uses names[4].
  for (int item = 2; item <= 6; ++item) {
    controller_->Bar(100)->SelectItem(item);
    Settle(150);
    EXPECT_EQ(window_->pages->currentIndex(), item - 1);
    Save(Grab(), names[item - 2]);
  }

  // The loop above ended on the last page, so the first one is selected again before the menu
  // opens.
  controller_->Bar(100)->SelectItem(1);
  window_->OpenPopupMenu();
  Settle(150);
  // Must be fatal, because the next line dereferences the popup.
  ASSERT_TRUE(window_->Popup());
  Save(window_->Popup()->grab().toImage(), "popup_menu");
  window_->Popup()->hide();

  // Each query kind with rows.
  controller_->Bar(100)->SelectItem(2);
  std::vector<QuoteSnapshot> snaps(quotes, quotes + 4);
  Answer("MarketCache", snaps, R"({"code":1,"msg":"ok","data":[{"InstrumentID":"FG701"}]})");
  std::vector<TickRecord> ticks(6);
  std::memset(ticks.data(), 0, ticks.size() * sizeof(TickRecord));
  for (size_t i = 0; i < ticks.size(); ++i) {
    // Six ticks one second apart, from 9:00:02 to 9:00:07, with the milliseconds alternating
    // between 0 and 500.
    ticks[i].timestamp = ostrevin::UtcSecondsFromCivil(2026, 1, 5, 9, 0, 2 + static_cast<int>(i));
    ticks[i].millisec = i % 2 ? 500 : 0;
    // Runs from 1119 to 1121.5 in steps of 0.5, so the ticks lie below, at (i = 2) and above the
    // previous close of 1120.
    ticks[i].lastPrice = 1120 + static_cast<double>(i) * 0.5 - 1;
    ticks[i].preClosePrice = 1120;
    ticks[i].bidPrice1 = ticks[i].lastPrice - 0.5;
    ticks[i].askPrice1 = ticks[i].lastPrice + 0.5;
    ticks[i].volumeDelta = 3 + static_cast<int32_t>(i);
    ticks[i].volume = 1000 + 10 * static_cast<int64_t>(i);
    ticks[i].openInterest = 215000;
    ticks[i].turnover = 6.72e6 + static_cast<double>(i) * 1e4;
  }
  Answer("Ticks", ticks, R"({"code":1,"msg":"ok","data":[]})");
  std::vector<TimeMinPoint> points(5);
  std::memset(points.data(), 0, points.size() * sizeof(TimeMinPoint));
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].time = ostrevin::UtcSecondsFromCivil(2026, 1, 5, 9, 1 + static_cast<int>(i), 0);
    // Gives 1120, 1119.5, 1119, 1123 and 1118: every third point rises with i, the others fall, so
    // the line moves both ways.
    points[i].price = 1120 + (i % 3 == 0 ? 1.0 : -0.5) * static_cast<double>(i);
    // Goes 10, 6, 2, -2, -6, so both signs appear in the rows.
    points[i].openInterestDelta = 10 - static_cast<int32_t>(i) * 4;
    points[i].volume = 200 + static_cast<int64_t>(i);
    points[i].turnover = 1.2e6;
  }
  Answer("TimeMinLine", points, R"({"code":1,"msg":"ok","data":[]})");
  std::vector<KlineBar> bars(5);
  std::memset(bars.data(), 0, bars.size() * sizeof(KlineBar));
  for (size_t i = 0; i < bars.size(); ++i) {
    // Five consecutive days, 5 to 9 January 2026, Monday to Friday.
    bars[i].timestamp = ostrevin::CstMidnightEpoch(2026, 1, 5 + static_cast<int>(i));
    bars[i].open = 1100 + static_cast<double>(i) * 5;
    bars[i].close = 1103 + static_cast<double>(i) * (i % 2 ? -2.0 : 4.0);
    bars[i].high = 1115 + static_cast<double>(i) * 5;
    bars[i].low = 1095 + static_cast<double>(i) * 5;
    bars[i].volume = 30000 + static_cast<int64_t>(i) * 1000;
    bars[i].turnover = 3.3e9;
    // Goes 120, 50, -20, -90, -160, changing sign at the third bar.
    bars[i].openInterestDelta = 120 - static_cast<int32_t>(i) * 70;
    bars[i].tickCount = 8000;
  }
  Answer("DayKline", bars, R"({"code":1,"msg":"ok","data":[]})");
  std::vector<ExchangeRecord> exchanges(3);
  std::memset(exchanges.data(), 0, exchanges.size() * sizeof(ExchangeRecord));
  const char* ex[][2] = {{"DCE", "大连商品交易所"}, {"SHFE", "上海期货交易所"}, {"CZCE", "郑州商品交易所"}};
  for (int i = 0; i < 3; ++i) {
    ostrevin::CopyField(exchanges[i].ExchangeID, ex[i][0]);
    // The names are converted from UTF-8 like the log line. The temporary string lives until the
    // end of this statement, long enough for CopyField to read it.
    ostrevin::CopyField(exchanges[i].ExchangeName, ostrevin::Utf8ToAnsi(ex[i][1]).c_str());
    exchanges[i].ExchangeProperty = i == 0 ? '1' : '0';
  }
  Answer("Exchanges", exchanges, R"({"code":1,"msg":"ok","data":[]})");
  std::vector<ProductRecord> products(3);
  std::memset(products.data(), 0, products.size() * sizeof(ProductRecord));
  const char* pr[][3] = {{"jm", "焦煤", "DCE"}, {"FG", "玻璃", "CZCE"}, {"cu", "沪铜", "SHFE"}};
  for (int i = 0; i < 3; ++i) {
    ostrevin::CopyField(products[i].ProductID, pr[i][0]);
    ostrevin::CopyField(products[i].ProductName, ostrevin::Utf8ToAnsi(pr[i][1]).c_str());
    ostrevin::CopyField(products[i].ExchangeID, pr[i][2]);
    ostrevin::CopyField(products[i].TradeCurrencyID, "CNY");
    products[i].ProductClass = '1';
    // The third product differs from the others in multiple and price tick, so the columns show
    // both whole and fractional ticks.
    products[i].VolumeMultiple = i == 2 ? 5 : 60;
    products[i].PriceTick = i == 2 ? 10 : 0.5;
    products[i].IsNightTradingFlag = '1';
    products[i].ProductTradStatus = '2';
    products[i].MaxLimitOrderVolume = 1000;
    products[i].MinLimitOrderVolume = 1;
    products[i].PositionType = '2';
  }
  Answer("Products", products, R"({"code":1,"msg":"ok","data":[]})");
  std::vector<InstrumentRecord> instruments(3);
  std::memset(instruments.data(), 0, instruments.size() * sizeof(InstrumentRecord));
  const char* in[][4] = {{"焦煤", "jm2701", "DCE", "jm"}, {"焦煤", "jm2705", "DCE", "jm"}, {"玻璃", "FG701", "CZCE", "FG"}};
  for (int i = 0; i < 3; ++i) {
    ostrevin::CopyField(instruments[i].UnderlyingInstrID, ostrevin::Utf8ToAnsi(in[i][0]).c_str());
    ostrevin::CopyField(instruments[i].InstrumentID, in[i][1]);
    ostrevin::CopyField(instruments[i].ExchangeID, in[i][2]);
    ostrevin::CopyField(instruments[i].ProductID, in[i][3]);
    ostrevin::CopyField(instruments[i].ExpireDate, "20270115");
    instruments[i].ProductClass = '1';
    instruments[i].VolumeMultiple = 60;
    instruments[i].PriceTick = 0.5;
    instruments[i].IsTrading = '1';
    instruments[i].LongMarginRatio = 0.12;
    instruments[i].ShortMarginRatio = 0.12;
    // Each of the three values occurs once: jm2701 gets 1, jm2705 gets 2 and FG701 gets 0.
    instruments[i].IsMainSecond = static_cast<uint8_t>(i == 2 ? 0 : i + 1);
  }
  Answer("Instruments", instruments, R"({"code":1,"msg":"ok","data":[]})");

  DataQueryPage& q = *window_->queryPage;
  // The period is set in the control and also told to the query controller directly, so both
  // agree. It has to suit the DayKline answer, the one K-line answer prepared above.
  q.klinePeriod->setCurrentIndex(3);
  controller_->query().OnKlinePeriodSelected(3);
  // Buttons and picture names follow the order of the items in bar 101. Kind 4, for example, uses
  // index 3: queryKlines and query4_day_klines.
  QPushButton* buttons[] = {q.queryMarket, q.queryTicks, q.queryMinutes, q.queryKlines,
                            q.queryExchanges, q.queryProducts, q.queryInstruments};
  const char* kinds[] = {"query1_market", "query2_ticks", "query3_minutes", "query4_day_klines",
                         "query5_exchanges", "query6_products", "query7_contracts"};
  for (int kind = 1; kind <= 7; ++kind) {
    controller_->Bar(101)->SelectItem(kind);
    buttons[kind - 1]->click();
    Settle(150);
    // Checks that the click really filled the list before its picture is taken. A failure names
    // the kind and the loop goes on.
    EXPECT_GT(controller_->List(102)->GetRowCount(), 0) << kind;
    Save(Grab(), kinds[kind - 1]);
  }
}

}  // namespace
}  // namespace velquist
