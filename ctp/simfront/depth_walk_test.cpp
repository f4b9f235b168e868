// The simulated front's quotes, dates and data files.
#include "ctp/simfront/depth_walk.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "common/codepage.h"
#include "ctp/simfront/csv.h"
#include "ctp/simfront/reference_data.h"

namespace ostrevin::simfront {
namespace {

// Trading day and calendar day are equal here; the night tests override action_day.
PushClock Clock(const char* start = "09:00:00") {
  PushClock c;
  c.trading_day = "20250103";
  c.action_day = "20250103";
  c.start_ms = ParseTimeOfDay(start);
  c.interval_ms = 500;
  return c;
}

// A tick of 1 and a reference of 3000 put the limits at 2790 and 3210 in each walk built from
// this.
InstrumentInfo Info(const char* code, const char* exchange) {
  InstrumentInfo i;
  i.code = code;
  i.exchange = exchange;
  i.tick = 1;
  i.multiplier = 10;
  i.ref_price = 3000;
  return i;
}

// Walks a and b share a seed and must agree in full, while c differs only in its seed and must
// diverge at some point.
TEST(DepthWalk, SameSeedSameQuotes) {
  DepthWalk a(Info("m2505", "DCE"), 7, Clock()), b(Info("m2505", "DCE"), 7, Clock()),
      c(Info("m2505", "DCE"), 8, Clock());
  bool differs = false;
  for (int i = 0; i < 50; ++i) {
    a.Step();
    b.Step();
    c.Step();
    CThostFtdcDepthMarketDataField x, y, z;
    a.Render({}, &x);
    b.Render({}, &y);
    c.Render({}, &z);
    // Compares padding too, which holds because the constructor zeroes the quote and Render copies
    // all of it.
    ASSERT_EQ(std::memcmp(&x, &y, sizeof(x)), 0) << i;
    // Collected over the loop, since two seeds may well give the same price on a single push.
    differs = differs || x.LastPrice != z.LastPrice;
    EXPECT_LE(x.LastPrice, x.UpperLimitPrice);
    EXPECT_GE(x.LastPrice, x.LowerLimitPrice);
    EXPECT_LT(x.BidPrice1, x.AskPrice1);
    EXPECT_GE(x.HighestPrice, x.LastPrice);
  }
  EXPECT_TRUE(differs);
}

// With 500 ms between pushes, the opening state is 23:59:58.500 and pushes one to three fall on
// 23:59:59.000, 23:59:59.500 and 00:00:00.000. The third moves ActionDay while TradingDay stays.
TEST(DepthWalk, ClockStampsAndCrossesMidnight) {
  PushClock c = Clock("23:59:59");
  c.trading_day = "20250103";
  c.action_day = "20250102";
  DepthWalk w(Info("m2505", "DCE"), 1, c);
  CThostFtdcDepthMarketDataField q;
  w.Render({}, &q);  // the opening state, one interval before the first push
  EXPECT_STREQ(q.UpdateTime, "23:59:58");
  EXPECT_EQ(q.UpdateMillisec, 500);
  EXPECT_EQ(q.Volume, 0);
  w.Step();
  w.Render({}, &q);
  EXPECT_STREQ(q.UpdateTime, "23:59:59");
  EXPECT_STREQ(q.ActionDay, "20250102");
  EXPECT_GT(q.Volume, 0);
  w.Step();
  w.Step();
  w.Render({}, &q);
  EXPECT_STREQ(q.UpdateTime, "00:00:00");
  EXPECT_STREQ(q.ActionDay, "20250103");
  EXPECT_STREQ(q.TradingDay, "20250103");
  EXPECT_EQ(AddDays("20241231", 1), "20250101");
  EXPECT_EQ(AddDays("20240228", 1), "20240229");
  // Seven digits are malformed and give an empty string instead of a guessed date.
  EXPECT_EQ(AddDays("2024022", 1), "");
  EXPECT_EQ(ParseTimeOfDay("24:00:00"), -1);
}

// Both walks start at 21:00 on the evening before their trading day, so the two dates differ and
// the DCE fault becomes visible.
TEST(DepthWalk, Faults) {
  PushClock c = Clock("21:00:00");
  c.action_day = "20250102";
  DepthWalk dce(Info("m2505", "DCE"), 1, c), shfe(Info("rb2505", "SHFE"), 1, c);
  dce.Step();
  shfe.Step();
  DepthFaults f;
  f.dbl_max_prices = f.empty_exchange_id = f.dce_night_action_day = true;
  CThostFtdcDepthMarketDataField a, b;
  dce.Render(f, &a);
  shfe.Render(f, &b);
  EXPECT_EQ(a.ClosePrice, DBL_MAX);
  EXPECT_EQ(a.SettlementPrice, DBL_MAX);
  // The fault covers only values a front may lack; the last price must survive it.
  EXPECT_NE(a.LastPrice, DBL_MAX);
  EXPECT_STREQ(a.ExchangeID, "");
  EXPECT_STREQ(a.ActionDay, "20250103");  // DCE at night: the trading day
  EXPECT_STREQ(b.ActionDay, "20250102");  // others: the calendar day
  // Rendering the same walk again without faults shows that they were never stored in it.
  // ClosePrice is then 0 because the walk does not set it.
  shfe.Render({}, &b);
  EXPECT_STREQ(b.ExchangeID, "SHFE");
  EXPECT_EQ(b.ClosePrice, 0);
}

TEST(Csv, QuotesBlankLinesAndWidth) {
  CsvTable t;
  std::string error;
  // Covers a CRLF header, a quoted comma with doubled quotes, a skipped blank line and a short row
  // padded to three fields.
  ASSERT_TRUE(ParseCsv("a,b,c\r\n1,\"x,\"\"y\"\"\",3\n\n4\n", &t, &error)) << error;
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0][1], "x,\"y\"");
  EXPECT_EQ(t.rows[1][0], "4");
  EXPECT_EQ(t.rows[1][2], "");
  EXPECT_FALSE(ParseCsv("a\n1,2\n", &t, &error));
  EXPECT_FALSE(ParseCsv("", &t, &error));
  // Parsing accepts any header; unknown names are refused only by CsvToRecords, unless listed in
  // extra.
  ASSERT_TRUE(ParseCsv("ExchangeID,Bogus\nSHFE,1\n", &t, &error));
  std::vector<CThostFtdcExchangeField> rows;
  EXPECT_FALSE(CsvToRecords(t, {}, &rows, &error));
  EXPECT_TRUE(CsvToRecords(t, {"Bogus"}, &rows, &error));
}

