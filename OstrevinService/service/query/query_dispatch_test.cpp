// The dispatcher and the Query operation against their real sources: the
// base database, data files written by the storage writers in a temporary
// data directory, and the live states.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/service/slots.h"
#include "common/codepage.h"
#include "OstrevinService/service/query/query_sources.h"
#include "query.h"

namespace ostrevin {
namespace {

// Runs ExecuteQuery and slot::Query against an opened base database, data files written by the
// storage writers, and live engine states, then compares byte counts, record counts, payloads and
// log lines. A test first stores its inputs through Db(), the file helpers or state_, then asks;
// Ask turns plain arguments into a QueryRequest and hands back what ExecuteQuery delivered.
// slot::Query is called directly where JSON text, return codes or per-thread results matter. The
// damaged-file record is shared by the whole program unless a test passes its own, which the
// logging tests do so that their counts start from nothing.
constexpr const char* kKey = "30#cu2501";  // SHFE

// What the engine keeps between queries, here for the whole test program.
DamagedFiles damagedFiles;

// Binary mode keeps the bytes exactly as stored, since a test changes one of them and writes the
// rest back. A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary, so it is closed at the end of the statement and the next query
// already finds the new contents. Truncation leaves nothing of a longer earlier file.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
constexpr int64_t kDay1Open = 1735779600;  // 2025-01-02 01:00 on the wall-clock-as-UTC base

// bytes holds ExecuteQuery's return value, apart from data.size(), so that a test can check that
// the two agree.
struct Result {
  int32_t bytes = 0;
  int32_t records = 0;
  std::vector<char> data;
};

// exchangeOrDay fills one request field with several uses: an exchange filter for reference
// records, a trading day for data files, or a "TS:" start time for bars. Each call starts from an
// empty buffer, so data comes from this query alone. A count of 0 sets no limit.
Result Ask(QuerySources& sources, const char* type, const char* instruments, const char* exchangeOrDay,
           int32_t count = 0, const char* products = "", bool allClasses = false,
           DamagedFiles& damaged = damagedFiles) {
  QueryRequest r;
  MakeQueryRequest(&r, type, instruments, products, exchangeOrDay, count, allClasses);
  Result out;
  out.bytes = ExecuteQuery(&r, out.data, &out.records, sources, damaged);
  return out;
}

// A flat bar: all four prices equal close, and fields not set here stay zero. Bar(t, 100) has
// volume 10 and turnover 1000.
KlineBar Bar(int64_t t, double close) {
  KlineBar b{};
  b.timestamp = t;
  b.open = b.high = b.low = b.close = close;
  b.volume = 10;
  b.turnover = close * 10;
  b.tickCount = 1;
  return b;
}

// Gives each test an open base database, an engine state and query sources over both. The helpers
// write their files under DataDirectory(), where the queries look for them.
class QueryDispatchTest : public testing::BaseDbTest {
 protected:
  ScopedEngineState state_;  // the engine state the operations act on

  void SetUp() override {
    BaseDbTest::SetUp();
    // The base class must finish its own set-up before the database is opened. A fatal failure
    // here keeps the test body from running.
    ASSERT_TRUE(Db().Open());
  }

  // Ticks are one second apart from kDay1Open, whatever day is given: only the path and the day
  // passed to the writer tell two days apart. With n = 5 the last tick has timestamp kDay1Open +
  // 4, price 70004 and volume 5.
  void WriteTicks(const char* day, int n) {
    std::vector<TickRecord> ticks(n);
    for (int i = 0; i < n; ++i) {
      ticks[i].timestamp = kDay1Open + i;
      ticks[i].lastPrice = 70000 + i;
      ticks[i].volume = i + 1;
    }
    int32_t count = 0;
    std::string path = BuildDataFilePath(DataDirectory(), "tick", kKey, day, true).path;
    ASSERT_TRUE(WriteTickFile(path.c_str(), ticks, &count, "cu2501", day).ok());
  }
  // Bar i is stamped 60 * (i + 1) seconds after first, so n = 3 gives first + 60, + 120 and + 180.
  // The start-time tests depend on these offsets.
  void WriteMinuteBars(const char* kind, uint8_t mode, const char* day, int64_t first, int n) {
    std::vector<KlineBar> bars;
    for (int i = 0; i < n; ++i) bars.push_back(Bar(first + 60 * (i + 1), 100 + i));
    // The path takes no day, so bars of several days go into one file per instrument and kind,
    // unlike ticks and 5-second bars.
    std::string path = BuildDataFilePath(DataDirectory(), kind, kKey, nullptr, true).path;
    int32_t placed9 = 0;
    ASSERT_TRUE(WriteMinKFile(path.c_str(), "cu2501", day, bars, KlineBar{}, mode, &placed9).ok());
    ASSERT_EQ(placed9, 1);
  }

