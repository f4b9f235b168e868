/*
 * Checks how the base database moves between FutureBase.db on disk and the working copy that Open
 * fills, the writers change and SaveToFile puts back. QueryOne asks the open copy and QueryFile
 * the saved file, which is how a test tells a pending change from a stored one. Other tests plant
 * old, damaged or locked files before Open, run competing threads, or let the logging host call
 * back into the database while it opens. The steps in a test share one Db(), so their order
 * matters.
 */
#include "OstrevinService/service/basedb/base_info_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/installed_data_directory.h"

namespace ostrevin::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finds the files that a save has set aside, by the prefix at position 0 of the name. Subfolders
// aren't searched and the directory order is unspecified, so callers check the count before they
// use the first entry.
std::vector<std::string> BadCopies(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find("FutureBase.db.bad-") == 0) names.push_back(e.path().string());
  return names;
}

// Runs SQL on the file through its own connection, past Db(), so a test can plant contents before
// Open; SQLite creates the file if it is missing. The ASSERT macros need a void function and end
// just this helper, not the test that called it.
void ExecFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_close(db);
}

// Trailing separators don't count as a folder level: "/q/data//" gives the same path as "/q/data".
// A name with no parent in it, "data", takes the file inside itself, and an empty folder leaves
// the bare file name.
TEST(BaseDbPath, BesideTheDataFolder) {
  struct Case {
    const char* dataDir;
    const char* path;
  } cases[] = {
      {"/q/data/", "/q/FutureBase.db"},
      {"/q/data", "/q/FutureBase.db"},
      {"/q/data//", "/q/FutureBase.db"},
      {"data", "data/FutureBase.db"},
      {"D:\\q\\data\\", "D:\\q\\FutureBase.db"},
      {"", "FutureBase.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(BaseDbPathFor(c.dataDir), c.path) << c.dataDir;
}

using BaseInfoDbTest = BaseDbTest;

TEST_F(BaseInfoDbTest, SavedFileHasTheSchemaAndUtf8Texts) {
  ASSERT_TRUE(Db().Open());
  EXPECT_TRUE(fs::is_directory(dataDir_));
  // Open sets up the tables, yet that alone must not count as a change, or teardown would write a
  // file for an untouched database.
  EXPECT_FALSE(Db().IsModified());
  auto exchange = MakeExchange("SHFE", "上海期货交易所 'SHFE'");
  ASSERT_TRUE(Db().WriteReferenceRow(kRowExchange, &exchange));
  EXPECT_TRUE(Db().IsModified());
  ASSERT_TRUE(Db().SaveToFile());

  // Flattens a table to one string of name, type and optional default in column order, so one
  // comparison covers all three; an INTEGER column with default 0 reads "INTEGER=0,". A NULL
  // default arrives as a marker text and is left out.
  auto columns = [&](const char* table) {
    std::string sql = std::string("SELECT name, type, dflt_value FROM pragma_table_info('") + table + "');";
    std::string out;
    for (auto& r : QueryFile(DbPath(), sql.c_str())) out += r[0] + " " + r[1] + (r[2] == "<null>" ? "" : "=" + r[2]) + ",";
    return out;
  };
  EXPECT_EQ(columns("Exchanges"), "ExchangeID TEXT,ExchangeName TEXT,ExchangeProperty TEXT,");
  EXPECT_EQ(columns("Products"),
            "ProductID TEXT,ProductName TEXT,ExchangeID TEXT,ProductClass TEXT,VolumeMultiple INTEGER,"
            "PriceTick REAL,MaxMarketOrderVolume INTEGER,MinMarketOrderVolume INTEGER,"
            "MaxLimitOrderVolume INTEGER,MinLimitOrderVolume INTEGER,PositionType TEXT,"
            "PositionDateType TEXT,CloseDealType TEXT,TradeCurrencyID TEXT,MortgageFundUseRange TEXT,"
            "UnderlyingMultiple REAL,ExchangeProductID TEXT,OpenLimitControlLevel INTEGER,"
            "OrderFreqControlLevel INTEGER,IsNightTradingFlag INTEGER=0,ProductTradStatus INTEGER=1,");
  EXPECT_EQ(columns("Instruments"),
            "InstrumentID TEXT,ExchangeID TEXT,InstrumentName TEXT,ProductClass TEXT,DeliveryYear INTEGER,"
            "DeliveryMonth INTEGER,MaxMarketOrderVolume INTEGER,MinMarketOrderVolume INTEGER,"
            "MaxLimitOrderVolume INTEGER,MinLimitOrderVolume INTEGER,VolumeMultiple INTEGER,PriceTick REAL,"
            "CreateDate TEXT,OpenDate TEXT,ExpireDate TEXT,StartDelivDate TEXT,EndDelivDate TEXT,"
            "InstLifePhase TEXT,IsTrading INTEGER,PositionType TEXT,PositionDateType TEXT,"
            "LongMarginRatio REAL,ShortMarginRatio REAL,MaxMarginSideAlgorithm INTEGER,StrikePrice REAL,"
            "OptionsType TEXT,UnderlyingMultiple REAL,CombinationType TEXT,ExchangeInstID TEXT,"
            "ProductID TEXT,UnderlyingInstrID TEXT,IsMainSecond INTEGER=0,");
  // pk is 0 outside the primary key and the column's 1-based place inside it, so pk > 0 counts key
  // columns: places 1 and 2 give 2, where sum(pk) would give 3.
  auto market = QueryFile(DbPath(), "SELECT count(*), sum(pk > 0) FROM pragma_table_info('MarketCache');");
  EXPECT_EQ(market[0][0], "46");
  EXPECT_EQ(market[0][1], "2");
  auto ddl = QueryFile(DbPath(), "SELECT sql FROM sqlite_master WHERE name = 'Instruments';");
  EXPECT_NE(ddl[0][0].find("-- 1主力合约 2次主力合约"), std::string::npos);
  // hex shows that the property is stored as the digit character '0', byte 0x30, and not as a raw
  // zero byte.
  auto row = QueryFile(DbPath(), "SELECT ExchangeName, hex(ExchangeProperty) FROM Exchanges;");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0][0], "上海期货交易所 'SHFE'");
  EXPECT_EQ(row[0][1], "30");
}

