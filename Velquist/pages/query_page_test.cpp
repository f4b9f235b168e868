/*
 * Clicks the page's buttons and checks the engine calls that follow, the ini values, and what
 * reaches list 102 and the JSON box. A test opens the window, then reads off the call log with
 * Calls() so that later comparisons start empty. CallsNamed reads the log off too, so a second
 * comparison in one test sees just the calls made since the first.
 */
#include <cstring>
#include <vector>

#include "common/cst_clock.h"
#include "Velquist/app/window_fixture.h"

namespace velquist {
namespace {

class QueryPageTest : public testing::WindowTest {
 protected:
  DataQueryPage& Page() { return *window_->queryPage; }
  QueryPageController& Query() { return controller_->query(); }
  template <class T>
  void Answer(const char* type, const std::vector<T>& records) {
    // The records go over as raw bytes, so T must be a plain record: two KlineBar give count 2 and
    // twice sizeof(KlineBar) bytes.
    fake_.setQueryAnswer(type, static_cast<int>(records.size()), records.data(), records.size() * sizeof(T));
  }
};

TEST_F(QueryPageTest, InputsAreWrittenBeforeTheQueryAndACountThatIsNoNumberAsksForAll) {
  Open();
  Calls();
  Page().tickCode->setText("ta2601");
  Page().tickDay->setText("20260105");
  Page().tickCount->setText("abc");
  Page().queryTicks->click();
  EXPECT_EQ(Ini("SelectTickCode", "SelectDataSetup"), "ta2601");
  EXPECT_EQ(Ini("SelectTickDay", "SelectDataSetup"), "20260105");
  EXPECT_EQ(Ini("SelectTickCount", "SelectDataSetup"), "abc");
  // One click asks twice; the last argument is 0 for the records, then 1 for the JSON. The text
  // abc became 0 in the count argument.
  EXPECT_EQ(CallsNamed("Query("), (QStringList{"Query(Ticks,ta2601,,20260105,0,0,0)",
                                               "Query(Ticks,ta2601,,20260105,0,0,1)"}));
  Page().tickCount->setText("25x");
  Page().queryTicks->click();
  // Leading digits count and the rest is dropped, so 25x asks for 25.
  EXPECT_EQ(CallsNamed("Query(").first(), "Query(Ticks,ta2601,,20260105,25,0,0)");
}

TEST_F(QueryPageTest, ContractsGoInTheViewsOrderWithTheIncludeOptionsFlag) {
  Open();
  Calls();
  Page().instrumentExchanges->setText("DCE");
  Page().instrumentProducts->setText("jm");
  Page().instrumentCodes->setText("jm2701");
  controller_->SetIncludeOptions(true);
  Page().queryInstruments->click();
  // Code, product and exchange go in that order although the page was filled exchange first; the 1
  // before the view number is the include-options flag.
  EXPECT_EQ(CallsNamed("Query("), (QStringList{"Query(Instruments,jm2701,jm,DCE,0,1,0)",
                                               "Query(Instruments,jm2701,jm,DCE,0,1,1)"}));
  Page().productExchanges->setText("SHFE");
  Page().queryProducts->click();
  EXPECT_EQ(CallsNamed("Query("), (QStringList{"Query(Products,,,SHFE,0,1,0)", "Query(Products,,,SHFE,0,1,1)"}));
  EXPECT_EQ(Ini("SelectExchangeID_I", "SelectDataSetup"), "DCE");
  EXPECT_EQ(Ini("SelectProductID_I", "SelectDataSetup"), "jm");
}

TEST_F(QueryPageTest, KlineRowsOfThePeriodInOneSetRows) {
  Open();
  std::vector<KlineBar> bars(2);
  std::memset(bars.data(), 0, bars.size() * sizeof(KlineBar));
  bars[0].timestamp = ostrevin::UtcSecondsFromCivil(2026, 1, 5, 9, 5, 0);
  bars[0].close = 3400;
  bars[0].high = 3401;
  bars[1].timestamp = ostrevin::UtcSecondsFromCivil(2026, 1, 5, 9, 10, 0);
  bars[1].close = 3399;
  Answer("Min5Kline", bars);
  Page().klineCode->setText("jm2701");
  // The combo index starts at 0, so index 2 is KlinePeriod 3, the five-minute bars.
  Page().klinePeriod->setCurrentIndex(2);
  Calls();
  Page().queryKlines->click();
  EXPECT_EQ(CallsNamed("Query("), (QStringList{"Query(Min5Kline,jm2701,,,0,0,0)", "Query(Min5Kline,jm2701,,,0,0,1)"}));
  testing::RecordingList& list = List(102);
  EXPECT_EQ(list.setRowsCalls, 1);
  ASSERT_EQ(list.Rows().size(), 2u);
  // The 21 characters stop inside the high cell, before its colour. The zero open lies below 3400,
  // the first bar's own close, hence 8421376.
  EXPECT_EQ(list.Rows()[0].substr(0, 21), "09:05|0@8421376|3401@");
  EXPECT_EQ(list.Rows()[1].substr(0, 6), "09:10|");
  EXPECT_FALSE(Page().json->toPlainText().isEmpty());
}

TEST_F(QueryPageTest, WithoutAPeriodNothingIsQueried) {
  Open();
  Page().json->setPlainText("old");
  Page().klinePeriod->setCurrentIndex(-1);
  Calls();
  Page().queryKlines->click();
  // Without a period no query goes out, yet the old JSON text is gone and the rows were cleared.
  EXPECT_TRUE(CallsNamed("Query(").isEmpty());
  EXPECT_TRUE(Page().json->toPlainText().isEmpty());
  EXPECT_EQ(List(102).clears, 1);
}

TEST_F(QueryPageTest, PeriodChoiceIsStoredAndMovesTheDateCaption) {
  Open();
  Query().OnKlinePeriodSelected(3);
  EXPECT_EQ(Ini("SelectKlineType", "SelectDataSetup"), "3");
  EXPECT_EQ(Page().klineDayLabel->text(), "指定开始日期：");
  Query().OnKlinePeriodSelected(0);
  EXPECT_EQ(Page().klineDayLabel->text(), "指定交易日：");
}

TEST_F(QueryPageTest, EmptyResultsLeaveTheListEmptyAndTheJsonBoxEmpty) {
  Open();
  Page().json->setPlainText("old");
  Page().queryExchanges->click();  // no answer: 0 for both views
  EXPECT_TRUE(List(102).Rows().empty());
  EXPECT_TRUE(Page().json->toPlainText().isEmpty());
  // An empty result skips SetRows altogether, so the count stays 0.
  EXPECT_EQ(List(102).setRowsCalls, 0);
}

}  // namespace
}  // namespace velquist