  // Must stay declared after state_: members are initialised in declaration order, and this one
  // reads state_->live.
  QuerySources sources_{Db(), state_->live};
};

// Two products and two instruments are stored, one of each with class '2'. Without allClasses the
// class '2' rows are left out.
TEST_F(QueryDispatchTest, ReferenceRecordsAndClassFilter) {
  ASSERT_TRUE(Db().WriteExchange(testing::MakeExchange("SHFE", "上海期货交易所")));
  ASSERT_TRUE(Db().WriteExchange(testing::MakeExchange("DCE", "大连商品交易所")));
  ASSERT_TRUE(Db().WriteProduct(testing::MakeProduct("SHFE", "cu", "铜")));
  ASSERT_TRUE(Db().WriteProduct(testing::MakeProduct("SHFE", "cu_o", "铜期权", '2')));
  ASSERT_TRUE(Db().WriteInstrument(testing::MakeInstrument("SHFE", "cu2501", "cu", "沪铜2501")));
  ASSERT_TRUE(Db().WriteInstrument(testing::MakeInstrument("SHFE", "cu2501C70000", "cu_o", "铜购", '2')));

  Result ex = Ask(sources_, "Exchanges", "", "");
  EXPECT_EQ(ex.bytes, 2 * 71);
  EXPECT_EQ(ex.records, 2);
  // The type name matches in any letter case, and the last field filters by exchange.
  EXPECT_EQ(Ask(sources_, "exchanges", "", "DCE").records, 1);

  // The flag may change only the number of records, never their size: products give 1 * 303 = 303
  // bytes without it and 2 * 303 = 606 with it.
  struct Case {
    const char* type;
    bool allClasses;
    int32_t records;
    int32_t size;
  } cases[] = {
      {"Products", false, 1, 303},
      {"Products", true, 2, 303},
      {"Instruments", false, 1, 600},
      {"Instruments", true, 2, 600},
  };
  for (const Case& c : cases) {
    Result r = Ask(sources_, c.type, "", "", 0, "", c.allClasses);
    EXPECT_EQ(r.records, c.records) << c.type << c.allClasses;
    EXPECT_EQ(r.bytes, c.records * c.size);
    EXPECT_EQ(r.data.size(), static_cast<size_t>(r.bytes));
  }
  Result inst = Ask(sources_, "Instruments", "", "", 0, "", false);
  ASSERT_EQ(inst.records, 1);
  // Confirms which of the two instruments survived the filter, not just that one did. The id is an
  // 81-byte text field at offset 275 of the record.
  EXPECT_EQ(FieldView(inst.data.data() + 275, 81), "cu2501");

  // The same through the operation, as JSON in GBK.
  char* out = nullptr;
  // In JSON form the return value is the text's length without the terminating zero, which sits at
  // out[n].
  int n = slot::Query(sources_, damagedFiles, &out, "PRODUCTS", "", "", "", 0, false, true);
  ASSERT_GT(n, 0);
  std::string json(out, n);
  EXPECT_EQ(out[n], '\0');
  Result products = Ask(sources_, "Products", "", "");
  // The operation must add nothing of its own to the text: it equals BuildQueryJson over the same
  // records, with UTF-8 conversion off.
  EXPECT_EQ(json, BuildQueryJson(kQueryProducts, products.data, products.records, false));
  // Checks the encoding independently of BuildQueryJson, since the comparison above would also
  // hold if both sides were wrong. The literal is UTF-8 here and has to appear as GBK.
  EXPECT_NE(json.find("\"nm\":\"" + Utf8ToAnsi("铜") + "\""), std::string::npos);
}

// MarketCache reads the database table, ApiMarketCache the live states. They are filled
// separately, so neither result can come from the other source.
TEST_F(QueryDispatchTest, MarketCacheAndLiveSnapshots) {
  QuoteSnapshot a = testing::MakeSnapshot("SHFE", "cu2501", 10, 100);
  QuoteSnapshot b = testing::MakeSnapshot("DCE", "m2505", 20, 200);
  ASSERT_TRUE(upMarketCacheDB(Db(), std::vector<QuoteSnapshot>{a, b}));
  EXPECT_EQ(Ask(sources_, "MarketCache", "", "").records, 2);
  Result one = Ask(sources_, "MarketCache", "m2505", "");
  ASSERT_EQ(one.records, 1);
  EXPECT_EQ(one.bytes, 470);
  EXPECT_EQ(FieldView(one.data.data(), 81), "m2505");

  {
    // States are made under the table's write lock. The block ends before the query below, so the
    // lock is not held while the query runs.
    StateWriteLock lock(&state_->live.states.lock);
    QuoteState& st = state_->live.states.Make("30#cu2501");
    st.instrumentId = "cu2501";
    st.snapshot = a;
    st.initialised = true;
    QuoteState& pending = state_->live.states.Make("29#m2505");
    pending.instrumentId = "m2505";  // no snapshot stored yet
  }
  // The list has a repeated id, an empty entry and a state never marked initialised. Two records
  // are expected, 940 bytes, not one per entry.
  Result live = Ask(sources_, "ApiMarketCache", "cu2501,,cu2501,m2505", "");
  EXPECT_EQ(live.records, 2);
  EXPECT_EQ(live.bytes, 2 * 470);
  // An instrument without a live state is no data rather than an error.
  EXPECT_EQ(Ask(sources_, "APIMarketCache", "zz9999", "").bytes, 0);
  {
    QuoteStateTable& table = state_->live.states;
    StateWriteLock lock(&table.lock);
    for (StateIndex i = 0; i < table.IndexCount(); ++i) table.Erase(i);
  }
}

// Repeated reads are answered from the last result while the table is
// unchanged: every write, and a reopened database, must show at once.
TEST_F(QueryDispatchTest, MarketCacheReadsFollowEveryWriteAndAReopen) {
  QuoteSnapshot a = testing::MakeSnapshot("SHFE", "cu2501", 10, 100);
  ASSERT_TRUE(upMarketCacheDB(Db(), std::vector<QuoteSnapshot>{a}));
  Result first = Ask(sources_, "MarketCache", "", "");
  ASSERT_EQ(first.records, 1);
  // A second read of the unchanged table has to give the same bytes as the first.
  EXPECT_EQ(Ask(sources_, "MarketCache", "", "").data, first.data);
  // The second 12 writes a row equal to the stored one. Each write replaces the row, so one record
  // remains throughout and its volume is the latest written.
  for (int32_t volume : {11, 12, 12}) {
    a.Volume = volume;
    ASSERT_TRUE(upMarketCacheDB(Db(), std::vector<QuoteSnapshot>{a}));
    Result now = Ask(sources_, "MarketCache", "", "");
    ASSERT_EQ(now.records, 1);
    // Copied out of the char buffer, which promises no alignment for a record.
    QuoteSnapshot read;
    std::memcpy(&read, now.data.data(), sizeof read);
    const int32_t stored = read.Volume;  // packed: compared by value
    EXPECT_EQ(stored, volume);
    // With a single row stored, the filtered read and the full read must agree byte for byte,
    // right after the write as well.
    EXPECT_EQ(Ask(sources_, "MarketCache", "cu2501", "").data, now.data);
  }
  QuoteSnapshot b = testing::MakeSnapshot("DCE", "m2505", 20, 200);
  ASSERT_TRUE(upMarketCacheDB(Db(), std::vector<QuoteSnapshot>{b}));
  // The full read grows to two rows while the filtered one stays at one, so an earlier result must
  // not be reused for a different instrument list.
  EXPECT_EQ(Ask(sources_, "MarketCache", "", "").records, 2);
  EXPECT_EQ(Ask(sources_, "MarketCache", "cu2501", "").records, 1);
  // Reopened without a save: the rows are gone, and so is what was read.
  Db().Close();
  ASSERT_TRUE(Db().Open());
  EXPECT_EQ(Ask(sources_, "MarketCache", "", "").bytes, 0);
}

TEST_F(QueryDispatchTest, TicksAndTheirDays) {
  WriteTicks("20250102", 5);
  WriteTicks("20250103", 3);

  Result t = Ask(sources_, "Ticks", kKey, "20250102");
  EXPECT_EQ(t.records, 5);
  EXPECT_EQ(t.bytes, 5 * 110);
  // A count keeps the newest records, still in time order. Of ticks 0 to 4 the last two are 3 and
  // 4, so the record at offset 110 is tick 4, stamped kDay1Open + 4.
  Result last = Ask(sources_, "Ticks", kKey, "20250102", 2);
  ASSERT_EQ(last.records, 2);
  TickRecord tick;
  std::memcpy(&tick, last.data.data() + 110, sizeof(tick));
  EXPECT_EQ(tick.timestamp, kDay1Open + 4);
  // An empty day asks for the engine's trading day: none before it is known.
  EXPECT_EQ(Ask(sources_, "Ticks", kKey, "").bytes, 0);
  state_->tradingDay.Set("20250103");
  // Three records, not five: the empty day now resolves to 20250103.
  EXPECT_EQ(Ask(sources_, "Ticks", kKey, "").records, 3);

  // Refused without touching a file: a list in the one-instrument field, a
  // path in it, a day that is not eight digits.
  EXPECT_EQ(Ask(sources_, "Ticks", "30#cu2501,30#cu2501", "20250102").bytes, 0);
  EXPECT_EQ(Ask(sources_, "Ticks", "../30#cu2501", "20250102").bytes, 0);
  EXPECT_EQ(Ask(sources_, "Ticks", kKey, "2025010").bytes, 0);
  // The trading day is set by now, so 0 bytes shows that a start time is refused for ticks and not
  // taken as an empty day.
  EXPECT_EQ(Ask(sources_, "Ticks", kKey, "TS:20250102").bytes, 0);

  // A caller's buffer that still holds a longer earlier result ends up
  // holding this result only, whether the source reads into it or not.
  ASSERT_TRUE(Db().WriteExchange(testing::MakeExchange("SHFE", "上海期货交易所")));
  // The cases cover a full result, a shortened one, a day without a file, a malformed day, a
  // database source, a day list and an empty instrument.
  struct Reuse {
    const char* type;
    const char* instruments;
    const char* day;
    int32_t count;
  } reuses[] = {
      {"Ticks", kKey, "20250102", 0}, {"Ticks", kKey, "20250102", 2}, {"Ticks", kKey, "20250109", 0},
      {"Ticks", kKey, "2025010", 0},  {"Exchanges", "", "", 0},      {"GetTickTradays", kKey, "", 0},
      {"Ticks", "", "20250102", 0},
  };
  for (const Reuse& c : reuses) {
    Result fresh = Ask(sources_, c.type, c.instruments, c.day, c.count);
    QueryRequest r;
    MakeQueryRequest(&r, c.type, c.instruments, "", c.day, c.count, false);
    // 5000 bytes exceed every result here, the largest being 5 * 110 = 550, so any leftover 'x'
    // breaks the comparison with the fresh answer. records starts at -1 so that an output left
    // unset shows too.
    std::vector<char> kept(5000, 'x');
    int32_t records = -1;
    EXPECT_EQ(ExecuteQuery(&r, kept, &records, sources_, damagedFiles), fresh.bytes) << c.type << c.count;
    EXPECT_EQ(records, fresh.records) << c.type << c.count;
    EXPECT_EQ(kept, fresh.data) << c.type << c.count;
  }

  Result days = Ask(sources_, "GetTickTradays", kKey, "");
  EXPECT_EQ(days.records, 2);
  // Each day takes nine bytes, eight digits and a comma, the last one included, so two days make
  // 18 bytes.
  EXPECT_EQ(std::string(days.data.begin(), days.data.end()), "20250102,20250103,");
  Result dirs = Ask(sources_, "GetTickDirTraday", "", "");
  EXPECT_EQ(dirs.records, 2);
  EXPECT_EQ(dirs.bytes, 18);
  Result keys = Ask(sources_, "GetTickTradayIns", "", "20250103");
  EXPECT_EQ(keys.records, 1);
  // The explicit length keeps the terminating zero in the comparison: nine characters of key, a
  // comma and the zero make 11 bytes. Key lists end in a zero, day lists do not.
  EXPECT_EQ(std::string(keys.data.begin(), keys.data.end()), std::string("30#cu2501,\0", 11));
  // A day holding a path must not lead the directory scan out of the data directory.
  EXPECT_EQ(Ask(sources_, "GetTickTradayIns", "", "../../x").bytes, 0);

  char* out = nullptr;
  // The JSON form drops the trailing comma of the list. The length is 2 for the opening, 1 for a
  // quote, 8 for "tickDay:", 17 for the two days, 1 for a quote and 2 for the closing: 31.
  EXPECT_EQ(slot::Query(sources_, damagedFiles, &out, "GetTickTradays", kKey, "", "", 0, false, true), 31);
  EXPECT_STREQ(out, "[\n\"tickDay:20250102,20250103\"\n]");
}

TEST_F(QueryDispatchTest, BarsWithStartTimes) {
  // Day 1 and day 2 of 1-minute bars, 3 each; day 2 starts an hour later.
  const int64_t day2 = kDay1Open + 86400;
  WriteMinuteBars("min1k", 0, "20250102", kDay1Open, 3);
  WriteMinuteBars("min1k", 0, "20250103", day2, 3);
  WriteMinuteBars("min5k", 1, "20250103", day2, 2);

  EXPECT_EQ(Ask(sources_, "Min1Kline", kKey, "20250102").records, 3);
  // For 1-minute bars an empty day means every stored day, here 3 + 3, while ticks and 5-second
  // bars fall back to the trading day.
  EXPECT_EQ(Ask(sources_, "Min1Kline", kKey, "").records, 6);
  // A start time makes the trading day empty (its first eight characters
  // are no day): every stored day, bars later than the start.
  Result later = Ask(sources_, "Min1Kline", kKey, ("TS:" + std::to_string(kDay1Open + 120)).c_str());
  // The start is exclusive. Day 1 has bars at + 60, + 120 and + 180, of which only + 180 is later
  // than + 120; with the three of day 2 that makes four.
  EXPECT_EQ(later.records, 4);
  EXPECT_EQ(later.bytes, 4 * 64);
  // The 5-minute file holds bars at day2 + 60 and day2 + 120, and only the second is later than
  // the start.
  EXPECT_EQ(Ask(sources_, "Min5Kline", kKey, ("TS:" + std::to_string(day2 + 60)).c_str()).records, 1);
  EXPECT_EQ(Ask(sources_, "Min1Kline", kKey, "TS:+1").records, 6);  // a sign is no start time

  // Day bars: one a day, the start time filters whatever the day text.
  std::string dayPath = BuildDataFilePath(DataDirectory(), "dayk", kKey, nullptr, true).path;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(WriteDayKFile(dayPath.c_str(), "cu2501", {}, Bar(1735747200 + i * 86400, 70000 + i)).ok());
  EXPECT_EQ(Ask(sources_, "DayKline", kKey, "").records, 3);
  EXPECT_EQ(Ask(sources_, "DayKline", kKey, "", 2).records, 2);
  // The start equals the first bar's own timestamp, so that bar is excluded and two of three
  // remain.
  EXPECT_EQ(Ask(sources_, "DayKline", kKey, "TS:1735747200").records, 2);

  // Sec5 bars of a day.
  std::string sec5Path = BuildDataFilePath(DataDirectory(), "sec5", kKey, "20250102", true).path;
  // Two closed bars go in as a list and the bar at + 15 as a separate argument. A query returns
  // all three alike.
  std::vector<KlineBar> closed = {Bar(kDay1Open + 5, 1), Bar(kDay1Open + 10, 2)};
  int32_t count = 0;
  int32_t placed11 = 0;
  ASSERT_TRUE(WriteSec5File(sec5Path.c_str(), "cu2501", "20250102", closed, Bar(kDay1Open + 15, 3), &count, &placed11).ok());
  ASSERT_EQ(placed11, 1);
  EXPECT_EQ(Ask(sources_, "Sec5Kline", kKey, "20250102").records, 3);
  EXPECT_EQ(Ask(sources_, "Sec5Kline", kKey, "20250102", 1).records, 1);
  EXPECT_EQ(Ask(sources_, "Sec5Kline", kKey, "").bytes, 0);  // no trading day yet
  state_->tradingDay.Set("20250102");
  EXPECT_EQ(Ask(sources_, "Sec5Kline", kKey, "").records, 3);
  EXPECT_EQ(Ask(sources_, "GetSec5Tradays", kKey, "").records, 1);

  // The minute line follows the 1-minute bars.
  Result line = Ask(sources_, "TimeMinLine", kKey, "20250103");
  // One 36-byte point for each 1-minute bar of the day asked for, so the three bars of 20250103
  // give 108 bytes.
  EXPECT_EQ(line.records, 3);
  EXPECT_EQ(line.bytes, 3 * 36);

  // The bar files are listed by kind.
  for (const char* type : {"GetCacheMin1Ins", "GetCacheMin5Ins", "GetCacheDayIns"}) {
    Result keys = Ask(sources_, type, "", "");
    EXPECT_EQ(keys.records, 1) << type;
    // Two days of 1-minute bars share one file, so the key is listed once, again with its comma
    // and terminating zero.
    EXPECT_EQ(std::string(keys.data.begin(), keys.data.end()), std::string("30#cu2501,\0", 11));
  }
  char* out = nullptr;
  int n = slot::Query(sources_, damagedFiles, &out, "GetCacheDayIns", "", "", "", 0, false, true);
  EXPECT_EQ(std::string(out, n), "[\n\"scanDayAllInst:30#cu2501\"\n]");
}

// What a query logs for a data file it cannot use: a damaged file once, with
// its path, for as long as it stays as it is; the answer is "no data" each
// time.
TEST_F(QueryDispatchTest, ADamagedFileIsLoggedOnceWithItsPath) {
  // One file of each kind is written intact first, so that the damage below is the only reason for
  // a query to fail.
  WriteTicks("20250102", 3);
  WriteMinuteBars("min1k", 0, "20250102", kDay1Open, 3);
  const std::string dayPath = BuildDataFilePath(DataDirectory(), "dayk", kKey, nullptr, true).path;
  int32_t placed12 = 0;
  ASSERT_TRUE(WriteDayKFile(dayPath.c_str(), "cu2501", {}, Bar(1735747200, 7), &placed12).ok());
  ASSERT_EQ(placed12, 2);
  const std::string sec5Path = BuildDataFilePath(DataDirectory(), "sec5", kKey, "20250102", true).path;
  int32_t count = 0;
  int32_t placed13 = 0;
  ASSERT_TRUE(WriteSec5File(sec5Path.c_str(), "cu2501", "20250102", {}, Bar(kDay1Open + 5, 1), &count, &placed13).ok());
  ASSERT_EQ(placed13, 2);
  struct Case {
    const char* type;
    std::string path;
    size_t magicAt;    // a byte of the magic
    const char* line;  // the reader's line, before the path
  } cases[] = {
      {"Ticks", BuildDataFilePath(DataDirectory(), "tick", kKey, "20250102", false).path, 3, "QVAPI错误:Tick二进制文件标识不匹配！"},
      {"Sec5Kline", sec5Path, 3, "QVAPI错误:5秒K线二进制文件文件标识不匹配！"},
      {"Min1Kline", BuildDataFilePath(DataDirectory(), "min1k", kKey, nullptr, false).path, 3, "QVAPI错误:K文件标识不匹配！"},
      {"DayKline", dayPath, 3, "QVAPI错误：日K线文件标识不匹配！"},
  };
  for (const Case& c : cases) {
    std::string bytes = ReadBytes(c.path);
    // Guards the write at magicAt below, and fails early if the path did not lead to the file just
    // written.
    ASSERT_GT(bytes.size(), c.magicAt) << c.type;
    const std::string good = bytes;
    // One byte changes and the length stays the same, so the file can only be refused for its
    // contents.
    bytes[c.magicAt] = 'x';
    WriteBytes(c.path, bytes);
    const std::string once = std::string(c.line) + " 文件：" + c.path;
    // A new owner and a cleared log for each case make the counts below exact.
    DamagedFiles damaged;
    host_.Clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask(sources_, c.type, kKey, "20250102", 0, "", false, damaged).bytes, 0) << c.type;
    // The reader's line is counted without the path and then with it. Both counts being one means
    // that no second line without a path was logged.
    EXPECT_EQ(CountLogs(c.line), 1u) << c.type;
    EXPECT_EQ(CountLogs(once.c_str()), 1u) << c.type;
    // What was reported is the owner's: another owner reports it again.
    DamagedFiles other;
    EXPECT_EQ(Ask(sources_, c.type, kKey, "20250102", 0, "", false, other).bytes, 0) << c.type;
    EXPECT_EQ(CountLogs(once.c_str()), 2u) << c.type;
    // Repaired, then damaged again another way: news again, once.
    WriteBytes(c.path, good);
    // The owner that reported the damage must not keep refusing the file once it is good again.
    EXPECT_GT(Ask(sources_, c.type, kKey, "20250102", 0, "", false, damaged).bytes, 0) << c.type;
    bytes = good;
    bytes[c.magicAt + 1] = 'y';
    WriteBytes(c.path, bytes);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Ask(sources_, c.type, kKey, "20250102", 0, "", false, damaged).bytes, 0) << c.type;
    // Three in all: the first damage seen by damaged, the same damage seen by other, and the
    // second damage seen by damaged.
    EXPECT_EQ(CountLogs(once.c_str()), 3u) << c.type;
    // Leaves the file good again; the minute-line check further down starts from the 1-minute
    // file.
    WriteBytes(c.path, good);
  }

