/*
 * Runs the ranking, the night-flag pass, the status update and the name lookup against a real
 * database opened for each test. Tests write instruments or products first, then quotes into
 * MarketCache, then call the function and read the columns back through SQL or the list readers.
 * The order matters, since the passes see only stored rows and the pass over all products also
 * needs a freshly built index.
 */
#include "OstrevinService/service/basedb/main_contracts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/service/basedb/comma_list.h"

namespace ostrevin::testing {
namespace {

// One MarketCache row to be stored before the ranking runs.
struct Quote {
  const char* id;
  const char* exchange;  // "" ranks the row but leaves it unwritten
  int32_t volume;
  int64_t openInterest;
};

// One ranking scenario. Ids missing from after are not checked, so a mark that should stay has to
// be listed there.
struct RankCase {
  const char* name;
  std::vector<Quote> quotes;
  const char* list;
  std::map<std::string, int> before;  // IsMainSecond preset
  std::map<std::string, int> after;
};

// A comma list in sorted order, for lists whose order is the database's.
std::string sorted(const std::string& list) {
  // Sorts without removing duplicates, so an id returned twice still fails the comparison. Each
  // item ends in a semicolon: "m2505;rb2505;".
  std::vector<std::string> v;
  for (auto p : SplitCommaList(list.c_str(), true)) v.push_back(std::string(p));
  std::sort(v.begin(), v.end());
  std::string s;
  for (auto& x : v) s += x + ";";
  return s;
}

class MainContractsTest : public BaseDbTest {
 protected:
  void SetUp() override {
    BaseDbTest::SetUp();
    ASSERT_TRUE(Db().Open());
  }
  void AddInstrument(const char* exchange, const char* id, const char* product) {
    auto i = MakeInstrument(exchange, id, product, id);
    ASSERT_TRUE(Db().WriteInstrument(i));
  }
  // Gives -1 when no row exists, which cannot be confused with the marks 0, 1 and 2. It looks up
  // by id alone, so an id should stand under one exchange only.
  int Mark(const std::string& id) {
    int mark = -1;
    const SqlValue v[] = {SqlValue::Text(id)};
    Db().Run("SELECT IsMainSecond FROM Instruments WHERE InstrumentID = ?1;", v, [&](const SqlRow& r) {
      mark = static_cast<int>(r.Int(0));
      return false;
    });
    return mark;
  }
};

TEST_F(MainContractsTest, RankingTable) {
  // Two cases show that places are not passed on. Without volume on the top row, a1 gets 0 and a2
  // still gets 2. With an empty exchange, a1 takes the first place but keeps its old 2, and a2
  // again gets 2.
  const RankCase cases[] = {
      {"single instrument", {{"a1", "DCE", 5, 9}}, "a1", {}, {{"a1", 1}}},
      {"single without volume", {{"a1", "DCE", 0, 9}}, "a1", {{"a1", 2}}, {{"a1", 0}}},
      {"top row without volume", {{"a1", "DCE", 0, 90}, {"a2", "DCE", 5, 50}, {"a3", "DCE", 5, 40}}, "a1,a2,a3",
       {}, {{"a1", 0}, {"a2", 2}, {"a3", 0}}},
      {"equal open interest, volume decides", {{"a1", "DCE", 5, 50}, {"a2", "DCE", 8, 50}}, "a1,a2", {},
       {{"a2", 1}, {"a1", 2}}},
      {"third and later reset", {{"a1", "DCE", 5, 30}, {"a2", "DCE", 5, 20}, {"a3", "DCE", 5, 10}}, "a1,a2,a3",
       {{"a3", 1}}, {{"a1", 1}, {"a2", 2}, {"a3", 0}}},
      {"no cached row keeps its mark", {{"a1", "DCE", 5, 30}}, "a1,a9", {{"a9", 1}}, {{"a1", 1}, {"a9", 1}}},
      {"empty exchange ranked, not written", {{"a1", "", 5, 90}, {"a2", "DCE", 5, 30}}, "a1,a2", {{"a1", 2}},
       {{"a1", 2}, {"a2", 2}}},
      {"empty pieces dropped", {{"a1", "DCE", 5, 30}}, ",a1,", {}, {{"a1", 1}}},
  };
  for (const RankCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are emptied so that marks and quotes of the previous case cannot leak into this
    // one.
    ASSERT_TRUE(Db().Exec("DELETE FROM Instruments;"));
    ASSERT_TRUE(Db().Exec("DELETE FROM MarketCache;"));
    // All four instruments exist in each case; a9 never gets a quote, which is how the case of the
    // kept mark works.
    for (const char* id : {"a1", "a2", "a3", "a9"}) AddInstrument("DCE", id, "a");
    for (const auto& [id, mark] : c.before) {
      const SqlValue v[] = {SqlValue::Int(mark), SqlValue::Text(id)};
      ASSERT_TRUE(Db().Run("UPDATE Instruments SET IsMainSecond = ?1 WHERE InstrumentID = ?2;", v));
    }
    std::vector<QuoteSnapshot> quotes;
    for (const Quote& q : c.quotes) quotes.push_back(MakeSnapshot(q.exchange, q.id, q.volume, q.openInterest));
    // Has to precede the ranking, which takes volume and open interest from MarketCache only.
    ASSERT_TRUE(upMarketCacheDB(Db(), quotes));
    EXPECT_TRUE(CalcMainContract(Db(), c.list));
    for (const auto& [id, mark] : c.after) EXPECT_EQ(Mark(id), mark) << id;
  }
  // A list without a usable piece is refused, while an id without a cached row is accepted.
  EXPECT_FALSE(CalcMainContract(Db(), ""));
  EXPECT_FALSE(CalcMainContract(Db(), ",,"));
  EXPECT_TRUE(CalcMainContract(Db(), "zz1"));  // no rows: nothing to write
}

TEST_F(MainContractsTest, AllProductsPassAndListReaders) {
  AddInstrument("SHFE", "rb2505", "rb");
  AddInstrument("SHFE", "rb2510", "rb");
  AddInstrument("DCE", "m2505", "m");
  AddInstrument("DCE", "m2509", "m");
  // A product with many instruments: its log line is cut, never overrun.
  for (int i = 0; i < 120; ++i) AddInstrument("CZCE", Numbered("SR", 1000 + i).c_str(), "SR");
  // The pass takes its products from the index and not from the table, so the index is built after
  // the last insert.
  ASSERT_TRUE(Db().BuildInstrumentIndex());
  std::vector<QuoteSnapshot> quotes = {MakeSnapshot("SHFE", "rb2505", 10, 100), MakeSnapshot("SHFE", "rb2510", 20, 200),
                                       MakeSnapshot("DCE", "m2505", 1, 5), MakeSnapshot("DCE", "m2509", 1, 50)};
  ASSERT_TRUE(upMarketCacheDB(Db(), quotes));
  // Drops lines logged during the setup, so that the checks below see only those of the pass.
  host_.Clear();
  EXPECT_TRUE(CalcAllMainContracts(Db()));
  // The three are SR, m and rb. SR has no quotes but is counted, as the number comes from the
  // index.
  EXPECT_TRUE(HasLog("QVAPI消息：开始遍历更新主力合约，总品种数量：3，"));
  EXPECT_TRUE(HasLog("QVAPI消息：全品种主力/次主力合约更新流程执行完毕！"));
  // A cut line holds at most 511 bytes, one less than the buffer.
  for (const std::string& line : host_.Logs()) EXPECT_LT(line.size(), 512u);
  // Open interest decides: 200 beats 100 for rb, and 50 beats 5 for m. SR has no cached rows and
  // adds nothing.
  EXPECT_EQ(sorted(GetMainInstrumentList(Db(), 1)), "m2509;rb2510;");
  EXPECT_EQ(sorted(GetMainInstrumentList(Db(), 2)), "m2505;rb2505;");
  EXPECT_EQ(GetMainInstrumentList(Db(), 3), "");
  EXPECT_EQ(GetNightMainList(Db(), 1, "rb"), "rb2510");
  // The empty piece between the commas is dropped.
  EXPECT_EQ(sorted(GetNightMainList(Db(), 2, "rb,,m")), "m2505;rb2505;");
  EXPECT_EQ(GetNightMainList(Db(), 3, "rb"), "");
  EXPECT_EQ(GetNightMainList(Db(), 1, ","), "");
}

TEST_F(MainContractsTest, NightFlags) {
  // The same ProductID under SHFE and INE shows below that flags are set by product id alone.
  for (auto p : {MakeProduct("SHFE", "rb", "螺纹钢"), MakeProduct("INE", "rb", "x"), MakeProduct("DCE", "m", "豆粕")})
    ASSERT_TRUE(Db().WriteProduct(p));
  AddInstrument("SHFE", "rb2505", "rb");
  AddInstrument("DCE", "m2505", "m");
  // Presets a flag on a product without volume, so the first pass has something to clear.
  ASSERT_TRUE(Db().Exec("UPDATE Products SET IsNightTradingFlag = 1 WHERE ProductID = 'm';"));
  // Open interest without volume must not count as trading.
  std::vector<QuoteSnapshot> none = {MakeSnapshot("SHFE", "rb2505", 0, 100)};
  ASSERT_TRUE(upMarketCacheDB(Db(), none));
  EXPECT_TRUE(CalcNightProducts(Db()));
  EXPECT_TRUE(HasLog("QVAPI消息：未查询到有成交的品种，夜盘标记更新完成"));
  EXPECT_EQ(GetNightProductList(Db()), "");

  std::vector<QuoteSnapshot> traded = {MakeSnapshot("SHFE", "rb2505", 3, 100)};
  ASSERT_TRUE(upMarketCacheDB(Db(), traded));
  EXPECT_TRUE(CalcNightProducts(Db()));
  EXPECT_TRUE(HasLog("QVAPI消息：夜盘品种标记更新完成，识别成交品种数量：1"));
  // The ordered subquery fixes the order of the joined text. INE ends at 1 although only the SHFE
  // contract has volume.
  EXPECT_EQ(QueryOne(Db(), "SELECT group_concat(ExchangeID || IsNightTradingFlag) FROM "
                     "(SELECT * FROM Products ORDER BY ExchangeID);"),
            "DCE0,INE1,SHFE1");
  EXPECT_EQ(GetNightProductList(Db()), "rb");
  // m is returned although its flag is 0, because this reader follows the list it is given.
  EXPECT_EQ(sorted(GetNightInstrumentList(Db(), "rb,m")), "m2505;rb2505;");
  EXPECT_EQ(GetNightInstrumentList(Db(), ""), "");

  // A pass that fails leaves the flags as they were.
  ASSERT_TRUE(Db().Exec("DROP TABLE MarketCache;"));
  // The reset runs before the query that now fails, so rb keeping its flag below proves the
  // rollback.
  EXPECT_FALSE(CalcNightProducts(Db()));
  EXPECT_TRUE(HasLog("QVAPI消息：夜盘品种查询异常:"));
  EXPECT_EQ(GetNightProductList(Db()), "rb");

  // The list readers below do not open the database.
  Db().Close();
  EXPECT_EQ(GetNightInstrumentList(Db(), "rb"), "");
  EXPECT_EQ(GetNightMainList(Db(), 1, "rb"), "");
  // Shows that the two calls above gave empty texts without opening the database.
  EXPECT_FALSE(Db().IsOpen());
}

TEST_F(MainContractsTest, ProductStatus) {
  auto p = MakeProduct("SHFE", "rb", "螺纹钢");
  ASSERT_TRUE(Db().WriteProduct(p));
  EXPECT_FALSE(UpdateProductStatus(Db(), "", "rb", '2'));
  EXPECT_FALSE(UpdateProductStatus(Db(), "SHFE", nullptr, '2'));
  EXPECT_TRUE(UpdateProductStatus(Db(), "SHFE", "rb2505", '2'));  // instrument-level: no row
  // The call above matched no row and still gave true, so the status from the first write is
  // unchanged.
  EXPECT_EQ(QueryOne(Db(), "SELECT ProductTradStatus FROM Products;"), "1");
  EXPECT_TRUE(UpdateProductStatus(Db(), "SHFE", "rb", '2'));
  // The status is bound as text but read back as an integer, so readers of the column get the
  // number 2.
  EXPECT_EQ(QueryOne(Db(), "SELECT ProductTradStatus || typeof(ProductTradStatus) FROM Products;"), "2integer");
  EXPECT_TRUE(Db().IsModified());
}

TEST_F(MainContractsTest, ProductNames) {
  const std::string unknown = Utf8ToAnsi("未知品种");
  EXPECT_EQ(GetProductName(Db(), "SHFE", "rb"), unknown);
  EXPECT_EQ(GetProductName(Db(), "", "rb"), unknown);
  EXPECT_EQ(GetProductName(Db(), "SHFE", nullptr), unknown);
  auto p = MakeProduct("SHFE", "rb", "螺纹钢");
  ASSERT_TRUE(Db().WriteProduct(p));
  // The unknown answer is not kept: the new row is found.
  EXPECT_EQ(AnsiToUtf8(GetProductName(Db(), "SHFE", "rb")), "螺纹钢");
  // Known names come from the cache until products are written again.
  ASSERT_TRUE(Db().Exec("UPDATE Products SET ProductName = 'changed';"));
  // The direct SQL above goes round WriteProduct, so the cache does not notice it and still
  // answers.
  EXPECT_EQ(AnsiToUtf8(GetProductName(Db(), "SHFE", "rb")), "螺纹钢");
  std::string longName;
  // 45 characters take 90 bytes in GBK, more than the 80 the buffer can hold.
  for (int i = 0; i < 45; ++i) longName += "钢";
  const SqlValue v[] = {SqlValue::Text(longName)};
  ASSERT_TRUE(Db().Run("UPDATE Products SET ProductName = ?1;", v));
  auto again = MakeProduct("SHFE", "zn", "锌");
  // Writing any product drops the cached names, here the one of rb although zn is written. Without
  // it the lookup below would return the old short name.
  ASSERT_TRUE(Db().WriteProduct(again));
  ASSERT_TRUE(Db().Run("UPDATE Products SET ProductName = ?1;", v));
  // 80 bytes are 40 whole two-byte characters.
  EXPECT_EQ(std::strlen(GetProductName(Db(), "SHFE", "rb")), 80u);
}

}  // namespace
}  // namespace ostrevin::testing
