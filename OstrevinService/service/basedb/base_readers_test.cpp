/*
 * Runs the four base-database readers against a real database that each test fills through its own
 * fixture. Rows go in through the write functions or plain SQL, come back as one raw array, and
 * Take moves that array into a vector, so the checks work on owned copies. Products, Instruments
 * and Cache wrap a reader call plus Take, and Ids reduces the rows to one string that shows both
 * the selection and the order. The fixture must have opened the database before any row is
 * written. The last tests cover the log lines, which depend on a replaced clock and on the
 * recording host.
 */
#include "OstrevinService/service/basedb/base_readers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "common/cst_clock.h"

namespace ostrevin::testing {
namespace {

// Packed fields are compared by value (no reference to a misaligned field).
template <typename T>
T Value(T v) { return v; }

// Takes ownership of a reader's array and returns its records as a vector; 0 bytes give an empty
// vector.
template <typename T>
std::vector<T> Take(int32_t bytes, T* array) {
  // The array form of unique_ptr releases with delete[], as the readers require, on the early
  // return as well.
  std::unique_ptr<T[]> owned(array);
  if (bytes <= 0) return {};
  EXPECT_EQ(bytes % sizeof(T), 0u);
  return std::vector<T>(array, array + bytes / sizeof(T));
}

// Puts a comma after each entry, the last one included, so "a,ab," means exactly two rows and no
// rows give an empty string.
template <typename T, typename F>
std::string Ids(const std::vector<T>& rows, F field) {
  std::string s;
  for (const T& r : rows) s += std::string(field(r)) + ",";
  return s;
}

// Adds a small set of products and instruments to the opened database. Expected lists in the tests
// name these rows, so a new row here changes several of them.
class BaseReadersTest : public BaseDbTest {
 protected:
  void SetUp() override {
    BaseDbTest::SetUp();
    ASSERT_TRUE(Db().Open());
    // The rows are written out of order so that sorting shows; a, ab and b tell a bytewise order
    // from one by length. rb_o has class '2' and appears only with allClasses 1.
    for (auto p : {MakeProduct("SHFE", "rb", "螺纹钢"), MakeProduct("DCE", "ab", "x"), MakeProduct("DCE", "a", "豆一"),
                   MakeProduct("SHFE", "b", "y"), MakeProduct("SHFE", "rb_o", "螺纹期权", '2')})
      ASSERT_TRUE(Db().WriteProduct(p));
    // nm2505 has an empty name and must stay out of every result, even when asked for by id.
    for (auto i : {MakeInstrument("SHFE", "rb2510", "rb", "螺纹钢2510"), MakeInstrument("SHFE", "rb2505", "rb", "螺纹钢2505"),
                   MakeInstrument("DCE", "a2505", "a", "豆一2505"), MakeInstrument("SHFE", "nm2505", "rb", ""),
                   MakeInstrument("SHFE", "rb2505C3000", "rb_o", "期权", '2')})
      ASSERT_TRUE(Db().WriteInstrument(i));
  }

  std::vector<ProductRecord> Products(const char* exchanges, const char* products, uint8_t all) {
    // A non-null start value makes the check below prove that the reader itself clears out.
    ProductRecord* out = reinterpret_cast<ProductRecord*>(1);
    int32_t n = ReadProducts(Db(), readerLogs_, exchanges, products, all, &out);
    if (n == 0) {
      EXPECT_EQ(out, nullptr);
    }
    return Take(n, out);
  }

  std::vector<InstrumentRecord> Instruments(const char* exchanges, const char* products, const char* ids,
                                            uint8_t all) {
    InstrumentRecord* out = nullptr;
    int32_t n = ReadInstruments(Db(), readerLogs_, exchanges, products, ids, all, &out);
    return Take(n, out);
  }

