/*
 * Fills records by hand, runs them through the row builders and compares the resulting cells with
 * literal texts. Cells() does the way back, splitting a GBK row and converting it to UTF-8 so that
 * the expected values can be written as they look in this source. The sample numbers are picked so
 * that a wrong reference, decimal count or integer width changes a cell.
 */
#include "Velquist/pages/row_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "common/cst_clock.h"
#include "common/gbk_text.h"
#include "common/text.h"

namespace velquist {
namespace {

// The row's cells, as UTF-8.
std::vector<std::string> Cells(const std::string& gbkRow) {
  std::vector<std::string> out;
  // The split has to know GBK: the second byte of a GBK character may equal the code of '|', and a
  // plain byte search would cut such a character in two.
  for (std::string_view cell : ostrevin::GbkSplit(gbkRow, '|')) out.push_back(ostrevin::AnsiToUtf8(cell));
  return out;
}

QuoteSnapshot Snapshot() {
  QuoteSnapshot q;
  // Zeroed first, so that fields a test leaves unset have a known value and text fields end in a
  // zero byte.
  std::memset(&q, 0, sizeof q);
  ostrevin::CopyField(q.InstrumentID, "jm2701");
  ostrevin::CopyField(q.UpdateTime, "14:59:58");
  q.UpdateMillisec = 500;
  // Lies below the previous close and above the previous settlement, so mixing up the two
  // references would change a colour or a change cell.
  q.LastPrice = 3456.5;
  q.PreClosePrice = 3460;
  q.PreSettlementPrice = 3400;
  q.Levels[0].BidPrice = 3456;
  q.Levels[0].BidVolume = 7;
  q.Levels[0].AskPrice = 3457;
  q.Levels[0].AskVolume = 9;
  q.HighestPrice = 3470;
  q.LowestPrice = 3390;
  // Needs more than 32 bits, as a narrowed open interest would show a different number.
  q.OpenInterest = 123456789012LL;
  q.Volume = 4321;
  q.Turnover = 1234567.5;
  return q;
}

TEST(SnapshotRowText, CellsColoursAgainstPreCloseChangesAgainstPreSettlement) {
  auto c = Cells(SnapshotRowText(Snapshot()));
  // 56.5 / 3400 is 1.6618 percent, written 1.66. The high of 3470 is the one price above the close
  // of 3460 and so the one cell with colour 128.
  std::vector<std::string> want = {"jm2701", "14:59:58:500", "3456.5@8421376", "1.66@8421376",
                                   "56.5@8421376", "3456.0@8421376", "7", "3457.0@8421376", "9",
                                   "3470.0@128", "3390.0@8421376", "123456789012", "4321",
                                   "1234567.5@_jm2701"};
  EXPECT_EQ(c, want);
}

TEST(SnapshotRowText, DecimalsCappedAtThreeAndZeroSettlement) {
  QuoteSnapshot q = Snapshot();
  q.LastPrice = 0.12345;
  q.PreClosePrice = 0.12345;
  q.PreSettlementPrice = 0;
  auto c = Cells(SnapshotRowText(q));
  // Five decimals cut to three, and last equal to the previous close gives the neutral colour.
  EXPECT_EQ(c[2], "0.123@6316128");
  EXPECT_EQ(c[3], "0.00@6316128");   // no base: no percent change
  EXPECT_EQ(c[4], "0.123@6316128");  // the change is the last price itself
}

TickRecord Tick(int64_t t, uint16_t ms, double last, double preClose) {
  TickRecord r;
  std::memset(&r, 0, sizeof r);
  r.timestamp = t;
  r.millisec = ms;
  r.lastPrice = last;
  r.preClosePrice = preClose;
  // Bid and ask sit one either side of the last price, so the three price cells differ and a swap
  // would show.
  r.bidPrice1 = last - 1;
  r.askPrice1 = last + 1;
  r.volumeDelta = 3;
  r.bidVolume1 = 11;
  r.askVolume1 = 12;
  r.openInterest = 5000;
  // Beyond the 32-bit range, to check that the total volume keeps its width.
  r.volume = 9000000000LL;
  r.turnover = 2.25;
  return r;
}

TEST(TickRowText, TimeMillisecondsAndOneReferenceForAllRows) {
  const int64_t t = ostrevin::UtcSecondsFromCivil(2026, 1, 5, 9, 0, 2);
  // A first tick whose PreClosePrice is 0 makes every positive price red.
  EXPECT_EQ(Cells(TickRowText(Tick(t, 0, 3456, 0), 0)),
            (std::vector<std::string>{"09:00:02:0", "3456@128", "3", "3455@128", "11", "3457@128",
                                      "12", "5000", "9000000000", "2.25"}));
  auto c = Cells(TickRowText(Tick(t, 500, 0.12345, 0.2), 0.2));
  EXPECT_EQ(c[0], "09:00:02:500");
  EXPECT_EQ(c[1], "0.12345@8421376");  // no cap on tick decimals
}

TEST(KlineRowText, TimeStylePerPeriodAndFirstBarAgainstItsOwnClose) {
  KlineBar b;
  std::memset(&b, 0, sizeof b);
  b.timestamp = ostrevin::UtcSecondsFromCivil(2026, 1, 5, 21, 5, 0);
  b.open = 3400;
  // Halfway between two whole numbers. With the close at 3400 the row has no decimals, and the tie
  // goes to the even 3410, not 3411.
  b.high = 3410.5;
  b.low = 3390;
  b.close = 3400;
  b.volume = 77;
  b.turnover = 1e6;
  b.openInterestDelta = -12;
  b.tickCount = 88088;
  // Passing the bar's own close, as for a first bar, makes open and close neutral, while high and
  // low still get their colours.
  EXPECT_EQ(Cells(KlineRowText(b, b.close, KlinePeriod::kSec5)),
            (std::vector<std::string>{"21:05:00", "3400@6316128", "3410@128", "3390@8421376",
                                      "3400@6316128", "77", "1000000", "-12", "88088"}));
  EXPECT_EQ(Cells(KlineRowText(b, b.close, KlinePeriod::kMin1))[0], "21:05");
  EXPECT_EQ(Cells(KlineRowText(b, b.close, KlinePeriod::kMin5))[0], "21:05");
  // A day bar stamped at 00:00 China Standard Time shows its trading day.
  b.timestamp = ostrevin::CstMidnightEpoch(2026, 1, 5);
  EXPECT_EQ(Cells(KlineRowText(b, 3300, KlinePeriod::kDay))[0], "20260105");
  // Decimals follow the row's close.
  b.close = 3400.25;
  // Cell 2 is the high: the new close has two decimals, so 3410.5 gains a zero. The colour
  // compares with the 3400.25 passed in.
  EXPECT_EQ(Cells(KlineRowText(b, 3400.25, KlinePeriod::kDay))[2], "3410.50@128");
}

TEST(MinuteRowText, Cells) {
  TimeMinPoint p;
  std::memset(&p, 0, sizeof p);
  p.time = ostrevin::UtcSecondsFromCivil(2026, 1, 5, 10, 15, 0);
  p.price = 3401.5;
  p.openInterestDelta = 25;
  p.volume = 300;
  p.turnover = 0.1;
  EXPECT_EQ(Cells(MinuteRowText(p, p.price)),
            (std::vector<std::string>{"10:15:00", "3401.5@6316128", "25@8421376", "300", "0.1"}));
  // The same point against a higher previous close: only the colour changes, from neutral to that
  // of a fall.
  EXPECT_EQ(Cells(MinuteRowText(p, 3402))[1], "3401.5@8421376");
}

TEST(ReferenceRowText, ExchangesProductsContracts) {
  ExchangeRecord e;
  std::memset(&e, 0, sizeof e);
  ostrevin::CopyField(e.ExchangeID, "DCE");
  ostrevin::CopyField(e.ExchangeName, ostrevin::GbkLiteral("大连商品交易所"));
  e.ExchangeProperty = '1';
  EXPECT_EQ(Cells(ExchangeRowText(e)),
            (std::vector<std::string>{"DCE", "大连商品交易所", "根据成交生成报单"}));
  e.ExchangeProperty = '0';
  EXPECT_EQ(Cells(ExchangeRowText(e))[2], "正常");

  ProductRecord p;
  std::memset(&p, 0, sizeof p);
  ostrevin::CopyField(p.ProductID, "jm");
  ostrevin::CopyField(p.ProductName, ostrevin::GbkLiteral("焦煤"));
  ostrevin::CopyField(p.ExchangeID, "DCE");
  ostrevin::CopyField(p.TradeCurrencyID, "CNY");
  p.ProductClass = '1';
  p.VolumeMultiple = 60;
  p.PriceTick = 0.5;
  p.IsNightTradingFlag = '1';
  p.ProductTradStatus = '2';
  p.MaxLimitOrderVolume = 1000;
  p.MinLimitOrderVolume = 1;
  p.PositionType = '2';
  EXPECT_EQ(Cells(ProductRowText(p)),
            (std::vector<std::string>{"jm", "焦煤", "DCE", "期货", "60", "0.5", "是", "连续交易",
                                      "1000", "1", "综合持仓", "CNY"}));
  // Turns the three two-way fields to their other value; the cells checked below are the class,
  // the night-trading flag and the position type.
  p.ProductClass = '2';
  p.IsNightTradingFlag = '0';
  p.PositionType = '1';
  auto c = Cells(ProductRowText(p));
  EXPECT_EQ(c[3], "期权");
  EXPECT_EQ(c[6], "否");
  EXPECT_EQ(c[10], "净持仓");
  // A class that is neither '1' nor '2' falls to the catch-all name.
  p.ProductClass = '3';
  EXPECT_EQ(Cells(ProductRowText(p))[3], "其他");

  InstrumentRecord i;
  std::memset(&i, 0, sizeof i);
  ostrevin::CopyField(i.UnderlyingInstrID, ostrevin::GbkLiteral("焦煤"));
  ostrevin::CopyField(i.InstrumentID, "jm2701");
  ostrevin::CopyField(i.ExchangeID, "DCE");
  ostrevin::CopyField(i.ProductID, "jm");
  ostrevin::CopyField(i.ExpireDate, "20270115");
  i.ProductClass = '1';
  i.VolumeMultiple = 60;
  i.PriceTick = 0.5;
  i.IsTrading = '1';
  i.LongMarginRatio = 0.12;
  i.ShortMarginRatio = 0.13;
  // Indexed by the flag's number. The last entry repeats the first because 3 is an unknown value
  // and reads like 0.
  const char* flags[] = {"普通", "主力", "次主力", "普通"};
  for (uint8_t m = 0; m < 4; ++m) {
    i.IsMainSecond = m;
    EXPECT_EQ(Cells(ContractRowText(i)),
              (std::vector<std::string>{"焦煤", "jm2701", "DCE", "jm", "期货", "60", "0.5", "是",
                                        "0.12", "0.13", flags[m], "20270115"}))
        << int(m);
  }
  i.IsTrading = '0';
  EXPECT_EQ(Cells(ContractRowText(i))[7], "否");
}

TEST(TradingStatusName, EveryCode) {
  const char* names[] = {"开盘前", "非交易", "连续交易", "集合竞价", "竞价平衡", "竞价撮合", "收盘"};
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(ostrevin::AnsiToUtf8(TradingStatusName(static_cast<char>('0' + k))), names[k]);
  EXPECT_EQ(ostrevin::AnsiToUtf8(TradingStatusName('7')), "未知");
  // The byte 0, as in a zeroed record, is not the character '0' and must not read as the state
  // before opening.
  EXPECT_EQ(ostrevin::AnsiToUtf8(TradingStatusName(0)), "未知");
}

TEST(RowNumberForms, FixedPlainInt) {
  struct Case { double v; int n; const char* fixed; const char* plain; };
  // The cases cover a sum that is not exactly 2.3 in binary, a negative zero that must lose its
  // sign, a size where Plain turns to an exponent but Fixed writes the digits out, and 0.125, an
  // exact tie that rounds to the even 0.12.
  const Case cases[] = {
      {3456.5, 1, "3456.5", "3456.5"},  {2.2 + 0.1, 1, "2.3", "2.3"},
      {-0.0, 2, "0.00", "0"},           {1e20, 0, "100000000000000000000", "1e+20"},
      {0.125, 2, "0.12", "0.125"},      {1234567890.25, 2, "1234567890.25", "1234567890.25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rowfmt::Fixed(c.v, c.n), c.fixed) << c.v;
    EXPECT_EQ(rowfmt::Plain(c.v), c.plain) << c.v;
  }
  // The longest text Int can produce, 20 characters with the sign.
  EXPECT_EQ(rowfmt::Int(INT64_MIN), "-9223372036854775808");
}

}  // namespace
}  // namespace velquist