TEST_F(BaseInfoDbTest, ReopenLoadsEverythingAndBuildsTheIndex) {
  ASSERT_TRUE(Db().Open());
  auto product = MakeProduct("SHFE", "rb", "螺纹钢");
  auto a = MakeInstrument("SHFE", "rb2505", "rb", "螺纹钢2505");
  auto b = MakeInstrument("SHFE", "rb2510", "rb", "螺纹钢2510");
  auto same = MakeInstrument("INE", "rb2510", "rb", "螺纹钢2510");  // same id, read last
  for (const void* r : {static_cast<const void*>(&product)}) ASSERT_TRUE(Db().WriteReferenceRow(kRowProduct, r));
  for (auto* r : {&a, &b, &same}) ASSERT_TRUE(Db().WriteReferenceRow(kRowInstrument, r));
  // Both values differ from the column defaults 0 and 1, so finding them after the reload proves
  // that they were stored and not filled in again.
  ASSERT_TRUE(Db().Exec("UPDATE Products SET IsNightTradingFlag = 1, ProductTradStatus = 2;"));
  ASSERT_TRUE(Db().Exec("UPDATE Instruments SET IsMainSecond = 1 WHERE InstrumentID = 'rb2505';"));
  std::vector<QuoteSnapshot> quotes = {MakeSnapshot("SHFE", "rb2505", 10, 20)};
  ASSERT_TRUE(upMarketCacheDB(Db(), quotes));
  ASSERT_TRUE(Db().SaveToFile());
  Db().Close();
  EXPECT_EQ(Db().InstrumentIndexSize(), 0u);

  // The first instrument key opens the database through the index hook.
  EXPECT_EQ(MakeStateKey("", "rb2505"), "30#rb2505");
  EXPECT_TRUE(Db().IsOpen());
  EXPECT_FALSE(Db().IsModified());
  // Three instruments were written but the index is keyed by id alone: rb2510 from SHFE and from
  // INE share one entry, which leaves 2.
  EXPECT_EQ(Db().InstrumentIndexSize(), 2u);
  InstrumentIndexEntry e;
  ASSERT_TRUE(Db().LookupInstrument("rb2510", &e));
  EXPECT_EQ(e.exchangeId, "INE");
  EXPECT_EQ(e.productId, "rb");
  EXPECT_EQ(ResolveExchange("RB2505"), "SHFE");
  EXPECT_EQ(QueryOne(Db(), "SELECT IsNightTradingFlag || ProductTradStatus FROM Products;"), "12");
  EXPECT_EQ(QueryOne(Db(), "SELECT IsMainSecond FROM Instruments WHERE InstrumentID = 'rb2505';"), "1");
  // 5000000000 is above the 32-bit limit of 2147483647, so it would come back changed if a step on
  // the way cut it to an int32.
  EXPECT_EQ(QueryOne(Db(), "SELECT OpenInterest || '/' || PreOpenInterest FROM MarketCache;"), "20/5000000000");
  EXPECT_TRUE(HasLog("QVAPI消息：合约索引构建完成，共 2 条合约"));
}