  // A missing file is no damage: its line at every query, without the path
  // behind it.
  host_.Clear();
  DamagedFiles damaged;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Ask(sources_, "Ticks", kKey, "20250105", 0, "", false, damaged).bytes, 0);
  EXPECT_EQ(CountLogs("缓存Tick文件！"), 2u);
  EXPECT_EQ(CountLogs(" 文件："), 0u);
  // The minute line: the 1-minute reader's line once, its own every time.
  const std::string min1 = BuildDataFilePath(DataDirectory(), "min1k", kKey, nullptr, false).path;
  std::string bytes = ReadBytes(min1);
  bytes[3] = 'x';
  WriteBytes(min1, bytes);
  host_.Clear();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Ask(sources_, "TimeMinLine", kKey, "20250102", 0, "", false, damaged).bytes, 0);
  EXPECT_EQ(CountLogs(("QVAPI错误:K文件标识不匹配！ 文件：" + min1).c_str()), 1u);
  EXPECT_EQ(CountLogs("QVAPI提示：未找到合约[30#cu2501]Min1分时源数据！原始输入=30#cu2501"), 2u);
  // Two queries give three lines: the reader's once and the minute line's own twice. The size
  // check also protects the index below.
  ASSERT_EQ(host_.Logs().size(), 3u);
  // The reader's line comes first, so the log shows the cause before its consequence. Logged text
  // is GBK and is converted for comparison with the UTF-8 literal.
  EXPECT_EQ(AnsiToUtf8(host_.Logs()[0]), "QVAPI错误:K文件标识不匹配！ 文件：" + min1);
}