  std::vector<QuoteSnapshot> Cache(const char* ids) {
    QuoteSnapshot* out = nullptr;
    int32_t n = ReadMarketCache(Db(), readerLogs_, ids, &out);
    return Take(n, out);
  }
};

TEST_F(BaseReadersTest, ProductsFilterSortAndFill) {
  EXPECT_EQ(Ids(Products("", "", 0), [](auto& r) { return r.ProductID; }), "a,ab,b,rb,");
  EXPECT_EQ(Ids(Products("", "", 1), [](auto& r) { return r.ProductID; }), "a,ab,b,rb,rb_o,");
  // A products list makes the exchanges list be ignored.
  EXPECT_EQ(Ids(Products("DCE", "rb,b", 0), [](auto& r) { return r.ProductID; }), "b,rb,");
  // A null list acts like the empty one: no filter on products, so the exchanges list decides.
  EXPECT_EQ(Ids(Products("DCE", nullptr, 0), [](auto& r) { return r.ProductID; }), "a,ab,");
  EXPECT_TRUE(Products("CZCE", "", 0).empty());

  auto rows = Products("", "rb", 0);
  ASSERT_EQ(rows.size(), 1u);
  const ProductRecord& r = rows[0];
  EXPECT_EQ(AnsiToUtf8(r.ProductName), "螺纹钢");
  EXPECT_STREQ(r.ExchangeID, "SHFE");
  EXPECT_EQ(r.ProductClass, '1');
  EXPECT_EQ(Value(r.VolumeMultiple), 10);
  EXPECT_EQ(Value(r.PriceTick), 1.0);
  EXPECT_EQ(r.PositionType, '2');
  EXPECT_STREQ(r.TradeCurrencyID, "CNY");
  EXPECT_EQ(r.OpenLimitControlLevel, '0');
  EXPECT_EQ(r.IsNightTradingFlag, '0');
  EXPECT_EQ(r.ProductTradStatus, '1');
  const char zeros[31] = {};
  // Compares all 31 bytes, so leftovers behind a first zero byte would be noticed too.
  EXPECT_EQ(std::memcmp(r.reserve1, zeros, 31), 0);
  EXPECT_EQ(std::memcmp(r.reserve2, zeros, 31), 0);
}

TEST_F(BaseReadersTest, InstrumentsFilterSortAndFill) {
  EXPECT_EQ(Ids(Instruments("", "", "", 0), [](auto& r) { return r.InstrumentID; }), "a2505,rb2505,rb2510,");
  // The option sorts between the two futures because rb2505C3000 and rb2510 first differ at the
  // fifth character, '0' before '1'.
  EXPECT_EQ(Ids(Instruments("", "", "", 1), [](auto& r) { return r.InstrumentID; }),
            "a2505,rb2505,rb2505C3000,rb2510,");
  // The instruments list wins over products and exchanges; no name, no row.
  EXPECT_EQ(Ids(Instruments("DCE", "a", "rb2510,nm2505", 0), [](auto& r) { return r.InstrumentID; }), "rb2510,");
  // Both rows belong to SHFE although DCE is asked for, since the products list replaces the
  // exchanges list.
  EXPECT_EQ(Ids(Instruments("DCE", "rb", "", 0), [](auto& r) { return r.InstrumentID; }), "rb2505,rb2510,");
  EXPECT_EQ(Ids(Instruments("DCE", "", "", 0), [](auto& r) { return r.InstrumentID; }), "a2505,");
  // An empty piece is one more IN value that matches nothing.
  EXPECT_EQ(Ids(Instruments("", "", "rb2510,,a2505", 0), [](auto& r) { return r.InstrumentID; }), "a2505,rb2510,");

  // MakeInstrument does not set this column, so SQL does.
  ASSERT_TRUE(Db().Exec("UPDATE Instruments SET IsMainSecond = 1 WHERE InstrumentID = 'rb2505';"));
  auto rows = Instruments("", "", "rb2505", 0);
  ASSERT_EQ(rows.size(), 1u);
  const InstrumentRecord& r = rows[0];
  EXPECT_EQ(AnsiToUtf8(r.InstrumentName), "螺纹钢2505");
  // MakeInstrument leaves UnderlyingInstrID empty; the expected text is the name of product rb.
  EXPECT_EQ(AnsiToUtf8(r.UnderlyingInstrID), "螺纹钢");
  // The flag is written as the number 1 and comes back as the character '1', unlike IsMainSecond
  // on the next line, which stays a number.
  EXPECT_EQ(r.IsTrading, '1');
  EXPECT_EQ(r.IsMainSecond, 1);
  EXPECT_EQ(Value(r.DeliveryYear), 2025);
  EXPECT_STREQ(r.ExpireDate, "20250515");
  EXPECT_EQ(Value(r.LongMarginRatio), 0.07);
  EXPECT_EQ(r.MaxMarginSideAlgorithm, '1');
  EXPECT_STREQ(r.ProductID, "rb");
  EXPECT_STREQ(r.ExchangeInstID, "rb2505");
}

TEST_F(BaseReadersTest, LongNamesAreCutAtCharacterBoundaries) {
  // 31 two-byte characters: 62 bytes for a 60-byte field.
  std::string name;
  for (int i = 0; i < 31; ++i) name += "期";
  auto e = MakeExchange("SHFE", "");
  // Leaves the row written next as the only one, which the UPDATE without WHERE and the size check
  // count on.
  ASSERT_TRUE(Db().Exec("DELETE FROM Exchanges;"));
  ASSERT_TRUE(Db().WriteExchange(e));
  const SqlValue v[] = {SqlValue::Text(name)};
  ASSERT_TRUE(Db().Run("UPDATE Exchanges SET ExchangeName = ?1;", v));
  ExchangeRecord* out = nullptr;
  int32_t bytes = ReadExchanges(Db(), readerLogs_, nullptr, &out);
  auto rows = Take(bytes, out);
  ASSERT_EQ(rows.size(), 1u);
  // 60 bytes are 30 whole characters; the 31st is dropped.
  EXPECT_EQ(std::strlen(rows[0].ExchangeName), 60u);
  // "a" + ten characters: 21 bytes for a 20-byte field, cut to 19.
  std::string odd = "a";
  for (int i = 0; i < 10; ++i) odd += "豆";
  const SqlValue w[] = {SqlValue::Text(odd)};
  ASSERT_TRUE(Db().Run("UPDATE Products SET ProductName = ?1 WHERE ProductID = 'a';", w));
  auto products = Products("", "a", 0);
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(std::strlen(products[0].ProductName), 19u);
  // The same cut in UTF-8, where each of the nine kept characters takes three bytes: 1 + 27 = 28
  // bytes.
  EXPECT_EQ(AnsiToUtf8(products[0].ProductName), odd.substr(0, 1 + 9 * 3));
}

TEST_F(BaseReadersTest, ExchangesAreReadByColumnName) {
  ASSERT_TRUE(Db().Exec("DROP TABLE Exchanges;"));
  // The columns stand in reverse order, so reading by position would return the property as the
  // ExchangeID.
  ASSERT_TRUE(Db().Exec("CREATE TABLE Exchanges (ExchangeProperty TEXT, ExchangeName TEXT, ExchangeID TEXT PRIMARY KEY);"));
  ASSERT_TRUE(Db().Exec("INSERT INTO Exchanges VALUES ('1', 'n', 'DCE'), ('0', 'm', 'SHFE');"));
  ExchangeRecord* out = nullptr;
  int32_t bytes = ReadExchanges(Db(), readerLogs_, "DCE,CZCE", &out);
  auto rows = Take(bytes, out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_STREQ(rows[0].ExchangeID, "DCE");
  EXPECT_STREQ(rows[0].ExchangeName, "n");
  EXPECT_EQ(rows[0].ExchangeProperty, '1');
}

TEST_F(BaseReadersTest, MarketCacheOrderDuplicatesAndLongLists) {
  // Two rows share the id rb2505 and differ in exchange; both must survive, ordered by time.
  std::vector<QuoteSnapshot> quotes = {MakeSnapshot("SHFE", "rb2510", 5, 6, "10:00:00"),
                                       MakeSnapshot("INE", "rb2505", 7, 8, "09:30:00"),
                                       MakeSnapshot("SHFE", "rb2505", 1, 2, "09:00:00")};
  ASSERT_TRUE(upMarketCacheDB(Db(), quotes));
  auto all = Cache(nullptr);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(Ids(all, [](auto& s) { return s.ExchangeID; }), "SHFE,INE,SHFE,");
  EXPECT_EQ(Value(all[1].Volume), 7);
  EXPECT_EQ(Value(all[1].OpenInterest), 8);
  // Too large for 32 bits, so a narrowed column or field would change it.
  EXPECT_EQ(Value(all[1].PreOpenInterest), 5000000000LL);
  EXPECT_EQ(Value(all[1].Turnover), 1.25e9);
  EXPECT_EQ(Value(all[1].UpdateMillisec), 500);
  EXPECT_EQ(Value(all[1].Levels[0].BidVolume), 7);
  EXPECT_STREQ(all[1].TradingDay, "20250102");
  EXPECT_EQ(Cache("rb2510,rb2510").size(), 1u);
  EXPECT_EQ(Cache("rb2510,,nothing").size(), 1u);

  // More values than one statement may carry: still one sorted answer.
  std::string list;
  for (int i = 0; i < 40000; ++i) {
    list += Numbered("x", i);
    list += ',';
  }
  // The real ids come last, so they are found only if the whole list is worked through, and in
  // descending order, so the result cannot owe its order to the list.
  list += "rb2510,rb2505";
  auto many = Cache(list.c_str());
  EXPECT_EQ(Ids(many, [](auto& s) { return s.UpdateTime; }), "09:00:00,09:30:00,10:00:00,");
}

int64_t g_nowMs = 1'700'000'000'000;
int64_t TestNow() { return g_nowMs; }

TEST_F(BaseReadersTest, NothingFoundIsLoggedOncePerSecond) {
  SetNowSourceForTest(&TestNow);
  host_.Clear();
  // All three reads happen at the same fake time: the first logs its line, the other two are held
  // back and counted.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Cache("none").empty());
  EXPECT_EQ(CountLogs("QVAPI提示：未找到查询的行情数据!"), 1u);
  // Moves past the one-second limit, so the next read logs again and reports the 2 lines held
  // back.
  g_nowMs += 1500;
  EXPECT_TRUE(Cache("none").empty());
  EXPECT_EQ(CountLogs("QVAPI提示：未找到查询的行情数据!"), 2u);
  EXPECT_TRUE(HasLog("2条"));
  // TearDown does not reset the clock source, so the test has to.
  SetNowSourceForTest(nullptr);
}

TEST_F(BaseReadersTest, SqlErrorsAreReported) {
  ASSERT_TRUE(Db().Exec("DROP TABLE Products;"));
  EXPECT_TRUE(Products("", "", 1).empty());
  EXPECT_TRUE(HasLog("QVAPI错误：品种查询SQL异常:"));
  // A failed query must not also be reported as an empty result.
  EXPECT_FALSE(HasLog("QVAPI提示：未找到有效品种数据!"));
}

}  // namespace
}  // namespace ostrevin::testing
