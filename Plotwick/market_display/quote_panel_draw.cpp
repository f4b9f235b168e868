/*
 * Draws the quote panel's three modes from a QuotePanelState onto a Canvas. RenderQuotePanel makes
 * an ImageCanvas of the wanted size, DrawQuotePanel picks the mode, and DrawSummary or DrawBook
 * places texts and lines through a Painter. The state is read as const, so drawnOnce, the trades
 * and the previous quote have to be kept up by the caller. Columns follow the canvas width while
 * rows stand at fixed pixel heights, and the fifth level's bid volume decides between the two book
 * layouts, which in turn place the statistics and the trade list.
 */
#include "Plotwick/market_display/quote_panel_draw.h"

#include <cmath>
#include <string>

#include "Plotwick/components/canvas.h"
#include "common/shared_routines.h"
#include "common/text.h"

namespace plotwick {

namespace {

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Coordinates are computed in float64 and truncated toward zero.
int At(double v) { return static_cast<int>(v); }

// Elements of one drawing: a text at its top-left, or right-aligned.
class Painter {
 public:
  explicit Painter(Canvas& c) : c_(c), w_(c.width()), h_(c.height()) {}
  double W() const { return w_; }
  double H() const { return h_; }

  void Text(int points, uint32_t colour, double x, double y, const QString& text) {
    c_.SetFont(c_.font_face(), points);
    c_.SetTextColor(colour);
    c_.TextOut(At(x), At(y), text);
  }
  // The font is set before the text is measured because the width depends on it, and the fraction
  // is dropped after the subtraction. A text 30 px wide that ends at 318 starts at 288.
  void Right(int points, uint32_t colour, double right, double y, const QString& text) {
    c_.SetFont(c_.font_face(), points);
    c_.SetTextColor(colour);
    c_.TextOut(At(right - c_.TextExtent(text).width()), At(y), text);
  }
  void Separator(double x0, double y0, double x1, double y1) {
    c_.SetPen(kSeparator);
    c_.Line(At(x0), At(y0), At(x1), At(y1));
  }
  Canvas& canvas() { return c_; }

