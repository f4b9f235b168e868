/*
 * Tests the panel's drawing against a RecordingCanvas, whose logged calls are read back as texts
 * with position and colour, and against the pixels of a rendered image. Panel builds a common
 * state through the real ApplyInstrument and ApplyQuote, and tests then change single fields
 * before they draw. Find, RowOf and ValueAfter look texts up by label and drawing order, so the
 * expectations depend on the order in which DrawSummary and DrawBook emit their texts. Expected
 * positions are worked out for the canvas size that the test picks.
 */
#include "Plotwick/market_display/quote_panel_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plotwick/components/canvas.h"
#include "Plotwick/components/recording_canvas.h"
#include "Plotwick/market_display/quote_builder.h"
#include "Plotwick/market_display/recorded_text.h"
#include "Plotwick/testing/gui_testing.h"

namespace plotwick {
namespace {

using testing::PixelAt;
using testing::SaveScreenshot;

using Text = RecordedText;

std::vector<Text> Texts(const RecordingCanvas& c) { return RecordedTexts(c); }

// Gives the first match in drawing order, or null. The result points into `texts`, so the vector
// must outlive it.
const Text* Find(const std::vector<Text>& texts, const std::string& text) {
  for (const Text& t : texts)
    if (t.text == text) return &t;
  return nullptr;
}
// Collects what shares the label's y, in drawing order; a book row gives label, price, volume and
// change, indexed 0 to 3. A missing label gives an empty row, which the size checks catch.
std::vector<const Text*> RowOf(const std::vector<Text>& texts, const std::string& label) {
  std::vector<const Text*> row;
  const Text* l = Find(texts, label);
  if (!l) return row;
  for (const Text& t : texts)
    if (t.y == l->y) row.push_back(&t);
  return row;
}
// The text that follows `label` in its row.
const Text* ValueAfter(const std::vector<Text>& texts, const std::string& label) {
  for (size_t i = 0; i + 1 < texts.size(); ++i)
    if (texts[i].text == label) return &texts[i + 1];
  return nullptr;
}

ProductRecord Product(const char* gbkName, double tick) {
  ProductRecord p{};
  ostrevin::CopyField(p.ProductName, gbkName);
  p.PriceTick = tick;
  return p;
}
InstrumentRecord Instrument(const char* code, const char* exchange, int multiple) {
  InstrumentRecord i{};
  ostrevin::CopyField(i.InstrumentID, code);
  ostrevin::CopyField(i.ExchangeID, exchange);
  i.VolumeMultiple = multiple;
  return i;
}

// A panel on rb2410 with one day of quotes behind it.
QuotePanelState Panel(int mode, bool fiveLevels) {
  QuotePanelState s;
  s.mode = mode;
  // This has to come before the quote, because ApplyQuote refuses a quote whose InstrumentID is
  // not the panel's code. The name is given in GBK because ApplyInstrument converts it with
  // AnsiToUtf8.
  ApplyInstrument(&s, Product(testing::Gbk("螺纹钢").c_str(), 1), Instrument("rb2410", "SHFE", 10), 0);
  QuoteBuilder q("rb2410");
  q.Last(3456).Refs(3400, 3410).Volume(120000).Turnover(4.1e9).Interest(1500000, 1490000);
  q.Get().OpenPrice = 3420;
  q.Get().HighestPrice = 3470;
  q.Get().LowestPrice = 3390;
  q.Get().UpperLimitPrice = 3672;
  q.Get().LowerLimitPrice = 3128;
  for (int n = 1; n <= 5; ++n) q.Level(n, 3456 - n, 10 * n, 3456 + n, 20 * n);
  if (!fiveLevels) {
    // A zero fifth bid volume is what selects the two-row book.
    for (int n = 2; n <= 5; ++n) q.Level(n, 0, 0, 0, 0);
  }
  // As the first quote after ApplyInstrument it leaves previous zeroed, so in the book modes its
  // volume of 120000 counts as a trade.
  ApplyQuote(&s, q);
  return s;
}

TEST(QuotePanelDraw, FifthLevelMovesStatisticsAndTradeBand) {
  // The numbers follow from the row steps: from 49, rows of 21 px put the second row at 70 and the
  // closing line at 91, and ten rows of 18 px put them at 67 and 229. Statistics start 6 px below
  // the line, and the band follows after seven rows of 18 px.
  struct Case { bool five; int firstBookRow2, bookLine, stats, band; size_t bookRows; } cases[] = {
      {false, 70, 91, 97, 223, 2},
      {true, 67, 229, 235, 361, 10},
  };
  for (const Case& c : cases) {
    QuotePanelState s = Panel(kModeBookTrades, c.five);
    RecordingCanvas canvas(320, 800);
    DrawQuotePanel(s, canvas);
    const auto texts = Texts(canvas);
    ASSERT_NE(Find(texts, "现量"), nullptr);
    // The band repeats this label in mode 3; Find returns the one in the statistics because that
    // is drawn first.
    EXPECT_EQ(Find(texts, "现量")->y, c.stats) << c.five;
    EXPECT_EQ(Find(texts, "时间")->y, c.band + 4) << c.five;
    const std::string band = "Rectangle 0," + std::to_string(c.band) + ",320," + std::to_string(c.band + 20) +
                             " pen=" + std::to_string(kSeparator) + "/1/0 brush=" + std::to_string(kBand);
    EXPECT_EQ(canvas.Lines("Rectangle"), std::vector<std::string>{band});
    const std::string line = "Line 1," + std::to_string(c.bookLine) + ",319," + std::to_string(c.bookLine);
    bool found = false;
    for (const auto& l : canvas.Lines("Line ")) found |= l.rfind(line, 0) == 0;
    EXPECT_TRUE(found) << line;
    size_t labels = 0;
    // The drawing code uses kBookLabel for the labels of book rows and nothing else, so counting
    // this colour counts the rows.
    for (const Text& t : texts) labels += t.color == kBookLabel ? 1 : 0;
    EXPECT_EQ(labels, c.bookRows);
    const char* second = c.five ? "卖四" : "买入";
    EXPECT_EQ(Find(texts, second)->y, c.firstBookRow2);
  }
}

TEST(QuotePanelDraw, HeaderAndStatisticsTexts) {
  QuotePanelState s = Panel(kModeBook, true);
  RecordingCanvas canvas(320, 600);
  DrawQuotePanel(s, canvas);
  const auto texts = Texts(canvas);
  EXPECT_EQ(Find(texts, "螺纹钢")->color, kGold);
  EXPECT_NE(Find(texts, "rb2410"), nullptr);
  EXPECT_EQ(Find(texts, "上期所")->color, kExchangeColor);
  EXPECT_EQ(Find(texts, "X10")->color, kHighlight);
  const Text* last = Find(texts, "3456");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->x, 162);  // W/2 + 2
  EXPECT_EQ(last->color, kUpColor);
  EXPECT_EQ(Find(texts, "1.65%")->color, kUpColor);  // 3456 / 3400 - 1
  EXPECT_EQ(Find(texts, "56")->color, kUpColor);
  // Right-aligned at W - 2 with the fixed metrics: 9 points = 12 px, digits 6 px.
  EXPECT_EQ(Find(texts, "1.65%")->x, 318 - 5 * 6);
  EXPECT_EQ(ValueAfter(texts, "成交额")->text, "41.00亿");
  EXPECT_EQ(ValueAfter(texts, "成交量")->text, "120000");
  EXPECT_EQ(ValueAfter(texts, "仓差")->text, "10000");
  EXPECT_EQ(ValueAfter(texts, "仓差")->color, kUpColor);
  // From the close of 3410, while the header's 56 is from the settlement price of 3400.
  EXPECT_EQ(ValueAfter(texts, "昨涨")->text, "46");
  EXPECT_EQ(ValueAfter(texts, "振幅")->text, "2.36");
  EXPECT_EQ(ValueAfter(texts, "昨结")->color, kFlatColor);
  EXPECT_EQ(ValueAfter(texts, "涨停")->color, kUpColor);
  EXPECT_EQ(ValueAfter(texts, "跌停")->color, kDownColor);
  // Mode 2 has no trade list.
  EXPECT_EQ(Find(texts, "时间"), nullptr);
  EXPECT_TRUE(canvas.Lines("Rectangle").empty());