// Queries from many threads at once: still one report of a damaged file.
TEST_F(QueryDispatchTest, ADamagedFileQueriedFromManyThreadsIsLoggedOnce) {
  WriteTicks("20250102", 3);
  const std::string path = BuildDataFilePath(DataDirectory(), "tick", kKey, "20250102", false).path;
  std::string bytes = ReadBytes(path);
  bytes[3] = 'x';
  WriteBytes(path, bytes);
  // One owner for all threads, since the single report depends on what it remembers between
  // queries.
  DamagedFiles damaged;
  host_.Clear();
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Each query answered with no data adds one, through an atomic because eight threads count
      // at once. All 8 * 20 = 160 must do so, reported or not.
      for (int i = 0; i < 20; ++i) answered += Ask(sources_, "Ticks", kKey, "20250102", 0, "", false, damaged).bytes == 0;
    });
  // The log and the counter are final only after every thread has ended.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(answered.load(), 8 * 20);
  EXPECT_EQ(CountLogs(("QVAPI错误:Tick二进制文件标识不匹配！ 文件：" + path).c_str()), 1u);
  EXPECT_EQ(host_.Logs().size(), 1u);
}

TEST_F(QueryDispatchTest, CommaLists) {
  ASSERT_TRUE(Db().WriteInstrument(testing::MakeInstrument("SHFE", "cu2501", "cu", "沪铜2501")));
  ASSERT_TRUE(Db().WriteInstrument(testing::MakeInstrument("DCE", "m25050", "m", "豆粕")));
  EXPECT_EQ(Ask(sources_, "GetMainIns", "", "").bytes, 0);  // an empty list is no data
  // Marks both instruments with one statement, so that the list gets more than one entry.
  ASSERT_TRUE(Db().Exec("UPDATE Instruments SET IsMainSecond = 1;"));
  Result main = Ask(sources_, "GetMainIns", "", "");
  // Two ids of six characters, one comma between them and the terminating zero: 6 + 1 + 6 + 1 =
  // 14. There is no trailing comma, unlike in the key lists.
  EXPECT_EQ(main.bytes, 14);
  EXPECT_EQ(main.records, 2);
  EXPECT_EQ(main.data.back(), '\0');

  MdSession& s = state_->live.session;
  s.SetSubscribedListTextForTest("a,b,c");
  Result sub = Ask(sources_, "GetSubscribedSymbol", "", "");
  EXPECT_EQ(sub.records, 3);
  // records counts the entries, three, while the payload is the text of five characters plus its
  // zero.
  EXPECT_EQ(std::string(sub.data.begin(), sub.data.end()), std::string("a,b,c\0", 6));
  s.SetSubscribedListTextForTest("");
}