TEST(ReferenceData, RepositorySampleLoads) {
  ReferenceData d;
  std::string error;
  ASSERT_TRUE(LoadReferenceData(OSTREVIN_CTP_DATA_DIR, &d, &error)) << error;
  EXPECT_EQ(d.exchanges.size(), 6u);
  EXPECT_GE(d.products.size(), 20u);
  // The contract count is checked as a range, so the sample can change a little without breaking
  // the test.
  EXPECT_GE(d.instruments.size(), 100u);
  EXPECT_LE(d.instruments.size(), 300u);
  size_t options = 0;
  for (size_t i = 0; i < d.instruments.size(); ++i) {
    const auto& ins = d.instruments[i];
    options += ins.ProductClass == THOST_FTDC_PC_Options;
    EXPECT_GT(d.ref_prices[i], 0) << ins.InstrumentID;
    EXPECT_GT(ins.PriceTick, 0) << ins.InstrumentID;
    EXPECT_NE(ins.InstrumentName[0], '\0') << ins.InstrumentID;
  }
  EXPECT_GT(options, 0u);
  // Asserted before the lookup below, because operator[] on a missing code would insert a default
  // index and check the wrong instrument.
  ASSERT_TRUE(d.by_code.count("rb2505"));
  const auto& rb = d.instruments[d.by_code["rb2505"]];
  EXPECT_STREQ(rb.ExchangeID, "SHFE");
  EXPECT_EQ(AnsiToUtf8(rb.InstrumentName), "螺纹钢2505");
}

}  // namespace
}  // namespace ostrevin::simfront
