/*
 * Drives the products page through a fake engine with canned answers and checks the codes shown in
 * lists 104 and 105, the settings written and the log of engine calls. A test sets its answers,
 * calls Open and then, as a rule, FirstVisit, which waits for the fill thread so that list 104 can
 * be read. Calls returns the log entries made since the last Calls, so a bare call discards what
 * came earlier.
 */
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Velquist/pages/pages_fixture.h"

namespace velquist {
namespace {

using testing::Instrument;
using testing::Product;

class ProductsPageTest : public testing::PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // The main flags 1, 2, 1 and 0 are what MainFlagCellCarriesItsColour expects to see as 255,
    // 128, 255 and 0.
    Answer<InstrumentRecord>("Instruments", {Instrument("a2601", "a", "豆一", "DCE", 1),
                                             Instrument("a2605", "a", "豆一", "DCE", 2),
                                             Instrument("rb2601", "rb", "螺纹钢", "SHFE", 1),
                                             Instrument("ta2601", "TA", "PTA", "CZCE", 0)});
    Answer<ProductRecord>("Products", {Product("a", "豆一", "DCE"), Product("rb", "螺纹钢", "SHFE"),
                                       Product("TA", "PTA", "CZCE")});
  }
  ProductsPage& Page() { return *window_->productsPage; }
  // Selecting the bar item starts the first-visit fill on its own thread; without the join a test
  // could read list 104 before its rows arrive.
  void FirstVisit() {
    Bar(100).SelectItem(3);
    Products().JoinFill();
  }
  // setCurrentIndex does not emit activated, so the handler is called by hand. The index is set
  // too because later clicks read the class from the combo.
  void Choose(int index) {
    Page().contractClass->setCurrentIndex(index);
    Products().OnContractClassSelected(index);
  }
  QStringList Queries() { return CallsNamed("Query("); }
};

TEST_F(ProductsPageTest, EachClassSelectsItsContractsAndProducts) {
  Open();
  FirstVisit();
  EXPECT_EQ(Codes(104), (QStringList{"a2601", "a2605", "rb2601", "ta2601"}));
  EXPECT_EQ(Codes(105, 0), (QStringList{"a", "rb", "TA"}));

  // Before any update the class lists are empty: every contract shows.
  for (int cls : {1, 2, 3}) {
    Choose(cls);
    EXPECT_EQ(Codes(104).size(), 4) << cls;
    EXPECT_EQ(Codes(105, 0).size(), 3) << cls;
  }

  Text("GetMainContracts", "a2601,rb2601");
  Text("GetNightInstruments", "rb2601,ta2601");
  Text("GetNightProducts", "rb,TA");
  // The order matters: class 3 first narrows list 105 to rb and TA, so classes 1 and 2 can show
  // that they leave it alone, and class 0 then brings all three products back.
  const struct {
    int cls;
    QStringList contracts;
    QStringList products;  // after the choice
    QString classCall;
  } cases[] = {
      {3, {"rb2601", "ta2601"}, {"rb", "TA"}, "GetNightInstruments()"},
      {1, {"a2601", "rb2601"}, {"rb", "TA"}, "GetMainContracts(1)"},  // products unchanged
      {2, {"a2601", "rb2601"}, {"rb", "TA"}, "GetMainContracts(2)"},
      {0, {"a2601", "a2605", "rb2601", "ta2601"}, {"a", "rb", "TA"}, ""},
  };
  for (const auto& c : cases) {
    Calls();
    Choose(c.cls);
    const QStringList calls = Calls();
    EXPECT_EQ(Codes(104), c.contracts) << c.cls;
    EXPECT_EQ(Codes(105, 0), c.products) << c.cls;
    EXPECT_EQ(Ini("ProductInstrumentTypeID"), QString::number(c.cls));
    if (!c.classCall.isEmpty()) {
      EXPECT_TRUE(calls.contains(c.classCall)) << c.cls;
    }
  }
}

// Classes 3 and 0 both query both tables, and a result of 0 returns before HandOver. The one
// SetRows call counted is that of the first visit.
TEST_F(ProductsPageTest, AnEmptyAnswerKeepsTheRowsShown) {
  Open();
  FirstVisit();
  fake_.setQueryAnswer("Instruments", 0, nullptr, 0);
  fake_.setQueryAnswer("Products", 0, nullptr, 0);
  Choose(3);
  Choose(0);
  EXPECT_EQ(Codes(104).size(), 4);
  EXPECT_EQ(Codes(105, 0).size(), 3);
  EXPECT_EQ(List(104).setRowsCalls, 1);
}