  // The last case pins the choice of unit: 99999999 is still below 100000000, so it stays in 万
  // even though rounding brings it to 10000.00.
  struct Turnover { double v; const char* want; } turnovers[] = {
      {150e6, "1.50亿"}, {56789, "5.68万"}, {999, "999.00"}, {99999999, "10000.00万"}};
  for (const Turnover& t : turnovers) {
    s.current.Turnover = t.v;
    RecordingCanvas c(320, 600);
    DrawQuotePanel(s, c);
    EXPECT_EQ(ValueAfter(Texts(c), "成交额")->text, t.want);
  }
}

TEST(QuotePanelDraw, BookChangesAgainstThePreviousQuote) {
  QuotePanelState s = Panel(kModeBook, false);
  QuoteSnapshot next = s.current;
  next.Levels[0].AskVolume -= 7;      // same ask price, 7 fewer
  next.Levels[0].BidPrice -= 1;       // bid price moved
  next.Levels[0].BidVolume += 50;
  ApplyQuote(&s, next);
  RecordingCanvas canvas(320, 600);
  DrawQuotePanel(s, canvas);
  const auto texts = Texts(canvas);
  auto ask = RowOf(texts, "卖出");
  ASSERT_EQ(ask.size(), 4u);
  EXPECT_EQ(ask[3]->text, "7");
  EXPECT_EQ(ask[3]->color, kDownColor);
  auto bid = RowOf(texts, "买入");
  ASSERT_EQ(bid.size(), 4u);
  EXPECT_EQ(bid[1]->text, "3454");
  // The bid volume grew by 50, but the price went from 3455 to 3454, so the two volumes are not
  // compared.
  EXPECT_EQ(bid[3]->text, "0");
  EXPECT_EQ(bid[3]->color, kFlatColor);
}

TEST(QuotePanelDraw, TradeListShowsTheNewestRowsThatFit) {
  QuotePanelState s = Panel(kModeBookTrades, false);
  // Panel's own quote has already left a trade in the list, which would disturb the counting.
  s.trades.clear();
  for (int i = 1; i <= 40; ++i) {
    TradeRow t;
    // 1709602200 is 09:30:00 in UTC+8, so the seconds of a drawn row give its i.
    t.time = 1709602200 + i;
    t.price = 3400 + i;
    t.volume = i == 40 ? 300 : i;
    t.interest = i % 2 ? i : -i;
    t.side = i % 2 ? kSideAsk : kSideBid;
    t.direction = i % 2 ? kLongOpen : kLongClose;
    s.trades.push_back(t);
  }
  // The statistics read lastTrade and not the end of the list, so it has to be set by hand.
  s.lastTrade = s.trades.back();
  const int height = 223 + 24 + 10 * 18;  // room for exactly 10 rows
  ASSERT_EQ(DrawnTradeRows(s.current, height), 10);
  RecordingCanvas canvas(320, height);
  DrawQuotePanel(s, canvas);
  const auto texts = Texts(canvas);
  std::vector<const Text*> times;
  for (const Text& t : texts)
    if (t.y >= 223 + 24) times.push_back(&t);
  // Texts come in column order: time, price, volume, interest, direction. Index 8 is thus the
  // interest of the second row (i = 32) and index 47 the volume of the tenth (i = 40).
  ASSERT_EQ(times.size(), 50u);  // 10 rows of 5 columns
  EXPECT_EQ(times[0]->text, "09:30:31");
  EXPECT_EQ(times[0]->y, 247);
  EXPECT_EQ(times[45]->text, "09:30:40");
  EXPECT_EQ(times[45]->y, 247 + 9 * 18);
  EXPECT_EQ(times[1]->text, "3431");
  EXPECT_EQ(times[3]->text, "31");
  EXPECT_EQ(times[3]->color, kUpColor);   // at the ask
  EXPECT_EQ(times[4]->text, "多开");
  EXPECT_EQ(times[8]->text, "-32");
  EXPECT_EQ(times[8]->color, kDownColor); // at the bid
  EXPECT_EQ(times[9]->text, "多平");
  // 300 lots: violet in the list, still gold in the statistics (which want more than 300).
  EXPECT_EQ(times[47]->text, "300");
  EXPECT_EQ(times[47]->color, kLargeTrade);
  EXPECT_EQ(ValueAfter(texts, "现量")->text, "300");
  EXPECT_EQ(ValueAfter(texts, "现量")->color, kGold);
  s.lastTrade.volume = 301;
  RecordingCanvas more(320, height);
  DrawQuotePanel(s, more);
  EXPECT_EQ(ValueAfter(Texts(more), "现量")->color, kHighlight);

  // Less room than one row: the band and its headers only.
  RecordingCanvas low(320, 223 + 24 + 17);
  DrawQuotePanel(s, low);
  for (const Text& t : Texts(low)) EXPECT_LT(t.y, 247) << t.text;
  EXPECT_EQ(low.Lines("Rectangle").size(), 1u);
}

TEST(QuotePanelDraw, BeforeAnyQuoteAndBeforeTheOpen) {
  QuotePanelState empty;
  empty.mode = kModeSummary;
  RecordingCanvas summary(240, 160);
  DrawQuotePanel(empty, summary);
  auto texts = Texts(summary);
  EXPECT_NE(Find(texts, "[]"), nullptr);
  EXPECT_EQ(Find(texts, "0.00%")->color, kFlatColor);
  EXPECT_EQ(ValueAfter(texts, "卖出")->color, kFlatColor);
  EXPECT_EQ(ValueAfter(texts, "最高")->color, kFlatColor);
  EXPECT_EQ(ValueAfter(texts, "增仓")->color, kFlatColor);

  empty.mode = kModeBookTrades;
  RecordingCanvas book(320, 400);
  DrawQuotePanel(empty, book);
  texts = Texts(book);
  EXPECT_NE(Find(texts, "卖出"), nullptr);  // two-row form
  EXPECT_EQ(Find(texts, "卖五"), nullptr);
  EXPECT_EQ(Find(texts, "时间")->y, 227);

  // Pre-open: LastPrice 0 against a settlement of 3400 is no change at all.
  QuotePanelState s = Panel(kModeBook, false);
  // Two decimals make the header's change read 0.00, while 昨涨 is printed through Plain and stays
  // 0.
  s.decimals = 2;
  s.current.LastPrice = 0;
  RecordingCanvas open(320, 400);
  DrawQuotePanel(s, open);
  texts = Texts(open);
  EXPECT_EQ(Find(texts, "0.00%")->color, kFlatColor);
  EXPECT_EQ(Find(texts, "0.00%")->y, 4);
  const Text* change = nullptr;
  // The change stands at y 21 in the header's right half, beyond the divider at W / 2 = 160.
  for (const Text& t : texts)
    if (t.y == 21 && t.x > 160) change = &t;
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->text, "0.00");
  EXPECT_EQ(change->color, kFlatColor);
  EXPECT_EQ(ValueAfter(texts, "昨涨")->text, "0");
}

