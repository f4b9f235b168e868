/*
 * Drives the picker through the real pages with canned engine answers and a recorded tab bar, and
 * checks list texts, queries, posted results and the edit boxes. Results pass through the sink, so
 * a test calls Deliver() before it looks at what was sent or at a box. The last test posts results
 * itself, which checks the host's routing apart from the picker's lists.
 */
#include <QCoreApplication>
#include <QListWidget>

#include "Velquist/pages/pages_fixture.h"

namespace velquist {
namespace {

using testing::Instrument;
using testing::Product;

// Six contracts over three products. The codes are chosen to catch partial matches: "a2601" is
// contained in "ta2601", and "a" in "ta".
class ContractPickerTest : public testing::PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    Answer<ProductRecord>("Products", {Product("SA", "纯碱", "CZCE"), Product("a", "豆一", "DCE"),
                                       Product("ta", "PTA小", "CZCE")});
    // The trailing 2 and 1 become the "_次" and "_主" marks; rows without a number show no mark.
    Answer<InstrumentRecord>("Instruments",
                             {Instrument("SA605", "SA", "纯碱", "CZCE", 2), Instrument("SA609", "SA", "纯碱", "CZCE", 1),
                              Instrument("SA701", "SA", "纯碱", "CZCE"), Instrument("SA705", "SA", "纯碱", "CZCE"),
                              Instrument("a2601", "a", "豆一", "DCE", 1), Instrument("ta2601", "ta", "PTA小", "CZCE")});
  }
  // The returned reference stays good across calls, since the host creates the picker once and
  // then shows it again.
  ContractPicker& OpenPicker(QWidget* opener) {
    PickerHost().Open(opener);
    return *PickerHost().Picker();
  }
  static QStringList Texts(QListWidget* w) {
    QStringList out;
    for (int i = 0; i < w->count(); ++i) out << w->item(i)->text();
    return out;
  }
  static void Check(ContractPicker& p, int row, bool on = true) {
    p.contracts->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  QStringList Results() { return Delivered(kPickerResultEvent); }
};

TEST_F(ContractPickerTest, WindowTabsAndItemTexts) {
  Open();
  ContractPicker& p = OpenPicker(window_->dataCentrePage->addCache);
  EXPECT_TRUE(p.windowFlags() & Qt::Tool);
  EXPECT_FALSE(p.isModal());
  EXPECT_EQ(p.size(), QSize(530, 301));
  EXPECT_EQ(p.parentWidget(), window_.get());
  EXPECT_EQ(p.caption->text(), "选择合约");
  ASSERT_TRUE(tab401_);
  EXPECT_EQ(tab401_->id, 401);
  EXPECT_EQ(FromGbk(tab401_->names), "全部品种|上海期货|大连商品|郑州商品|国际能源|广州期货");
  EXPECT_EQ(tab401_->selected, 1);
  EXPECT_EQ(Texts(p.products), (QStringList{" 纯碱[SA]", " 豆一[a]", " PTA小[ta]"}));
  // Only the SA contracts, because the first product row is selected when the tab fills the list.
  EXPECT_EQ(Texts(p.contracts), (QStringList{"纯碱_次[SA605]", "纯碱_主[SA609]", "纯碱[SA701]", "纯碱[SA705]"}));
  // Positions count from 1, so row 2 holds 3.
  EXPECT_EQ(p.contracts->item(2)->data(Qt::UserRole).toInt(), 3);
  EXPECT_EQ(p.contracts->item(0)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(p.addButton->isEnabled());
  // Over component doubles, so without its tab bar; the screens test shows
  // it whole as contract_picker.
  p.grab().save(testing::ScreenshotPath("contract_picker_no_components"));

  // An exchange without products: no product, every contract the engine has.
  Calls();
  tab401_->SelectItem(5);
  EXPECT_TRUE(Texts(p.products).isEmpty());
  EXPECT_EQ(p.contracts->count(), 6);
  // One query for each list: selecting a tab must not fill the contracts twice. With no product
  // selected, the second query carries no product.
  EXPECT_EQ(CallsNamed("Query("), (QStringList{"Query(Products,,,INE,0,0,0)", "Query(Instruments,,,,0,0,0)"}));
  tab401_->SelectItem(3);
  EXPECT_EQ(Texts(p.products), QStringList{" 豆一[a]"});
  EXPECT_EQ(Texts(p.contracts), QStringList{"豆一_主[a2601]"});
}

TEST_F(ContractPickerTest, AddSendsTheCheckedCodesOnceAndUnchecks) {
  Open();
  ContractPicker& p = OpenPicker(window_->dataCentrePage->addCache);
  // Checking and unchecking leaves the button off; a check on a row that is
  // not the selected one counts too.
  Check(p, 1);
  EXPECT_TRUE(p.addButton->isEnabled());
  Check(p, 1, false);
  EXPECT_FALSE(p.addButton->isEnabled());
  p.contracts->setCurrentRow(0);
  // Checked in the order 3, 1, 2, yet the codes expected below come in row order.
  Check(p, 3);
  Check(p, 1);
  Check(p, 2);
  EXPECT_EQ(p.CheckedCount(), 3);
  EXPECT_TRUE(p.addButton->isEnabled());
  p.addButton->click();
  Deliver();
  EXPECT_EQ(Results(), QStringList{"SA609,SA701,SA705"});
  for (int i = 0; i < p.contracts->count(); ++i) EXPECT_EQ(p.contracts->item(i)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(p.addButton->isEnabled());
  p.OnPickerAddClicked();  // nothing checked: nothing sent
  Deliver();
  EXPECT_EQ(Results().size(), 1);
  // SA701 was in the box already and keeps its place; only SA609 and SA705 are appended.
  EXPECT_EQ(window_->dataCentrePage->cacheCodes->text(), "FG701,SA701,SH701,jm2701,SA609,SA705");
  EXPECT_EQ(Ini("SubUserCacheCodes"), "");  // neither saved nor applied

  // Another product resets the count.
  Check(p, 0);
  // Changing the product rebuilds the contracts, so the check made just above is lost and the
  // count must follow.
  p.products->setCurrentRow(1);
  EXPECT_EQ(p.CheckedCount(), 0);
  EXPECT_FALSE(p.addButton->isEnabled());
  EXPECT_EQ(Texts(p.contracts), QStringList{"豆一_主[a2601]"});
}

TEST_F(ContractPickerTest, ClosingHidesAndReopeningKeepsTheState) {
  Open();
  ContractPicker& p = OpenPicker(window_->marketPage->addCustom);
  // Item 4 is CZCE, which leaves SA and ta; row 0 is then SA, and contract row 2 is SA701.
  tab401_->SelectItem(4);
  p.products->setCurrentRow(0);
  Check(p, 2);
  p.closeButton->click();
  EXPECT_FALSE(p.isVisible());
  // Reopened from another page's button, so the state belongs to the picker and not to its opener.
  OpenPicker(window_->dataCentrePage->addCache);
  EXPECT_EQ(PickerHost().Picker(), &p);
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(tab401_->selected, 4);
  EXPECT_EQ(p.products->currentRow(), 0);
  EXPECT_EQ(p.contracts->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(p.CheckedCount(), 1);
  p.titleClose->click();
  EXPECT_FALSE(p.isVisible());
}

// The cases build on each other: each expected text includes what the earlier ones added, so their
// order matters.
TEST_F(ContractPickerTest, ResultsJoinTheOpenersBoxAsWholeCodesEachOnce) {
  Open();
  QLineEdit* market = window_->marketPage->customCodes;
  QLineEdit* cache = window_->dataCentrePage->cacheCodes;
  market->setText("ta2601");
  cache->setText("");
  const struct {
    QWidget* opener;
    const char* picked;
    QString market, cache;
  } cases[] = {
      {window_->marketPage->addCustom, "a2601", "ta2601,a2601", ""},          // not part of ta2601
      {window_->marketPage->addCustom, "a2601,SA609,SA609", "ta2601,a2601,SA609", ""},
      {window_->dataCentrePage->addCache, "a2601,ta2601", "ta2601,a2601,SA609", "a2601,ta2601"},
      {window_->dataCentrePage->addCache, "ta2601", "ta2601,a2601,SA609", "a2601,ta2601"},
  };
  for (const auto& c : cases) {
    PickerHost().Open(c.opener);
    // Posted straight to the sink; the picker's own checks play no part here.
    sink_.Post(kPickerResultEvent, 0, QByteArray(c.picked));
    Deliver();
    EXPECT_EQ(market->text(), c.market) << c.picked;
    EXPECT_EQ(cache->text(), c.cache) << c.picked;
  }
  // Through the market page's own button as well.
  window_->marketPage->addCustom->click();
  EXPECT_EQ(PickerHost().Opener(), window_->marketPage->addCustom);
  // The trailing comma must not leave an empty code between the two.
  cache->setText("SA609,");
  window_->dataCentrePage->addCache->click();
  sink_.Post(kPickerResultEvent, 0, QByteArray("SA701"));
  Deliver();
  EXPECT_EQ(cache->text(), "SA609,SA701");
}

}  // namespace
}  // namespace velquist