 private:
  Canvas& c_;
  double w_, h_;
};

QString Plain(double v) { return Utf8(PlainText(v)); }


// Before the first trade of the day LastPrice is 0: no change, no colour.
bool HasLast(const QuoteSnapshot& q) { return q.LastPrice > kPriceEpsilon; }
uint32_t LastColor(const QuoteSnapshot& q) { return HasLast(q) ? UpDownColor(q.LastPrice, q.PreSettlementPrice) : kFlatColor; }
double LastChange(const QuoteSnapshot& q) { return HasLast(q) ? q.LastPrice - q.PreSettlementPrice : 0; }
// 3456 against 3400 gives 1.65%; with LastPrice 0 the guard gives 0.00% instead of a full loss.
QString LastPercent(const QuoteSnapshot& q) {
  return Utf8(PercentText(HasLast(q) ? ostrevin::PercentChange(q.LastPrice, q.PreSettlementPrice, 0) : 0));
}

uint32_t SideColor(char side) { return side == kSideAsk ? kUpColor : side == kSideBid ? kDownColor : kFlatColor; }

}  // namespace

// Rows start 24 px below the band's top and take 18 px each; a partly visible row does not count.
// With the band at 223 a height of 427 gives (427 - 247) / 18 = 10, 264 gives 0 and 240 gives -1,
// so callers must test for less than 1.
int DrawnTradeRows(const QuoteSnapshot& q, int height) {
  return static_cast<int>(std::floor((static_cast<double>(height) - (TradeBandTop(q) + 24)) / 18));
}

void DrawSummary(const QuotePanelState& s, Canvas& canvas) {
  // Both conditions are needed to skip the work, so the first picture is drawn even under a hidden
  // parent.
  if (!s.parentVisible && s.drawnOnce) return;
  Painter p(canvas);
  const QuoteSnapshot& q = s.current;
  const double W = p.W();
  const double ref = q.PreSettlementPrice;

  p.Text(10, kGold, 2, 4, Utf8(s.nameText) + "[" + Utf8(s.instrumentText) + "]");
  // Summary prices go through Plain, which takes no decimals, so s.decimals has no effect in this
  // mode.
  p.Right(10, LastColor(q), 5 * W / 7, 4, Plain(q.LastPrice));
  p.Right(8, LastColor(q), W - 2, 8, LastPercent(q));

  p.Text(10, kWhite, 2, 30, "卖出");
  p.Right(10, UpDownColor(q.Levels[0].AskPrice, ref), 2 * W / 3, 30, Plain(q.Levels[0].AskPrice));
  p.Right(10, kGold, W - 2, 30, Plain(q.Levels[0].AskVolume));
  p.Text(10, kWhite, 2, 52, "买入");
  p.Right(10, UpDownColor(q.Levels[0].BidPrice, ref), 2 * W / 3, 52, Plain(q.Levels[0].BidPrice));
  p.Right(10, kGold, W - 2, 52, Plain(q.Levels[0].BidVolume));

  p.Separator(1, 76, W - 1, 76);

  struct Row { int y; const char* l; double lv; uint32_t lc; const char* r; double rv; uint32_t rc; };
  const double oiChange = static_cast<double>(q.OpenInterest) - static_cast<double>(q.PreOpenInterest);
  const Row rows[] = {
      {78, "今开", q.OpenPrice, UpDownColor(q.OpenPrice, ref), "昨收", q.PreClosePrice, kFlatColor},
      {96, "最高", q.HighestPrice, UpDownColor(q.HighestPrice, ref), "最低", q.LowestPrice,
       UpDownColor(q.LowestPrice, ref)},
      {114, "涨停", q.UpperLimitPrice, kUpColor, "跌停", q.LowerLimitPrice, kDownColor},
      {132, "增仓", oiChange,
       UpDownColor(static_cast<double>(q.OpenInterest), static_cast<double>(q.PreOpenInterest)), "持仓",
       static_cast<double>(q.OpenInterest), kFlatColor},
  };
  for (const Row& r : rows) {
    p.Text(9, kFlatColor, 2, r.y, Utf8(r.l));
    p.Right(9, r.lc, W / 2 - 3, r.y, Plain(r.lv));
    p.Text(9, kFlatColor, W / 2, r.y, Utf8(r.r));
    p.Right(9, r.rc, W - 2, r.y, Plain(r.rv));
  }
  p.Separator(1, 152, W - 1, 152);
}

void DrawBook(const QuotePanelState& s, Canvas& canvas, bool withTrades) {
  Painter p(canvas);
  const QuoteSnapshot& q = s.current;
  const QuoteSnapshot& prev = s.previous;
  const double W = p.W();
  const double ref = q.PreSettlementPrice;
  const int dec = s.decimals;
  auto price = [dec](double v) { return Utf8(PriceText(v, dec)); };

  // Header: name, code, exchange and multiplier left; last, percent and change right.
  p.Text(10, kGold, 4, 4, Utf8(s.nameText));
  p.Right(8, kGold, W / 2 - 2, 6, Utf8(s.codeText));
  p.Text(8, kExchangeColor, 4, 24, Utf8(ExchangeName(ostrevin::FieldView(s.instrument.ExchangeID), true)));
  p.Right(8, kHighlight, W / 2 - 2, 24, "X" + Plain(s.instrument.VolumeMultiple));
  p.Text(11, LastColor(q), W / 2 + 2, 12, price(q.LastPrice));
  p.Right(9, LastColor(q), W - 2, 4, LastPercent(q));
  p.Right(9, LastColor(q), W - 2, 21, price(std::fabs(LastChange(q))));
  p.Separator(W / 2, 1, W / 2, 40);
  p.Separator(1, 41, W - 1, 41);

  // Order book.
  struct Level { const char* label; double price, prevPrice; int32_t volume, prevVolume; };
  // The fifth bid volume alone picks the layout: a zero there gives the two-row book whatever the
  // levels between hold.
  const bool five = HasFiveLevels(q);
  Level levels[10];
  int n = 0;
  if (five) {
    static const char* const kAsk[] = {"卖一", "卖二", "卖三", "卖四", "卖五"};
    static const char* const kBid[] = {"买一", "买二", "买三", "买四", "买五"};
    // Asks run from the fifth level to the first and bids from the first to the fifth, so the best
    // ask and the best bid meet in the middle.
    for (int i = 4; i >= 0; --i)
      levels[n++] = {kAsk[i], q.Levels[i].AskPrice, prev.Levels[i].AskPrice, q.Levels[i].AskVolume,
                     prev.Levels[i].AskVolume};
    for (int i = 0; i < 5; ++i)
      levels[n++] = {kBid[i], q.Levels[i].BidPrice, prev.Levels[i].BidPrice, q.Levels[i].BidVolume,
                     prev.Levels[i].BidVolume};
  } else {
    levels[n++] = {"卖出", q.Levels[0].AskPrice, prev.Levels[0].AskPrice, q.Levels[0].AskVolume,
                   prev.Levels[0].AskVolume};
    levels[n++] = {"买入", q.Levels[0].BidPrice, prev.Levels[0].BidPrice, q.Levels[0].BidVolume,
                   prev.Levels[0].BidVolume};
  }
  // From 49, ten rows of 18 px end at 229 and two rows of 21 px at 91; bookBottom below must agree
  // with these steps.
  const int step = five ? 18 : 21;
  const double priceRight = five ? 3 * W / 5 : 4 * W / 7;
  for (int i = 0; i < n; ++i) {
    const Level& l = levels[i];
    const int y = 49 + i * step;
    // Volumes are compared only while the level's price is unchanged; after a price move they
    // belong to different prices, so 0 is shown. A drop from 20 to 13 at one price gives -7, drawn
    // as 7 in the colour of a fall.
    const double change = std::fabs(l.price - l.prevPrice) <= kPriceEpsilon
                              ? static_cast<double>(l.volume) - static_cast<double>(l.prevVolume)
                              : 0;
    p.Text(10, kBookLabel, 4, y, Utf8(l.label));
    p.Right(10, UpDownColor(l.price, ref), priceRight, y, price(l.price));
    p.Right(10, kGold, 6 * W / 7 - 2, y, Plain(l.volume));
    p.Right(10, UpDownColor(change, 0), W - 2, y, Plain(std::fabs(change)));
  }
  const int bookBottom = five ? 229 : 91;
  p.Separator(1, bookBottom, W - 1, bookBottom);

  // Statistics.
  const double oiChange = static_cast<double>(q.OpenInterest) - static_cast<double>(q.PreOpenInterest);
  // Measured from the previous close, while the header's change is from the settlement price: 3456
  // gives 46 against a close of 3410.
  const double sinceClose = HasLast(q) ? q.LastPrice - q.PreClosePrice : 0;
  // Rounded here because Plain gets no precision: 3470 over 3390 is 2.3599 percent and shows as
  // 2.36.
  const double amplitude = std::round(ostrevin::PercentChange(q.HighestPrice, q.LowestPrice, 0) * 100) / 100;
  const double lastVolume = static_cast<double>(s.lastTrade.volume);
  struct Stat { const char* l; QString lv; uint32_t lc; const char* r; double rv; uint32_t rc; };
  // The first row lights up above 300 lots, so exactly 300 stays gold here, while the trade list
  // marks 300 already.
  const Stat stats[] = {
      {"现量", Plain(lastVolume), lastVolume - 300 > kPriceEpsilon ? kHighlight : kGold, "今开", q.OpenPrice,
       UpDownColor(q.OpenPrice, ref)},
      {"振幅", Plain(amplitude), kFlatColor, "最高", q.HighestPrice, UpDownColor(q.HighestPrice, ref)},
      {"昨涨", Plain(sinceClose), UpDownColor(sinceClose, 0), "最低", q.LowestPrice, UpDownColor(q.LowestPrice, ref)},
      {"仓差", Plain(oiChange), UpDownColor(oiChange, 0), "昨收", q.PreClosePrice, UpDownColor(q.PreClosePrice, ref)},
      {"持仓", Plain(static_cast<double>(q.OpenInterest)), kGold, "昨结", q.PreSettlementPrice, kFlatColor},
      {"成交量", Plain(q.Volume), kGold, "涨停", q.UpperLimitPrice, kUpColor},
      {"成交额", Utf8(LargeUnitText(q.Turnover)), kGold, "跌停", q.LowerLimitPrice, kDownColor},
  };
  for (int i = 0; i < 7; ++i) {
    const Stat& st = stats[i];
    // Seven rows of 18 px, starting 6 px below the book, end at 361 or 223, the two values of
    // TradeBandTop; a change in the rows or their step has to move those too.
    const int y = bookBottom + 6 + i * 18;
    p.Text(9, kFlatColor, 2, y, Utf8(st.l));
    p.Right(9, st.lc, W / 2 - 2, y, st.lv);
    p.Text(9, kFlatColor, W / 2 + 2, y, Utf8(st.r));
    p.Right(9, st.rc, W - 2, y, price(st.rv));
  }

  if (!withTrades || s.mode != kModeBookTrades) return;

  // Trade list: header band, then the newest rows that fit, oldest on top.
  const int y0 = TradeBandTop(q);
  Canvas& c = p.canvas();
  c.SetPen(kSeparator);
  c.SetBrush(kBand);
  c.Rectangle(0, y0, At(W), y0 + 20);
  p.Text(9, kFlatColor, 2, y0 + 4, "时间");
  p.Right(9, kFlatColor, W - 100, y0 + 4, "价格");
  p.Right(9, kFlatColor, W - 60, y0 + 4, "现量");
  p.Right(9, kFlatColor, W - 30, y0 + 4, "仓差");
  p.Right(9, kFlatColor, W - 2, y0 + 4, "开平");
  const int v = DrawnTradeRows(q, At(p.H()));
  const size_t count = s.trades.size();
  // This test has to come before the casts to size_t, where a negative v would turn into a huge
  // row count.
  if (v < 1 || count == 0) return;
  const size_t shown = count < static_cast<size_t>(v) ? count : static_cast<size_t>(v);
  for (size_t i = 0; i < shown; ++i) {
    // Skips the oldest count - shown trades: of 40 with room for 10, indexes 30 to 39 are drawn.
    const TradeRow& t = s.trades[count - shown + i];
    const int y = y0 + 24 + static_cast<int>(i) * 18;
    const uint32_t side = SideColor(t.side);
    p.Text(9, kFlatColor, 2, y, Utf8(ostrevin::FormatDateTime(UnixToDateTimeUtc8(t.time), 10)));
    p.Right(9, UpDownColor(t.price, ref), W - 100, y, price(t.price));
    p.Right(9, t.volume >= 300 ? kLargeTrade : kGold, W - 60, y, Plain(static_cast<double>(t.volume)));
    p.Right(9, side, W - 30, y, Plain(static_cast<double>(t.interest)));
    p.Right(9, side, W - 2, y, Utf8(DirectionName(t.direction)));
  }
}

void DrawQuotePanel(const QuotePanelState& s, Canvas& c) {
  switch (s.mode) {
    case kModeSummary: DrawSummary(s, c); break;
    case kModeBook: DrawBook(s, c, false); break;
    case kModeBookTrades: DrawBook(s, c, true); break;
    default: break;
  }
}

QImage RenderQuotePanel(const QuotePanelState& s, QSize size) {
  // An empty size gives a null image, which the caller has to expect.
  if (size.isEmpty()) return QImage();
  ImageCanvas c(size, s.background);
  DrawQuotePanel(s, c);
  return c.TakeImage();
}

}  // namespace plotwick