TEST_F(BaseInfoDbTest, ReferenceRowsKeepDerivedColumnsAndCleanValues) {
  ASSERT_TRUE(Db().Open());
  auto product = MakeProduct("SHFE", "rb", "螺纹钢");
  // Three values the writer has to replace: a zero byte, DBL_MAX and a byte outside ASCII. They
  // are stored as '0', 0.0 and '0', and the new row takes the defaults 0 and 1, hence 0|0.0|0|01.
  product.PositionType = '\0';
  product.PriceTick = DBL_MAX;
  product.CloseDealType = static_cast<char>(0xB0);
  ASSERT_TRUE(Db().WriteProduct(product));
  EXPECT_EQ(QueryOne(Db(), "SELECT PositionType || '|' || PriceTick || '|' || CloseDealType || '|' || "
                     "IsNightTradingFlag || ProductTradStatus FROM Products;"),
            "0|0.0|0|01");
  // A rewrite of the same key must carry the two derived columns over: the multiple becomes 20
  // while 1 and 5 stay, giving 20|15.
  ASSERT_TRUE(Db().Exec("UPDATE Products SET IsNightTradingFlag = 1, ProductTradStatus = 5;"));
  product.VolumeMultiple = 20;
  ASSERT_TRUE(Db().WriteProduct(product));
  EXPECT_EQ(QueryOne(Db(), "SELECT VolumeMultiple || '|' || IsNightTradingFlag || ProductTradStatus FROM Products;"),
            "20|15");
  auto other = MakeProduct("DCE", "rb", "other");
  ASSERT_TRUE(Db().WriteProduct(other));
  EXPECT_EQ(QueryOne(Db(), "SELECT IsNightTradingFlag || ProductTradStatus FROM Products WHERE ExchangeID = 'DCE';"), "01");

  auto shfe = MakeInstrument("SHFE", "rb2505", "rb", "螺纹钢2505");
  ASSERT_TRUE(Db().WriteInstrument(shfe));
  EXPECT_EQ(QueryOne(Db(), "SELECT UnderlyingInstrID || '|' || IsMainSecond || '|' || IsTrading FROM Instruments;"),
            "螺纹钢|0|1");
  ASSERT_TRUE(Db().Exec("UPDATE Instruments SET IsMainSecond = 2;"));
  ASSERT_TRUE(Db().WriteInstrument(shfe));
  auto ine = MakeInstrument("INE", "rb2505", "zz", "x");  // lends the SHFE row's mark
  ASSERT_TRUE(Db().WriteInstrument(ine));
  // The inner ORDER BY fixes the order that group_concat sees. With no product zz stored, the INE
  // row's product name reads 未知品种 (unknown product).
  EXPECT_EQ(QueryOne(Db(), "SELECT group_concat(ExchangeID || IsMainSecond || UnderlyingInstrID) FROM "
                     "(SELECT * FROM Instruments ORDER BY ExchangeID);"),
            "INE2未知品种,SHFE2螺纹钢");

  // Row kinds 1 and 5, a null row and a closed database are refused with false; a write doesn't
  // open the database by itself.
  EXPECT_FALSE(Db().WriteReferenceRow(1, &shfe));
  EXPECT_FALSE(Db().WriteReferenceRow(5, &shfe));
  EXPECT_FALSE(Db().WriteReferenceRow(kRowExchange, nullptr));
  Db().Close();
  EXPECT_FALSE(Db().WriteReferenceRow(kRowInstrument, &shfe));
}