TEST_F(QueryDispatchTest, CodesWithoutSourceAndHostileRequests) {
  // Gaps between the known codes, a negative one and one far out of range must all end as no data.
  for (int32_t code : {0, 1, 19, 23, 29, 35, 39, 47, -5, 1000}) {
    QueryRequest r{};
    r.QueryType = code;
    // The buffer and the count start with leftovers, to show that a refused query clears both and
    // does not leave them for the caller to misread.
    std::vector<char> bytes(3, 'x');
    int32_t records = 9;
    EXPECT_EQ(ExecuteQuery(&r, bytes, &records, sources_, damagedFiles), 0) << code;
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(records, 0);
  }
  std::vector<char> bytes;
  int32_t records = 9;
  // A null request is answered like an unknown code, with the record count still set to 0.
  EXPECT_EQ(ExecuteQuery(nullptr, bytes, &records, sources_, damagedFiles), 0);
  EXPECT_EQ(records, 0);

  // Fields without terminators, as a TCP peer may send them.
  WriteTicks("20250102", 2);
  for (int32_t code : {kQueryTicks, kQueryInstruments, kQueryApiMarketCache, kQueryDayKline,
                       kQueryTickTradays, kQueryTickTradayIns, kQueryMin1Kline}) {
    QueryRequest r;
    // Every text field is filled to its last byte, so a reader that looks for a terminator instead
    // of stopping at the field's width would run into the next field. The code and the count are
    // set afterwards, as the fill would make them meaningless.
    std::memset(&r, '7', sizeof(r));
    r.QueryType = code;
    r.Count = 0;
    EXPECT_EQ(ExecuteQuery(&r, bytes, &records, sources_, damagedFiles), 0) << code;
  }
}