TEST_F(ProductsPageTest, MainFlagCellCarriesItsColour) {
  Open();
  FirstVisit();
  const std::vector<std::string> rows = List(104).Rows();
  ASSERT_EQ(rows.size(), 4u);
  const char* expected[] = {"主力@255", "次主力@128", "主力@255", "普通@0"};
  for (size_t i = 0; i < rows.size(); ++i) {
    // Decoded before splitting, since the second byte of a GBK character can have the value of
    // '|'. The flag is at index 10 and the expiry date at 11.
    const QStringList cells = FromGbk(rows[i]).split('|');
    ASSERT_EQ(cells.size(), 12) << rows[i];
    EXPECT_EQ(cells[10], QString::fromUtf8(expected[i]));
    EXPECT_EQ(cells[11], "20260115");
  }
  EXPECT_EQ(List(104).setRowsCalls, 1);  // one hand-over for the whole list
}

TEST_F(ProductsPageTest, UpdatesAskFirstAndNoCallsNothing) {
  Open();
  FirstVisit();
  Calls();
  // Two refusals: the empty log shows that the question comes before the engine call.
  prompts_.QueueAnswer(false);
  Page().updateNight->click();
  prompts_.QueueAnswer(false);
  Page().updateMain->click();
  EXPECT_TRUE(Calls().isEmpty());
  ASSERT_EQ(prompts_.Asked().size(), 2);
  EXPECT_TRUE(prompts_.Asked()[0].contains("您是否确定现在更新品种夜盘状态？\r\n提示1："));
  EXPECT_TRUE(prompts_.Asked()[1].contains("您是否确定现在更新主力与次主力合约状态？"));

  prompts_.QueueAnswer(true);
  Page().updateNight->click();
  QStringList calls = Calls();
  ASSERT_FALSE(calls.isEmpty());
  EXPECT_EQ(calls[0], "UpdateNightProducts()");
  EXPECT_EQ(calls.filter("Query(Products").size(), 1);  // class 0 refills list 105
  EXPECT_TRUE(calls.filter("Query(Instruments").isEmpty());

  prompts_.QueueAnswer(true);
  Page().updateMain->click();
  calls = Calls();
  ASSERT_FALSE(calls.isEmpty());
  EXPECT_EQ(calls[0], "UpdateMainContracts()");
  EXPECT_EQ(calls.filter("Query(Instruments").size(), 1);
}

TEST_F(ProductsPageTest, DownloadButtonsWaitForTheFirstTraderLogin) {
  Open();
  for (QPushButton* b : {Page().updateExchanges, Page().updateProducts, Page().updateContracts})
    EXPECT_FALSE(b->isEnabled());
  // A 0 is no login, so the buttons stay disabled; the 1 enables them and the 0 queued behind it
  // does not undo that.
  sink_.Post(EventTdLogin, 0);
  Deliver();
  EXPECT_FALSE(Page().updateProducts->isEnabled());
  sink_.Post(EventTdLogin, 1);
  sink_.Post(EventTdLogin, 0);  // a later loss keeps them
  Deliver();
  for (QPushButton* b : {Page().updateExchanges, Page().updateProducts, Page().updateContracts})
    EXPECT_TRUE(b->isEnabled());
  Calls();
  Page().updateExchanges->click();
  Page().updateProducts->click();
  Page().updateContracts->click();
  const QStringList calls = Calls();
  ASSERT_GE(calls.size(), 4);
  EXPECT_EQ(calls.mid(0, 3), (QStringList{"QueryExchanges()", "QueryProducts(0)", "QueryInstruments(0)"}));
  // Of the three handlers only the contracts one refills its list after the request, hence a
  // fourth entry.
  EXPECT_TRUE(calls[3].startsWith("Query(Instruments,"));
}

TEST_F(ProductsPageTest, IncludeOptionsAppliesFromTheNextQueryOn) {
  Answer<InstrumentRecord>("Instruments", {Instrument("a2601", "a", "豆一", "DCE"),
                                           Instrument("a2601-C-4000", "a_o", "豆一期权", "DCE", 0, '2')});
  Open();
  FirstVisit();
  EXPECT_EQ(Codes(104), QStringList{"a2601"});
  Calls();
  Page().includeOptions->click();
  EXPECT_EQ(Ini("IsQiQuanData"), "1");
  EXPECT_TRUE(controller_->IncludeOptions());
  EXPECT_TRUE(Queries().isEmpty());  // nothing refilled
  EXPECT_EQ(Codes(104), QStringList{"a2601"});
  Choose(0);
  const QStringList q = Queries();
  ASSERT_EQ(q.size(), 2);
  EXPECT_EQ(q[0], "Query(Products,,,,0,1,0)");
  EXPECT_EQ(q[1], "Query(Instruments,,,,0,1,0)");
  EXPECT_EQ(Codes(104), (QStringList{"a2601", "a2601-C-4000"}));
  // The button is disabled until a trader login, and click() on a disabled button does nothing.
  Page().updateContracts->setEnabled(true);
  Calls();
  Page().updateContracts->click();
  EXPECT_EQ(Calls().value(0), "QueryInstruments(1)");
}

