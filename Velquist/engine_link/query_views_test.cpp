/*
 * Runs the bridge's query views against a fake engine that returns prepared answers and logs each
 * Query it receives. A test sets an answer for a type name, calls the view, then checks both the
 * logged arguments and what arrived in the caller's output. Together the tests cover the records,
 * the JSON text, answers with nothing to deliver, and two answers held at the same time.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <cstring>

#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/testing/fake_engine.h"
#include "Velquist/testing/scripted_prompts.h"

namespace velquist {
namespace {

// googletest builds a new fixture for each test, so the bridge, state and sink start fresh every
// time.
class QueryViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // fake engine.
    ASSERT_TRUE(fake_.ok());
    fake_.reset();
  }
  // Returns the newest logged call, or a null string when nothing was logged; call it directly
  // after the view under test.
  QString LastCall() {
    QStringList all = FromGbk(fake_.callLog()).split('\n', Qt::SkipEmptyParts);
    return all.isEmpty() ? QString() : all.back();
  }
  // Passes the record count and the byte size separately: two ticks go in as 2 and 2 *
  // sizeof(TickRecord). The view returns the first number.
  template <typename T>
  void Answer(const char* type, const std::vector<T>& records) {
    fake_.setQueryAnswer(type, static_cast<int>(records.size()), records.data(),
                         records.size() * sizeof(T));
  }

  testing::FakeEngineControl fake_{VELQUIST_FAKE_ENGINE};
  AppState state_;
  testing::ScriptedPrompts prompts_;
  FeedbackSink sink_;
  // Declared last because it is built from state_, prompts_ and sink_: members are constructed in
  // order of declaration and destroyed in reverse, so those outlive the bridge.
  OstrevinBridge bridge_{VELQUIST_FAKE_ENGINE, state_, prompts_, sink_};
};

// Each view: its Query arguments, then the records it hands back.
TEST_F(QueryViewsTest, EachViewAsksItsOwnQueryAndCopiesItsRecords) {
  std::vector<QuoteSnapshot> quotes(2);
  // Zeroing the raw bytes also fixes the value of any padding, which the byte comparison in same
  // depends on.
  std::memset(quotes.data(), 0, quotes.size() * sizeof(QuoteSnapshot));
  std::strcpy(quotes[0].InstrumentID, "jm2701");
  // Marks placed in a later record, as here and for products, ticks and bars, would be lost if the
  // copy stopped after the first one.
  quotes[1].LastPrice = 3456.5;
  std::vector<ExchangeRecord> exchanges(1);
  std::memset(exchanges.data(), 0, sizeof(ExchangeRecord));
  std::strcpy(exchanges[0].ExchangeID, "DCE");
  std::vector<ProductRecord> products(3);
  std::memset(products.data(), 0, 3 * sizeof(ProductRecord));
  products[2].ProductClass = '2';
  std::vector<InstrumentRecord> instruments(1);
  std::memset(instruments.data(), 0, sizeof(InstrumentRecord));
  instruments[0].IsMainSecond = 2;
  std::vector<TickRecord> ticks(2);
  std::memset(ticks.data(), 0, 2 * sizeof(TickRecord));
  ticks[1].millisec = 500;
  ticks[1].lastPrice = 1.5;
  std::vector<KlineBar> bars(4);
  std::memset(bars.data(), 0, 4 * sizeof(KlineBar));
  bars[3].tickCount = 88088;
  std::vector<TimeMinPoint> points(1);
  std::memset(points.data(), 0, sizeof(TimeMinPoint));
  points[0].volume = 42;

  // run calls one view, query is the exact log line expected from it, and delivered compares the
  // output with the prepared records.
  struct Case {
    const char* type;
    std::function<int()> run;
    const char* query;
    std::function<bool()> delivered;
  };
  std::vector<QuoteSnapshot> q;
  std::vector<ExchangeRecord> e;
  std::vector<ProductRecord> p;
  std::vector<InstrumentRecord> in;
  std::vector<TickRecord> t;
  std::vector<KlineBar> k;
  std::vector<TimeMinPoint> m;
  // Sizes are compared first, so memcmp does not run past the shorter vector.
  auto same = [](const auto& a, const auto& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
  };
  // A log line lists the type, instruments, products, exchange or day, count, class flag and JSON
  // flag. Commas inside an argument are not escaped: in the first case jm2701,FG701 is one
  // argument, followed by two empty ones.
  const Case cases[] = {
      {"MarketCache", [&] { return bridge_.QueryMarketCache("jm2701,FG701", q); },
       "Query(MarketCache,jm2701,FG701,,,0,0,0)", [&] { return same(q, quotes); }},
      {"APIMarketCache", [&] { return bridge_.QueryApiMarketCache("", q); },
       "Query(APIMarketCache,,,,0,0,0)", [&] { return same(q, quotes); }},
      {"Exchanges", [&] { return bridge_.QueryExchangeTable("DCE,SHFE", e); },
       "Query(Exchanges,,,DCE,SHFE,0,0,0)", [&] { return same(e, exchanges); }},
      {"Products", [&] { return bridge_.QueryProductTable("DCE", "jm", true, p); },
       "Query(Products,,jm,DCE,0,1,0)", [&] { return same(p, products); }},
      {"Instruments", [&] { return bridge_.QueryInstrumentTable("jm2701", "jm", "DCE", false, in); },
       "Query(Instruments,jm2701,jm,DCE,0,0,0)", [&] { return same(in, instruments); }},
      {"Ticks", [&] { return bridge_.QueryTicks("jm2701", "20260105", 30, t); },
       "Query(Ticks,jm2701,,20260105,30,0,0)", [&] { return same(t, ticks); }},
      {"Sec5Kline", [&] { return bridge_.QuerySec5Kline("jm2701", "20260105", -1, k); },
       "Query(Sec5Kline,jm2701,,20260105,-1,0,0)", [&] { return same(k, bars); }},
      {"TimeMinLine", [&] { return bridge_.QueryTimeMinLine("jm2701", "", 0, m); },
       "Query(TimeMinLine,jm2701,,,0,0,0)", [&] { return same(m, points); }},
      {"Min1Kline", [&] { return bridge_.QueryMin1Kline("jm2701", "TS:1767571200", 5, k); },
       "Query(Min1Kline,jm2701,,TS:1767571200,5,0,0)", [&] { return same(k, bars); }},
      {"Min5Kline", [&] { return bridge_.QueryMin5Kline("a2601", "", 2, k); },
       "Query(Min5Kline,a2601,,,2,0,0)", [&] { return same(k, bars); }},
      {"DayKline", [&] { return bridge_.QueryDayKline("a2601", "", 0, k); },
       "Query(DayKline,a2601,,,0,0,0)", [&] { return same(k, bars); }},
  };
  Answer("MarketCache", quotes);
  // Both quote caches answer with the same records, so only the logged type name shows that the
  // right one was asked. The same holds for the four bar types below.
  Answer("APIMarketCache", quotes);
  Answer("Exchanges", exchanges);
  Answer("Products", products);
  Answer("Instruments", instruments);
  Answer("Ticks", ticks);
  for (const char* type : {"Sec5Kline", "Min1Kline", "Min5Kline", "DayKline"}) Answer(type, bars);
  Answer("TimeMinLine", points);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The outputs start out empty or with a wrong size, such as 5 quotes against 2 expected, so a
    // view that appended would fail. Resetting also matters between cases: bars left by Sec5Kline
    // would otherwise satisfy Min1Kline.
    q.assign(5, QuoteSnapshot{});
    e.clear();
    p.assign(1, ProductRecord{});
    in.clear();
    t.assign(9, TickRecord{});
    k.clear();
    m.clear();
    int r = c.run();
    EXPECT_EQ(LastCall(), QString::fromUtf8(c.query));
    EXPECT_GT(r, 0);
    EXPECT_TRUE(c.delivered());
  }
  // Fields read at their offsets after the copy.
  ASSERT_EQ(bridge_.QueryTicks("jm2701", "", 0, t), 2);
  ASSERT_EQ(bridge_.QueryInstrumentTable("", "", "", false, in), 1);
  // Packed fields are read by copy.
  uint16_t ms = t[1].millisec;
  // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a packed field,
  // hence the local copies.
  double last = t[1].lastPrice;
  int mainSecond = in[0].IsMainSecond;
  EXPECT_EQ(ms, 500);
  EXPECT_EQ(last, 1.5);
  EXPECT_EQ(mainSecond, 2);
}

TEST_F(QueryViewsTest, NothingDeliveredLeavesTheCallersOutputAsItWas) {
  std::vector<TickRecord> ticks(3);
  // A recognisable value in the caller's data: the test ends by checking that it, the size 3 and
  // the text "old" survived four calls.
  ticks[0].volume = 7;
  QString json = "old";
  // No answer set: 0; an error: passed back unchanged.
  EXPECT_EQ(bridge_.QueryTicks("x", "", 0, ticks), 0);
  EXPECT_EQ(bridge_.QueryTicksJson("x", "", 0, json), 0);
  // A negative count stands for an engine error. Both views return it before looking at the answer
  // pointer, which is null here.
  fake_.setQueryAnswer("Ticks", -1, nullptr, 0);
  EXPECT_EQ(bridge_.QueryTicks("x", "", 0, ticks), -1);
  EXPECT_EQ(bridge_.QueryTicksJson("x", "", 0, json), -1);
  ASSERT_EQ(ticks.size(), 3u);
  int64_t volume = ticks[0].volume;  // packed: read by copy
  EXPECT_EQ(volume, 7);
  EXPECT_EQ(json, "old");
}

TEST_F(QueryViewsTest, TwoViewsOnOneThreadEachKeepTheirOwnAnswer) {
  // Two records against one, so the returned counts also tell the answers apart.
  std::vector<KlineBar> day(2), min(1);
  std::memset(day.data(), 0, 2 * sizeof(KlineBar));
  std::memset(min.data(), 0, sizeof(KlineBar));
  day[0].close = 100;
  min[0].close = 200;
  Answer("DayKline", day);
  Answer("Min1Kline", min);
  std::vector<KlineBar> a, b;
  ASSERT_EQ(bridge_.QueryDayKline("c", "", 0, a), 2);
  // The second query runs before the first result is read. If a view handed out the engine's
  // buffer instead of a copy, a could now show the later answer.
  ASSERT_EQ(bridge_.QueryMin1Kline("c", "", 0, b), 1);
  double closeA = a[0].close, closeB = b[0].close;
  EXPECT_EQ(closeA, 100);
  EXPECT_EQ(closeB, 200);
}

TEST_F(QueryViewsTest, JsonViewsPassTheirArgumentsAndTheEnginesText) {
  const std::string noData = ToGbk(QStringLiteral(R"({"code":0,"msg":"未查询到任何数据","data":[]})"));
  // 29 ASCII characters take one byte each and the 8 Chinese ones two: 29 + 16 = 45.
  ASSERT_EQ(noData.size(), 45u);
  struct Case {
    const char* type;
    std::function<int(QString&)> run;
    const char* query;
  };
  // The last logged value is 1, the JSON flag. Arguments such as i1, p1 and e1, and counts running
  // from 3 to 8, differ from each other so that a swapped slot or a wrongly wired view shows in
  // the log line.
  const Case cases[] = {
      {"MarketCache", [&](QString& o) { return bridge_.QueryMarketCacheJson("FG701", o); },
       "Query(MarketCache,FG701,,,0,0,1)"},
      {"Exchanges", [&](QString& o) { return bridge_.QueryExchangeTableJson("DCE", o); },
       "Query(Exchanges,,,DCE,0,0,1)"},
      {"Products", [&](QString& o) { return bridge_.QueryProductTableJson("DCE", "jm", true, o); },
       "Query(Products,,jm,DCE,0,1,1)"},
      {"Instruments",
       [&](QString& o) { return bridge_.QueryInstrumentTableJson("i1", "p1", "e1", true, o); },
       "Query(Instruments,i1,p1,e1,0,1,1)"},
      {"Ticks", [&](QString& o) { return bridge_.QueryTicksJson("c", "20260105", 3, o); },
       "Query(Ticks,c,,20260105,3,0,1)"},
      {"Sec5Kline", [&](QString& o) { return bridge_.QuerySec5KlineJson("c", "d", 4, o); },
       "Query(Sec5Kline,c,,d,4,0,1)"},
      {"TimeMinLine", [&](QString& o) { return bridge_.QueryTimeMinLineJson("c", "d", 5, o); },
       "Query(TimeMinLine,c,,d,5,0,1)"},
      {"Min1Kline", [&](QString& o) { return bridge_.QueryMin1KlineJson("c", "d", 6, o); },
       "Query(Min1Kline,c,,d,6,0,1)"},
      {"Min5Kline", [&](QString& o) { return bridge_.QueryMin5KlineJson("c", "d", 7, o); },
       "Query(Min5Kline,c,,d,7,0,1)"},
      {"DayKline", [&](QString& o) { return bridge_.QueryDayKlineJson("c", "d", 8, o); },
       "Query(DayKline,c,,d,8,0,1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // For text the count is the byte length, so 45 is given as the count and again as the buffer
    // size.
    fake_.setQueryAnswer(c.type, 45, noData.data(), noData.size());
    QString out = "old";
    // The views return the engine's byte count, not the length of the decoded text, which is 37
    // characters.
    EXPECT_EQ(c.run(out), 45);
    EXPECT_EQ(LastCall(), QString::fromUtf8(c.query));
    // Equality with the full literal shows that "old" was replaced and that the Chinese message
    // survived the GBK decoding.
    EXPECT_EQ(out, QStringLiteral(R"({"code":0,"msg":"未查询到任何数据","data":[]})"));
  }
}

}  // namespace
}  // namespace velquist
