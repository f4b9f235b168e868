/*
 * Checks the row text cell by cell, by splitting the formatted row at '|' and comparing with
 * literal strings. The snapshots start zeroed, so a test sets only the fields it cares about. The
 * cases cover rising, falling and flat prices, a zero settlement, the millisecond suffix and an
 * instrument code that fills its whole field.
 */
#include "Velquist/engine_link/quote_row.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/gbk_text.h"
#include "common/text.h"

namespace velquist {
namespace {

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> out;
  for (std::string_view cell : ostrevin::GbkSplit(row, '|')) out.emplace_back(cell);
  return out;
}

QuoteSnapshot Quote(const char* code, double last, double preSettle) {
  QuoteSnapshot q;
  // Zeroing everything first makes the cells a test leaves unset predictable: volumes print as 0
  // and text fields are empty.
  std::memset(&q, 0, sizeof q);
  ostrevin::CopyField(q.InstrumentID, code);
  ostrevin::CopyField(q.UpdateTime, "09:00:00");
  q.LastPrice = last;
  q.PreSettlementPrice = preSettle;
  q.PreClosePrice = 1;  // never the reference of this row
  return q;
}

TEST(FormatQuoteRow, CellsAndColoursAgainstPreSettlement) {
  QuoteSnapshot q = Quote("jm2701", 3456.5, 3400);
  q.Levels[0].BidPrice = 3456;
  q.Levels[0].BidVolume = 5;
  q.Levels[0].AskPrice = 3457;
  q.Levels[0].AskVolume = 6;
  q.HighestPrice = 3460;
  q.LowestPrice = 3390;
  // More than 32 bits can hold, so a narrowing conversion of open interest would show up in the
  // cell.
  q.OpenInterest = 8000000000LL;
  q.Volume = 12345;
  q.Turnover = 99;  // not a cell of this list
  // The change cells follow from 3456.5 - 3400 = 56.5 and 56.5 / 3400 = 1.66 percent. The low of
  // 3390 is under the settlement and so carries a different colour from the other prices.
  EXPECT_EQ(Cells(FormatQuoteRow(q)),
            (std::vector<std::string>{"jm2701", "09:00:00:0", "3456.5@128", "1.66@128", "56.5@128",
                                      "3456.0@128", "5", "3457.0@128", "6", "3460.0@128",
                                      "3390.0@8421376", "8000000000", "12345@_jm2701"}));
}

TEST(FormatQuoteRow, FlatAndMissingSettlement) {
  struct Case { double last, preSettle; const char* c3; const char* c4; const char* c5; };
  // Equal prices give a third colour. 3399.5 against 3400 is -0.0147 percent, shown as 0.01
  // without its sign. With a settlement of 0 the percentage is 0.00 instead of a division by zero,
  // while the absolute change is the whole price.
  const Case cases[] = {
      {3400, 3400, "3400@6316128", "0.00@6316128", "0@6316128"},
      {3400.25, 3400.25, "3400.25@6316128", "0.00@6316128", "0.00@6316128"},
      {3399.5, 3400, "3399.5@8421376", "0.01@8421376", "0.5@8421376"},
      {3456.5, 0, "3456.5@128", "0.00@128", "3456.5@128"},
  };
  for (const auto& c : cases) {
    auto cells = Cells(FormatQuoteRow(Quote("a2601", c.last, c.preSettle)));
    ASSERT_EQ(cells.size(), 13u);
    EXPECT_EQ(cells[2], c.c3) << c.last;
    EXPECT_EQ(cells[3], c.c4) << c.last;
    EXPECT_EQ(cells[4], c.c5) << c.last;
  }
}

TEST(FormatQuoteRow, MillisecondsWithoutLeadingZerosAndFullLengthCode) {
  QuoteSnapshot q = Quote("cu2501C70000", 1, 1);
  q.UpdateMillisec = 5;
  auto cells = Cells(FormatQuoteRow(q));
  EXPECT_EQ(cells[1], "09:00:00:5");
  EXPECT_EQ(cells.back(), "0@_cu2501C70000");
  // An InstrumentID that fills its field without a terminator stays inside it.
  std::memset(q.InstrumentID, 'x', sizeof q.InstrumentID);
  EXPECT_EQ(Cells(FormatQuoteRow(q)).front(), std::string(81, 'x'));
}

}  // namespace
}  // namespace velquist