TEST_F(ProductsPageTest, ASlowFirstFillLosesToALaterChoice) {
  Text("GetMainContracts", "rb2601");
  Open();
  // The first visit's fill (class 0) stops before its hand-over until the
  // user's later choice (class 1) has shown its rows.
  const std::thread::id gui = std::this_thread::get_id();
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<bool> waiting{false};
  // Reached when a fill looks up its list. Fills on the GUI thread pass; the first-visit thread
  // stops here with its number already taken.
  listGate_ = [&](int id) {
    if (id != 104 || std::this_thread::get_id() == gui) return;
    std::unique_lock<std::mutex> lock(m);
    waiting = true;
    cv.wait(lock, [&] { return release; });
  };
  // FirstVisit would wait for ever here, as its join needs the release that comes later.
  Bar(100).SelectItem(3);
  while (!waiting) std::this_thread::yield();
  // The choice takes number 2, so the held fill, with number 1, fails the check in HandOver and
  // its four rows are dropped.
  Choose(1);
  EXPECT_EQ(Codes(104), QStringList{"rb2601"});
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  // The thread must end before m and cv leave scope, as the gate holds references to them.
  Products().JoinFill();
  EXPECT_EQ(Codes(104), QStringList{"rb2601"});
  EXPECT_EQ(List(104).setRowsCalls, 1);
}

TEST_F(ProductsPageTest, LongNightListsShowEveryContractAndProduct) {
  // 300 night contracts (over 2,000 bytes) and 60 night products (over 255).
  std::vector<InstrumentRecord> contracts;
  std::vector<ProductRecord> products;
  std::string night, nightProducts;
  // Five contracts to a product: i = 7 gives pd101 and pd101-2612. At 10 bytes a code and 299
  // commas the list has 3,299 bytes.
  for (int i = 0; i < 300; ++i) {
    const std::string product = "pd" + std::to_string(100 + i / 5);
    const std::string id = product + "-26" + std::to_string(10 + i % 5);
    contracts.push_back(Instrument(id.c_str(), product.c_str(), "品种", "SHFE"));
    night += (night.empty() ? "" : ",") + id;
  }
  for (int i = 0; i < 60; ++i) {
    const std::string id = "pd" + std::to_string(100 + i);
    products.push_back(Product(id.c_str(), "品种", "SHFE"));
    nightProducts += (nightProducts.empty() ? "" : ",") + id;
  }
  ASSERT_GT(night.size(), 2000u);
  ASSERT_GT(nightProducts.size(), 255u);
  std::sort(contracts.begin(), contracts.end(),
            [](const InstrumentRecord& a, const InstrumentRecord& b) { return std::strcmp(a.InstrumentID, b.InstrumentID) < 0; });
  Answer<InstrumentRecord>("Instruments", contracts);
  Answer<ProductRecord>("Products", products);
  // The extra 40 characters hold three whole codes and the piece pd100-2, which matches no
  // contract, so 300 rows are still expected.
  Text("GetNightInstruments", night + "," + night.substr(0, 40));  // repeats count once
  Text("GetNightProducts", nightProducts);
  // Written before Open so that the combo starts on the night class and the first visit already
  // uses the long lists.
  settings_->WriteSetting("ProductInstrumentTypeID", "3");
  Open();
  FirstVisit();
  QStringList expected;
  for (const auto& c : contracts) expected << c.InstrumentID;
  EXPECT_EQ(Codes(104), expected);
  EXPECT_EQ(Codes(105, 0).size(), 60);
  // Every filter the engine saw fits its limit.
  const QStringList log = FromGbk(fake_.callLog()).split('\n');
  // The codes are the first argument of this query, so the text up to the first double comma is
  // the filter; for products they are the second argument.
  for (const QString& q : log.filter("Query(Instruments,")) {
    const QString filter = q.mid(QString("Query(Instruments,").size()).section(",,", 0, 0);
    EXPECT_LE(filter.toUtf8().size(), 767) << filter.toStdString();
  }
  for (const QString& q : log.filter("Query(Products,,")) {
    const QString filter = q.mid(QString("Query(Products,,").size()).section(",,", 0, 0);
    EXPECT_LE(filter.toUtf8().size(), 255) << filter.toStdString();
  }
  // The 3,299 bytes do not fit one filter of 767, so the fill has to ask in several queries.
  EXPECT_GE(log.filter("Query(Instruments,").size(), 3);
}

}  // namespace
}  // namespace velquist