TEST(QuotePanelDraw, SummaryHiddenAfterItsFirstDrawing) {
  QuotePanelState s = Panel(kModeSummary, false);
  s.parentVisible = false;
  RecordingCanvas first(240, 160);
  DrawQuotePanel(s, first);
  EXPECT_FALSE(first.log().empty());
  // Hidden and already drawn is the one combination that draws nothing; the cases before and after
  // it each change one of the two flags.
  s.drawnOnce = true;
  RecordingCanvas hidden(240, 160);
  DrawQuotePanel(s, hidden);
  EXPECT_TRUE(hidden.log().empty());
  s.parentVisible = true;
  RecordingCanvas shown(240, 160);
  DrawQuotePanel(s, shown);
  const auto texts = Texts(shown);
  EXPECT_EQ(Find(texts, "卖出")->color, kWhite);
  EXPECT_EQ(ValueAfter(texts, "增仓")->text, "10000");
  EXPECT_EQ(ValueAfter(texts, "持仓")->text, "1500000");
  // The book modes draw whatever the parent's visibility.
  s.mode = kModeBook;
  s.parentVisible = false;
  RecordingCanvas book(240, 400);
  DrawQuotePanel(s, book);
  EXPECT_FALSE(book.log().empty());
}

TEST(QuotePanelDraw, PixelsAndScreenshots) {
  for (int mode = kModeSummary; mode <= kModeBookTrades; ++mode) {
    QuotePanelState s = Panel(mode, mode == kModeBookTrades);
    for (int i = 0; i < 30; ++i) {
      QuoteSnapshot q = s.current;
      // The volume rises by at least 1 each time, so in the book modes each quote adds a trade;
      // some pass 300 lots, as i = 10 adds 1 + 370 = 371.
      q.Volume += 1 + i * 37 % 400;
      q.OpenInterest += i % 3 - 1;
      // Alternates between the bid of 3455 and the ask of 3457.
      q.LastPrice = i % 2 ? q.Levels[0].AskPrice : q.Levels[0].BidPrice;
      // Runs from 09:30:10 to 09:32:39; adding 10 keeps the seconds at two digits.
      ostrevin::CopyField(q.UpdateTime, ("09:3" + std::to_string(i / 10) + ":" + std::to_string(10 + i)).c_str());
      ApplyQuote(&s, q);
    }
    const QSize size = mode == kModeSummary ? QSize(240, 160) : QSize(320, 800);
    QImage image = RenderQuotePanel(s, size);
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    SaveScreenshot(image, "quote_panel_mode" + std::to_string(mode));
    if (mode == kModeSummary) {
      EXPECT_EQ(PixelAt(image, 100, 76), kSeparator);
    } else {
      EXPECT_EQ(PixelAt(image, 100, 41), kSeparator);
      EXPECT_EQ(PixelAt(image, 160, 20), kSeparator);  // the divider at W/2
      EXPECT_EQ(PixelAt(image, 319, 41), 0u);          // GDI leaves the end point out
    }
    if (mode == kModeBookTrades) {
      EXPECT_EQ(PixelAt(image, 5, 361), kSeparator);  // band outline
      // One pixel inside the outline and above the header texts, which start at y 365.
      EXPECT_EQ(PixelAt(image, 60, 362), kBand);
    }
  }
}

}  // namespace
}  // namespace plotwick