TEST_F(QueryDispatchTest, QueryOperationResults) {
  ASSERT_TRUE(Db().WriteExchange(testing::MakeExchange("SHFE", "上海期货交易所")));
  // A pointer that is not null, so that the calls below visibly reset it.
  char* out = reinterpret_cast<char*>(1);
  EXPECT_EQ(slot::Query(sources_, damagedFiles, nullptr, "Exchanges", "", "", "", 0, false, false), -1);

  // Type names ignore letter case but are not trimmed: the trailing space makes this one unknown.
  EXPECT_EQ(slot::Query(sources_, damagedFiles, &out, "Exchanges ", "", "", "", 0, false, false), -1);
  EXPECT_EQ(out, nullptr);
  // In JSON form an unknown type is not a negative return but a text carrying code -1. Its length
  // counts GBK bytes: 30 of ASCII and two for each of the ten Chinese characters.
  EXPECT_EQ(slot::Query(sources_, damagedFiles, &out, "nosuch", "", "", "", 0, false, true), 50);
  EXPECT_EQ(std::string(out), Utf8ToAnsi("{\"code\":-1,\"msg\":\"查询数据类型参数非法\",\"data\":[]}"));

  // No match is 0 and a null pointer in record form. In JSON form it is a text with code 0, so a
  // caller must look at the code, not at the length.
  EXPECT_EQ(slot::Query(sources_, damagedFiles, &out, "Exchanges", "", "", "CFFEX", 0, false, false), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(slot::Query(sources_, damagedFiles, &out, "Exchanges", "", "", "CFFEX", 0, false, true), 45);
  EXPECT_EQ(std::string(out), Utf8ToAnsi("{\"code\":0,\"msg\":\"未查询到任何数据\",\"data\":[]}"));

  // The next call on the same thread hands out its records, not the text.
  EXPECT_EQ(slot::Query(sources_, damagedFiles, &out, "Exchanges", "", "", "", 0, false, false), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "SHFE");
  // The last byte of the 71-byte exchange record, which shows that the record is handed out to its
  // end.
  EXPECT_EQ(out[70], '0');

  // Each thread has its own result.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([this, i] {
      for (int k = 0; k < 20; ++k) {
        char* mine = nullptr;
        // Odd threads ask for JSON and even ones for records, so a result shared between threads
        // would soon show the wrong form.
        if (i % 2) {
          int n = slot::Query(sources_, damagedFiles, &mine, "Exchanges", "", "", "", 0, false, true);
          // A failed ASSERT leaves only the lambda, ending this thread; the test goes on to join
          // it.
          ASSERT_GT(n, 0);
          ASSERT_EQ(std::string(mine, 8), "[\n{\"eid\"");
        } else {
          ASSERT_EQ(slot::Query(sources_, damagedFiles, &mine, "Exchanges", "", "", "", 0, false, false), 1);
          ASSERT_STREQ(mine, "SHFE");
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // The 80 calls on other threads must have left this thread's result from before they started
  // untouched.
  EXPECT_STREQ(out, "SHFE");
}

}  // namespace
}  // namespace ostrevin
