/*
 * Turns the engine's packed records into list-row texts. A builder copies the numbers into locals,
 * formats them with the rowfmt helpers and appends the cells in the order of the list's columns,
 * so a change of order here needs the same change in the column titles. Price rows take their
 * decimals from the last price or the close, and colour a price by comparing it with a reference.
 * A snapshot carries that reference itself; for ticks and bars the caller passes it in. No state
 * is kept between calls.
 */
#include "Velquist/pages/row_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/bar_date.h"
#include "common/codepage.h"
#include "common/text.h"
#include "common/shared_routines.h"

namespace velquist {

namespace rowfmt {

std::string Fixed(double v, int n) {
  n = std::clamp(n, 0, 17);
  if (v == 0) v = 0;  // no "-0.00"
  // Room for the longest result: the largest double has 309 digits before the point, and a sign,
  // the point and 17 decimals make 328.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, n);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string Plain(double v) {
  if (v == 0) v = 0;
  char buf[64];
  // General form drops trailing zeros and hides binary noise: 2.2 + 0.1 gives 2.3. From 1e13
  // upwards it turns to an exponent, so 1e20 becomes 1e+20 while 1e6 stays 1000000.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 13);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string Int(int64_t v) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and needs no error check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The colour widens to 64 bits on the way into Int, so a value above the signed 32-bit range does
// not turn negative.
std::string At(uint32_t colour) { return "@" + Int(colour); }

}  // namespace rowfmt

namespace {

using rowfmt::At;
using rowfmt::Fixed;
using rowfmt::Int;
using rowfmt::Plain;

// The second argument is the reference: 3470 against 3460 gives @128, 3390 gives @8421376, and an
// equal price gives @6316128.
std::string Colour(double a, double b) { return At(ostrevin::ChangeColor(a, b)); }

// The seconds are read without a time-zone shift. Of the styles used below, 10 gives hh:mm:ss, 11
// gives hh:mm and 5 gives YYYYMMDD.
std::string TimeText(int64_t seconds, int style) {
  return ostrevin::FormatDateTime(ostrevin::UnixToDateTime(seconds), style);
}

std::string Field(const char* field, size_t cap) {
  return std::string(ostrevin::FieldView(field, cap));
}
// Takes the size from the array type, so it follows the record's declaration; a pointer does not
// match this form and needs the size passed.
template <size_t N>
std::string Field(const char (&field)[N]) {
  return Field(field, N);
}

const char* ClassName(char c) {
  if (c == '1') return ostrevin::GbkLiteral("期货");
  if (c == '2') return ostrevin::GbkLiteral("期权");
  return ostrevin::GbkLiteral("其他");
}

const char* YesNo(bool yes) {
  return yes ? ostrevin::GbkLiteral("是") : ostrevin::GbkLiteral("否");
}

}  // namespace

std::string SnapshotRowText(const QuoteSnapshot& q) {
  // Packed fields are read into locals, never bound by reference.
  const double last = q.LastPrice, preClose = q.PreClosePrice, preSettle = q.PreSettlementPrice;
  const double bid = q.Levels[0].BidPrice, ask = q.Levels[0].AskPrice;
  const double high = q.HighestPrice, low = q.LowestPrice, turnover = q.Turnover;
  const int32_t bidVol = q.Levels[0].BidVolume, askVol = q.Levels[0].AskVolume, volume = q.Volume;
  const int32_t ms = q.UpdateMillisec;
  const int64_t oi = q.OpenInterest;
  // One count serves the five prices and the change cell, so with a last price of 3456.5 a bid of
  // 3456 shows as 3456.0.
  const int d = std::min(ostrevin::CountDecimals(last), 3);
  const std::string c = Colour(last, preClose);
  const std::string code = Field(q.InstrumentID);

  std::string row;
  row.reserve(192);
  row += code;
  row += '|';
  row += Field(q.UpdateTime) + ":" + Int(ms);
  row += '|' + Fixed(last, d) + c;
  // Both change cells are written without a sign and take the last price's colour, which compares
  // with the previous close. With last 3456.5, close 3460 and settlement 3400 they read 1.66 and
  // 56.5, measured upwards from the settlement, but carry 8421376, the colour of a price below the
  // close.
  row += '|' + Fixed(std::fabs(ostrevin::PercentChange(last, preSettle, 0)), 2) + c;
  row += '|' + Fixed(std::fabs(last - preSettle), d) + c;
  row += '|' + Fixed(bid, d) + Colour(bid, preClose);
  row += '|' + Int(bidVol);
  row += '|' + Fixed(ask, d) + Colour(ask, preClose);
  row += '|' + Int(askVol);
  row += '|' + Fixed(high, d) + Colour(high, preClose);
  row += '|' + Fixed(low, d) + Colour(low, preClose);
  row += '|' + Int(oi);
  row += '|' + Int(volume);
  // The key follows the turnover without a bar, so it is part of the fourteenth cell and does not
  // add a column.
  row += '|' + Plain(turnover) + "@_" + code;
  return row;
}

std::string TickRowText(const TickRecord& t, double reference) {
  const int64_t time = t.timestamp, oi = t.openInterest, volume = t.volume;
  const uint16_t ms = t.millisec;
  const double last = t.lastPrice, bid = t.bidPrice1, ask = t.askPrice1, turnover = t.turnover;
  const int32_t delta = t.volumeDelta, bidVol = t.bidVolume1, askVol = t.askVolume1;
  // Not capped as in the snapshot row: 0.12345 keeps its five decimals here.
  const int d = ostrevin::CountDecimals(last);

  // Milliseconds are not padded, so 0 gives 09:00:02:0 and 500 gives 09:00:02:500.
  std::string row = TimeText(time, 10) + ":" + Int(ms);
  row += '|' + Fixed(last, d) + Colour(last, reference);
  row += '|' + Int(delta);
  row += '|' + Fixed(bid, d) + Colour(bid, reference);
  row += '|' + Int(bidVol);
  row += '|' + Fixed(ask, d) + Colour(ask, reference);
  row += '|' + Int(askVol);
  row += '|' + Int(oi);
  row += '|' + Int(volume);
  row += '|' + Plain(turnover);
  return row;
}

std::string MinuteRowText(const TimeMinPoint& p, double previousClose) {
  const int64_t time = p.time, volume = p.volume;
  const double close = p.price, turnover = p.turnover;
  const int32_t oiDelta = p.openInterestDelta;
  const int d = ostrevin::CountDecimals(close);

  std::string row = TimeText(time, 10);
  row += '|' + Fixed(close, d) + Colour(close, previousClose);
  // One fixed colour whatever the sign: a rise of 25 is written 25@8421376.
  row += '|' + Int(oiDelta) + At(8421376);
  row += '|' + Int(volume);
  row += '|' + Plain(turnover);
  return row;
}

std::string KlineRowText(const KlineBar& b, double previousClose, KlinePeriod period) {
  const int64_t time = b.timestamp, volume = b.volume;
  const double open = b.open, high = b.high, low = b.low, close = b.close, turnover = b.turnover;
  const int32_t oiDelta = b.openInterestDelta, count = b.tickCount;
  // The close decides for the whole row, so a high of 3410.5 shows as 3410 beside a close of 3400,
  // and as 3410.50 beside 3400.25.
  const int d = ostrevin::CountDecimals(close);

  std::string row;
  // There is no default: a value outside the enum leaves the time cell empty, and the row still
  // has nine cells.
  switch (period) {
    case KlinePeriod::kSec5: row = TimeText(time, 10); break;
    case KlinePeriod::kMin1:
    case KlinePeriod::kMin5: row = TimeText(time, 11); break;
    // Day bars carry the instant of 00:00 China Standard Time of their
    // trading day; read without a shift they would show the day before.
    case KlinePeriod::kDay: row = TimeText(ostrevin::BarDate(time), 5); break;
  }
  row += '|' + Fixed(open, d) + Colour(open, previousClose);
  row += '|' + Fixed(high, d) + Colour(high, previousClose);
  row += '|' + Fixed(low, d) + Colour(low, previousClose);
  row += '|' + Fixed(close, d) + Colour(close, previousClose);
  row += '|' + Int(volume);
  row += '|' + Plain(turnover);
  row += '|' + Int(oiDelta);
  row += '|' + Int(count);
  return row;
}

std::string ExchangeRowText(const ExchangeRecord& e) {
  std::string row = Field(e.ExchangeID);
  row += '|' + Field(e.ExchangeName);
  row += '|';
  // Just the character '1' is special; a zero byte from an unfilled record reads as the normal
  // case.
  row += e.ExchangeProperty == '1' ? ostrevin::GbkLiteral("根据成交生成报单")
                                   : ostrevin::GbkLiteral("正常");
  return row;
}

std::string TradingStatusName(char status) {
  switch (status) {
    case '0': return ostrevin::GbkLiteral("开盘前");
    case '1': return ostrevin::GbkLiteral("非交易");
    case '2': return ostrevin::GbkLiteral("连续交易");
    case '3': return ostrevin::GbkLiteral("集合竞价");
    case '4': return ostrevin::GbkLiteral("竞价平衡");
    case '5': return ostrevin::GbkLiteral("竞价撮合");
    case '6': return ostrevin::GbkLiteral("收盘");
    default: return ostrevin::GbkLiteral("未知");
  }
}

std::string ProductRowText(const ProductRecord& p) {
  const int32_t multiple = p.VolumeMultiple, maxLimit = p.MaxLimitOrderVolume,
                minLimit = p.MinLimitOrderVolume;
  const double tick = p.PriceTick;
  std::string row = Field(p.ProductID);
  row += '|' + Field(p.ProductName);
  row += '|' + Field(p.ExchangeID);
  // The bar is appended by itself because ClassName returns a char pointer: '|' + pointer would
  // move the pointer by 124 instead of joining text. YesNo needs the same care, while
  // TradingStatusName returns a std::string and can be joined directly.
  row += '|';
  row += ClassName(p.ProductClass);
  row += '|' + Int(multiple);
  row += '|' + Plain(tick);
  row += '|';
  row += YesNo(p.IsNightTradingFlag == '1');
  row += '|' + TradingStatusName(p.ProductTradStatus);
  row += '|' + Int(maxLimit);
  row += '|' + Int(minLimit);
  row += '|';
  row += p.PositionType == '1' ? ostrevin::GbkLiteral("净持仓") : ostrevin::GbkLiteral("综合持仓");
  row += '|' + Field(p.TradeCurrencyID);
  return row;
}

std::string ContractRowText(const InstrumentRecord& i) {
  const int32_t multiple = i.VolumeMultiple;
  const double tick = i.PriceTick, longMargin = i.LongMarginRatio, shortMargin = i.ShortMarginRatio;
  const uint8_t mainSecond = i.IsMainSecond;
  std::string row = Field(i.UnderlyingInstrID);
  row += '|' + Field(i.InstrumentID);
  row += '|' + Field(i.ExchangeID);
  row += '|' + Field(i.ProductID);
  row += '|';
  row += ClassName(i.ProductClass);
  row += '|' + Int(multiple);
  row += '|' + Plain(tick);
  row += '|';
  row += YesNo(i.IsTrading == '1');
  row += '|' + Plain(longMargin);
  row += '|' + Plain(shortMargin);
  row += '|';
  // Compared as the numbers 1 and 2, unlike IsTrading above, which holds the character '1'. Other
  // values, 0 among them, fall to the ordinary name.
  row += mainSecond == 1   ? ostrevin::GbkLiteral("主力")
         : mainSecond == 2 ? ostrevin::GbkLiteral("次主力")
                           : ostrevin::GbkLiteral("普通");
  row += '|' + Field(i.ExpireDate);
  return row;
}

}  // namespace velquist