TEST_F(BaseInfoDbTest, SnapshotBatchesAreAllOrNothing) {
  std::vector<QuoteSnapshot> batch = {MakeSnapshot("SHFE", "rb2505", 10, 20)};
  EXPECT_FALSE(upMarketCacheDB(Db(), batch));  // not opened here
  EXPECT_FALSE(Db().IsOpen());
  ASSERT_TRUE(Db().Open());
  EXPECT_TRUE(upMarketCacheDB(Db(), std::vector<QuoteSnapshot>{}));
  EXPECT_FALSE(Db().IsModified());
  ASSERT_TRUE(upMarketCacheDB(Db(), batch));
  EXPECT_EQ(QueryOne(Db(), "SELECT Volume || '|' || UpdateTime || '|' || BidVolume1 || '|' || AskVolume5 FROM MarketCache;"),
            "10|09:00:00|7|9");

  // The trigger makes SQLite refuse one chosen id, which gives a failure at a known row of a
  // batch.
  ASSERT_TRUE(Db().Exec("CREATE TRIGGER refuse BEFORE INSERT ON MarketCache WHEN NEW.InstrumentID = 'bad' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  // The bad row comes last, after an update of rb2505 from 10 to 99 and a new ag2506. Both must be
  // rolled back with it, which leaves rb2505 with volume 10, read as rb250510.
  std::vector<QuoteSnapshot> failing = {MakeSnapshot("SHFE", "rb2505", 99, 20), MakeSnapshot("SHFE", "ag2506", 1, 1),
                                        MakeSnapshot("SHFE", "bad", 1, 1)};
  EXPECT_FALSE(upMarketCacheDB(Db(), failing));
  EXPECT_EQ(QueryOne(Db(), "SELECT group_concat(InstrumentID || Volume) FROM MarketCache;"), "rb250510");
}

// SQLite transactions belong to a connection, so on a shared one another thread's write that
// slipped into an open batch would disappear with its rollback. Batches and single writes
// therefore have to exclude each other.
TEST_F(BaseInfoDbTest, FailedBatchDoesNotUndoAnotherThreadsWrite) {
  ASSERT_TRUE(Db().Open());
  ASSERT_TRUE(Db().Exec("CREATE TRIGGER refuse BEFORE INSERT ON MarketCache WHEN NEW.InstrumentID = 'bad' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  std::vector<QuoteSnapshot> failing;
  // 2000 good rows ahead of the refused one keep each transaction open long enough for the writer
  // to have a real chance of landing in it.
  for (int i = 0; i < 2000; ++i) failing.push_back(MakeSnapshot("SHFE", Numbered("x", i).c_str(), 1, 1));
  failing.push_back(MakeSnapshot("SHFE", "bad", 1, 1));
  std::atomic<bool> go{false};
  std::thread writer([&] {
    while (!go) {}
    for (int i = 0; i < 50; ++i) {
      auto e = MakeExchange(Numbered("E", i).c_str(), "x");
      EXPECT_TRUE(Db().WriteExchange(e));
    }
  });
  go = true;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(upMarketCacheDB(Db(), failing));
  writer.join();
  EXPECT_EQ(QueryOne(Db(), "SELECT count(*) FROM Exchanges;"), "50");
  EXPECT_EQ(QueryOne(Db(), "SELECT count(*) FROM MarketCache;"), "0");
}

TEST_F(BaseInfoDbTest, OlderSchemaGetsMissingTablesAndColumns) {
  fs::create_directories(dataDir_);
  // An old layout: no Exchanges or MarketCache table, and neither IsMainSecond nor the two product
  // columns with defaults. Its rows must survive the upgrade and read those defaults.
  ExecFile(DbPath(),
           "CREATE TABLE Products (ProductID TEXT, ProductName TEXT, ExchangeID TEXT, ProductClass TEXT,"
           " PRIMARY KEY (ProductID, ExchangeID));"
           "INSERT INTO Products VALUES ('rb', 'x', 'SHFE', '1');"
           "CREATE TABLE Instruments (InstrumentID TEXT, ExchangeID TEXT, ProductID TEXT,"
           " PRIMARY KEY (InstrumentID, ExchangeID));"
           "INSERT INTO Instruments VALUES ('rb2505', 'SHFE', 'rb');");
  ASSERT_TRUE(Db().Open());
  EXPECT_EQ(Db().InstrumentIndexSize(), 1u);
  EXPECT_EQ(QueryOne(Db(), "SELECT IsNightTradingFlag || ProductTradStatus FROM Products;"), "01");
  EXPECT_EQ(QueryOne(Db(), "SELECT IsMainSecond FROM Instruments;"), "0");
  auto product = MakeProduct("SHFE", "rb", "螺纹钢");
  EXPECT_TRUE(Db().WriteProduct(product));
  auto instrument = MakeInstrument("SHFE", "rb2505", "rb", "螺纹钢2505");
  EXPECT_TRUE(Db().WriteInstrument(instrument));
  std::vector<QuoteSnapshot> batch = {MakeSnapshot("SHFE", "rb2505", 10, 20)};
  EXPECT_TRUE(upMarketCacheDB(Db(), batch));
  EXPECT_TRUE(Db().Exec("SELECT 1 FROM Exchanges;"));
}

TEST_F(BaseInfoDbTest, DamagedFileIsNeverOverwritten) {
  fs::create_directories(dataDir_);
  // Not a SQLite header, so loading must fail; Open still returns true, with an empty database to
  // work in.
  const std::string garbage(8192, 'Z');
  { std::ofstream(DbPath(), std::ios::binary) << garbage; }
  ASSERT_TRUE(Db().Open());
  EXPECT_TRUE(HasLog("加载失败"));
  EXPECT_EQ(ReadAll(DbPath()), garbage);
  auto exchange = MakeExchange("SHFE", "x");
  ASSERT_TRUE(Db().WriteExchange(exchange));
  ASSERT_TRUE(Db().SaveToFile());
  auto copies = BadCopies(tmp_.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadAll(copies[0]), garbage);
  EXPECT_EQ(QueryFile(DbPath(), "SELECT ExchangeID FROM Exchanges;").size(), 1u);
  // Only the first save moves a file aside.
  ASSERT_TRUE(Db().SaveToFile());
  EXPECT_EQ(BadCopies(tmp_.path()).size(), 1u);
}

TEST_F(BaseInfoDbTest, LockedFileIsWaitedForThenKept) {
  fs::create_directories(dataDir_);
  ExecFile(DbPath(), "CREATE TABLE Exchanges (ExchangeID TEXT PRIMARY KEY, ExchangeName TEXT, ExchangeProperty TEXT);"
                     "INSERT INTO Exchanges VALUES ('SHFE', 'x', '0');");
  // A second connection in BEGIN EXCLUSIVE keeps Db() from reading the file, just as another
  // program using it would.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(DbPath().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);

  // Released within the wait: loaded.
  Db().busyWaitMs = 3000;
  // 150 ms is well inside the 3000 ms wait. The thread shares holder with the test, so join comes
  // before the connection is used again.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
  });
  ASSERT_TRUE(Db().Open());
  release.join();
  EXPECT_EQ(QueryOne(Db(), "SELECT ExchangeID FROM Exchanges;"), "SHFE");
  Db().Close();

  // Held past the wait: logged, nothing loaded, the file moved aside whole.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  Db().busyWaitMs = 100;
  ASSERT_TRUE(Db().Open());
  EXPECT_TRUE(HasLog("加载失败"));
  EXPECT_EQ(QueryOne(Db(), "SELECT count(*) FROM Exchanges;"), "0");
  // The lock is given up before the save, so what follows tests the moved file and not the lock.
  // The copy still has its SHFE row, since a file that couldn't be read in time may be sound.
  sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_TRUE(Db().SaveToFile());
  auto copies = BadCopies(tmp_.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(QueryFile(copies[0], "SELECT ExchangeID FROM Exchanges;").size(), 1u);
}

TEST_F(BaseInfoDbTest, OpenFromManyThreadsOpensOnce) {
  {
    ASSERT_TRUE(Db().Open());
    auto i = MakeInstrument("SHFE", "rb2505", "rb", "x");
    ASSERT_TRUE(Db().WriteInstrument(i));
    ASSERT_TRUE(Db().SaveToFile());
    Db().Close();
  }
  // Drops the lines logged by the setup above, so the count below covers just the eight threads.
  host_.Clear();
  std::atomic<int> opened{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&] { opened += Db().Open() ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(opened.load(), 8);
  EXPECT_EQ(CountLogs("合约索引构建完成"), 1u);
  EXPECT_EQ(Db().InstrumentIndexSize(), 1u);
}

TEST_F(BaseInfoDbTest, HostCallingBackDuringOpenDoesNotDeadlock) {
  ASSERT_TRUE(Db().Open());
  auto i = MakeInstrument("SHFE", "rb2505", "rb", "x");
  ASSERT_TRUE(Db().WriteInstrument(i));
  ASSERT_TRUE(Db().SaveToFile());
  Db().Close();
  std::string keyDuringOpen;
  // Runs inside the log call made during Open, and asks for a key and for Open again; a lock still
  // held across the log line could hang here. The text is compared in the ANSI code page in which
  // the host receives log lines.
  host_.onEvent = [&](const RecordedEvent& e) {
    if (keyDuringOpen.empty() && e.text.find(Utf8ToAnsi("合约索引构建完成")) != std::string::npos)
      keyDuringOpen = MakeStateKey("", "rb2505") + "|" + (Db().Open() ? "open" : "closed");
  };
  EXPECT_EQ(MakeStateKey(nullptr, "rb2505"), "30#rb2505");
  // The callback holds references to locals, so it is removed before they go out of scope and a
  // later log line could call it.
  host_.onEvent = nullptr;
  EXPECT_EQ(keyDuringOpen, "30#rb2505|open");
}

// A host that answers the load failure's line by asking for the database
// finds it open: the line is written once the open is done, not from inside
// it, where the question started a second load that failed and logged again.
TEST_F(BaseInfoDbTest, HostAskingForTheDatabaseOnALoadFailureFindsItOpen) {
  fs::create_directories(dataDir_);
  { std::ofstream(DbPath(), std::ios::binary) << std::string(8192, 'Z'); }
  // Cuts off re-entry after three levels (0, 1 and 2), so a repeated load failure shows as extra
  // entries in openWhenAsked and not as endless recursion.
  int depth = 0;
  std::vector<bool> openWhenAsked;
  host_.onEvent = [&](const RecordedEvent& e) {
    if (e.text.find(Utf8ToAnsi("加载失败")) == std::string::npos || depth > 2) return;
    ++depth;
    openWhenAsked.push_back(Db().Open() && Db().IsOpen());
    --depth;
  };
  ASSERT_TRUE(Db().Open());
  host_.onEvent = nullptr;
  EXPECT_EQ(CountLogs("加载失败"), 1u);
  EXPECT_EQ(openWhenAsked, std::vector<bool>{true});
}

TEST_F(BaseInfoDbTest, ChinesePathRoundTrip) {
  dataDir_ = tmp_.Join("行情中心/数据");
  // The folder is switched before the first Open, because the file path is derived from it.
  testing::SetInstalledDataDirectory(dataDir_);
  ASSERT_TRUE(Db().Open());
  EXPECT_EQ(Db().DbFilePath(), tmp_.Join("行情中心/FutureBase.db"));
  auto e = MakeExchange("DCE", "大连商品交易所");
  ASSERT_TRUE(Db().WriteExchange(e));
  ASSERT_TRUE(Db().SaveToFile());
  Db().Close();
  ASSERT_TRUE(Db().Open());
  EXPECT_EQ(QueryOne(Db(), "SELECT ExchangeName FROM Exchanges;"), "大连商品交易所");
}

TEST_F(BaseInfoDbTest, FailedSaveIsLoggedAndLeavesTheFile) {
  ASSERT_TRUE(Db().Open());
  auto e = MakeExchange("DCE", "x");
  ASSERT_TRUE(Db().WriteExchange(e));
  ASSERT_TRUE(Db().SaveToFile());
  const std::string before = ReadAll(DbPath());
  ASSERT_TRUE(Db().Exec("DELETE FROM Exchanges;"));
  Db().MarkModified();
  // A folder where the temporary file would go makes the save fail.
  fs::create_directories(DbPath() + ".tmp/blocker");
  EXPECT_FALSE(Db().SaveToFile());
  EXPECT_TRUE(HasLog("保存到"));
  EXPECT_EQ(ReadAll(DbPath()), before);
  // The change still waits for a save.
  EXPECT_TRUE(Db().IsModified());
  // The folder still blocks the temporary file, so the retry fails too; once it is gone the same
  // pending DELETE is saved, and the file ends up with no exchanges.
  EXPECT_FALSE(Db().SaveIfModified());
  fs::remove_all(DbPath() + ".tmp");
  EXPECT_TRUE(Db().SaveIfModified());
  EXPECT_FALSE(Db().IsModified());
  EXPECT_TRUE(QueryFile(DbPath(), "SELECT ExchangeID FROM Exchanges;").empty());
}

TEST_F(BaseInfoDbTest, TeardownSavesOnlyAChangedDatabase) {
  slot::SaveBaseDatabase(Db());  // never opened
  EXPECT_FALSE(fs::exists(DbPath()));
  ASSERT_TRUE(Db().Open());
  slot::SaveBaseDatabase(Db());  // unchanged
  EXPECT_FALSE(fs::exists(DbPath()));
  auto e = MakeExchange("DCE", "x");
  ASSERT_TRUE(Db().WriteExchange(e));
  // Now there is a change, so this third call is the first one that creates the file.
  slot::SaveBaseDatabase(Db());
  EXPECT_EQ(QueryFile(DbPath(), "SELECT ExchangeID FROM Exchanges;").size(), 1u);
}

}  // namespace
}  // namespace ostrevin::testing
