/*
 * Compares the JSON text of query results with expected strings, down to key order, separators and
 * number format. The tests build records in memory, either at raw byte offsets or through a struct
 * copied into a char vector, and pass them to BuildQueryJson through the Json helper. Other tests
 * call the parts directly: JsonEscape for strings, AppendPrice and the integer writers for
 * numbers. The price tests take printf's "%.2f" in the C locale as their reference, so a test that
 * changes LC_NUMERIC has to set it back before it ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "json_number.h"
#include "ostrevin/records.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "query.h"

namespace ostrevin {
namespace {

// A raw record filled field by field at its wire offsets.
struct Raw {
  // Zero fill means a field that a test leaves out reads as an empty text or a zero number.
  explicit Raw(size_t size) : bytes(size, '\0') {}
  // Copies the characters without a terminator and relies on the zero fill to end the text. There
  // is no bounds check, so off plus the length must stay within the record.
  Raw& Text(size_t off, const std::string& s) {
    std::memcpy(bytes.data() + off, s.data(), s.size());
    return *this;
  }
  // T sets how many bytes are written, so callers name it: Put<int32_t>(62, 5) fills bytes 62 to
  // 65, and Put<char> fills one.
  template <typename T>
  Raw& Put(size_t off, T v) {
    // memcpy is needed because packed offsets such as 62 or 129 are not aligned for int32_t or
    // double.
    std::memcpy(bytes.data() + off, &v, sizeof(v));
    return *this;
  }
  std::vector<char> bytes;
};

// The record count is passed apart from the bytes, so a test can claim more records than the
// buffer holds.
std::string Json(int32_t type, const std::vector<char>& bytes, int32_t count, bool utf8 = false) {
  return BuildQueryJson(type, bytes, count, utf8);
}

// AppendPrice adds to the end of its string, so an empty one yields the price text alone.
std::string Price(double v) {
  std::string s;
  AppendPrice(s, v);
  return s;
}

// The record has its code at 0, a 61-byte name at 9 and one property byte at 70, which makes 71
// bytes. The byte is written as a number, so '0' appears as 48.
TEST(QueryJsonTest, ExchangesInGbkAndUtf8) {
  const std::string name = "上海期货交易所";
  Raw r(71);
  r.Text(0, "SHFE").Text(9, Utf8ToAnsi(name)).Put<char>(70, '0');
  EXPECT_EQ(Json(kQueryExchanges, r.bytes, 1),
            "[\n{\"eid\":\"SHFE\",\"nm\":\"" + Utf8ToAnsi(name) + "\",\"prp\":48}\n]");
  EXPECT_EQ(Json(kQueryExchanges, r.bytes, 1, true),
            "[\n{\"eid\":\"SHFE\",\"nm\":\"" + name + "\",\"prp\":48}\n]");

  // Two records are separated by ",\n"; a count beyond the bytes is bounded.
  std::vector<char> two = r.bytes;
  // The buffer is now 142 bytes, or two records, so the count of 1000 below must still give two
  // objects.
  two.insert(two.end(), r.bytes.begin(), r.bytes.end());
  std::string one = "{\"eid\":\"SHFE\",\"nm\":\"" + Utf8ToAnsi(name) + "\",\"prp\":48}";
  EXPECT_EQ(Json(kQueryExchanges, two, 2), "[\n" + one + ",\n" + one + "\n]");
  EXPECT_EQ(Json(kQueryExchanges, two, 1000), "[\n" + one + ",\n" + one + "\n]");
}

// Keys do not follow the byte order of the record: the name comes from offset 31 and the exchange
// from 52, yet "pid" is written first. The single-character codes come out as numbers, for example
// '2' at offset 90 as "pos":50.
TEST(QueryJsonTest, ProductGolden) {
  Raw r(303);
  r.Text(31, Utf8ToAnsi("铜")).Text(52, "SHFE").Put<char>(61, '1').Put<int32_t>(62, 5)
      .Put<double>(66, 0.2).Put<int32_t>(74, 200).Put<int32_t>(78, 1).Put<int32_t>(82, 500)
      .Put<int32_t>(86, 1).Put<char>(90, '2').Put<char>(91, '1').Put<char>(92, '0')
      .Text(93, "CNY").Put<char>(97, '0').Put<double>(129, 1.0).Text(137, "cu")
      .Text(218, "cu").Put<char>(299, '0').Put<char>(300, '0').Put<char>(301, '1')
      .Put<char>(302, '1');
  EXPECT_EQ(Json(kQueryProducts, r.bytes, 1, true),
            "[\n{\"pid\":\"cu\",\"nm\":\"铜\",\"eid\":\"SHFE\",\"cls\":49,\"mul\":5,\"tik\":0.20,"
            "\"mxm\":200,\"mnm\":1,\"mxl\":500,\"mnl\":1,\"pos\":50,\"pdt\":49,\"cdt\":48,"
            "\"cur\":\"CNY\",\"mfr\":48,\"umul\":1.00,\"epi\":\"cu\",\"opl\":48,\"ofl\":48,"
            "\"ntt\":49,\"sts\":49}\n]");
}

// Fields left unset here show the empty forms: "" for dates such as "odt", 0 for integers and
// codes such as "mxm", and 0.00 for prices such as "umul". The negative -3.0 at offset 257 must
// keep its sign.
TEST(QueryJsonTest, InstrumentGolden) {
  Raw r(600);
  r.Text(31, "SHFE").Text(40, Utf8ToAnsi("沪铜2501")).Put<char>(123, '1').Put<int32_t>(124, 2025)
      .Put<int32_t>(128, 1).Put<int32_t>(148, 5).Put<double>(152, 10.0).Text(160, "20240102")
      .Text(178, "20250115").Put<char>(205, '1').Put<char>(206, '1').Put<double>(209, 0.1)
      .Put<double>(217, 0.12).Put<char>(225, '1').Put<double>(257, -3.0).Text(275, "cu2501")
      .Text(356, "cu2501").Text(437, "cu").Text(518, Utf8ToAnsi("沪铜")).Put<uint8_t>(599, 2);
  EXPECT_EQ(Json(kQueryInstruments, r.bytes, 1, true),
            "[\n{\"iid\":\"cu2501\",\"eid\":\"SHFE\",\"nm\":\"沪铜2501\",\"pid\":\"cu\",\"cls\":49,"
            "\"y\":2025,\"m\":1,\"mxm\":0,\"mnm\":0,\"mxl\":0,\"mnl\":0,\"mul\":5,\"tik\":10.00,"
            "\"cdt\":\"20240102\",\"odt\":\"\",\"edt\":\"20250115\",\"sdt\":\"\",\"edd\":\"\","
            "\"phs\":49,\"trd\":49,\"pos\":0,\"pdt\":0,\"lm\":0.10,\"sm\":0.12,\"alg\":49,"
            "\"sp\":-3.00,\"opt\":0,\"umul\":0.00,\"cmb\":0,\"eid2\":\"cu2501\",\"uid\":\"沪铜\","
            "\"ms\":2}\n]");
}

TEST(QueryJsonTest, SnapshotGoldenWithNonFinitePrices) {
  // Value initialisation zeroes the struct, so the strcpy calls leave zero bytes behind the texts
  // and the unset prices print as 0.00.
  QuoteSnapshot q{};
  std::strcpy(q.InstrumentID, "rb2505");
  std::strcpy(q.ExchangeInstID, "rb2505");
  std::strcpy(q.ExchangeID, "SHFE");
  std::strcpy(q.TradingDay, "20250102");
  std::strcpy(q.ActionDay, "20250101");
  std::strcpy(q.UpdateTime, "21:00:01");
  q.UpdateMillisec = 500;
  q.LastPrice = 3456.0;
  // JSON has no NaN or infinity, so this price and the two infinite ones after it are expected as
  // 0.00.
  q.AveragePrice = std::numeric_limits<double>::quiet_NaN();
  q.PreClosePrice = std::numeric_limits<double>::infinity();
  q.OpenPrice = -std::numeric_limits<double>::infinity();
  q.HighestPrice = 3460.5;
  q.LowestPrice = 3450.25;
  q.Volume = -7;
  q.Turnover = 123456789012.345;
  // Five billion does not fit in 32 bits, so this catches a writer that narrows the open interest.
  q.OpenInterest = 5000000000LL;
  q.PreOpenInterest = -1;
  q.CurrDelta = std::numeric_limits<double>::max();
  for (int i = 0; i < 5; ++i) {
    // Bids fall and asks rise with the level, so swapped levels or sides would show: level 1 is
    // 3455 and 3457, level 5 is 3451 and 3461.
    q.Levels[i].BidPrice = 3455 - i;
    q.Levels[i].BidVolume = 10 + i;
    q.Levels[i].AskPrice = 3457 + i;
    q.Levels[i].AskVolume = 20 + i;
  }
  std::vector<char> bytes(sizeof(q));
  std::memcpy(bytes.data(), &q, sizeof(q));
  // The text for the largest double comes from Price, because its 309 integer digits would be
  // unreadable as a literal. Its length is checked separately at the end of the test.
  std::string expected =
      "[\n{\"eid\":\"SHFE\",\"iid\":\"rb2505\",\"eid2\":\"rb2505\",\"td\":\"20250102\","
      "\"ad\":\"20250101\",\"ut\":\"21:00:01\",\"ums\":500,\"lp\":3456.00,\"ap\":0.00,"
      "\"pc\":0.00,\"o\":0.00,\"h\":3460.50,\"l\":3450.25,\"c\":0.00,\"vol\":-7,"
      "\"tov\":123456789012.35,\"oi\":5000000000,\"poi\":-1,\"ps\":0.00,\"sp\":0.00,"
      "\"up\":0.00,\"lpw\":0.00,\"pd\":0.00,\"cd\":" +
      Price(std::numeric_limits<double>::max()) +
      ",\"bup\":0.00,\"blp\":0.00,"
      "\"b1\":3455.00,\"bv1\":10,\"a1\":3457.00,\"av1\":20,"
      "\"b2\":3454.00,\"bv2\":11,\"a2\":3458.00,\"av2\":21,"
      "\"b3\":3453.00,\"bv3\":12,\"a3\":3459.00,\"av3\":22,"
      "\"b4\":3452.00,\"bv4\":13,\"a4\":3460.00,\"av4\":23,"
      "\"b5\":3451.00,\"bv5\":14,\"a5\":3461.00,\"av5\":24}\n]";
  // Both market cache types carry the same snapshot record and must give identical text.
  EXPECT_EQ(Json(kQueryMarketCache, bytes, 1), expected);
  EXPECT_EQ(Json(kQueryApiMarketCache, bytes, 1), expected);
  // The largest double is written with all its 309 integer digits.
  EXPECT_EQ(Price(std::numeric_limits<double>::max()).size(), 309u + 3u);
}

TEST(QueryJsonTest, TickBarAndMinutePointGolden) {
  TickRecord t{};
  t.timestamp = 1735779600;
  t.millisec = 500;
  t.lastPrice = 1.005;
  // The volume delta is expected as an unsigned 32-bit number, so -1 becomes 4294967295, whereas
  // the bid volume of -2 keeps its sign.
  t.volumeDelta = -1;
  t.openInterest = 12;
  t.volume = 34;
  t.turnover = 0.125;
  t.bidPrice1 = 2.675;
  t.bidVolume1 = -2;
  t.askPrice1 = 1e20;
  t.askVolume1 = 3;
  std::vector<char> tick(sizeof(t));
  std::memcpy(tick.data(), &t, sizeof(t));
  EXPECT_EQ(Json(kQueryTicks, tick, 1),
            "[\n{\"ts\":1735779600,\"ms\":500,\"lp\":1.00,\"o\":0.00,\"h\":0.00,\"l\":0.00,"
            "\"pc\":0.00,\"ap\":0.00,\"vol\":4294967295,\"oi\":12,\"tvol\":34,\"tov\":0.12,"
            "\"b1\":2.67,\"bv1\":-2,\"a1\":100000000000000000000.00,\"av1\":3}\n]");
  // A count of zero with bytes present and an empty buffer with a count of 5 give the same result:
  // the two brackets with an empty line between them.
  EXPECT_EQ(Json(kQueryTicks, tick, 0), "[\n\n]");
  EXPECT_EQ(Json(kQueryTicks, {}, 5), "[\n\n]");

  KlineBar b{};
  b.timestamp = 1735779605;
  b.open = 1;
  b.high = 2.5;
  b.low = 0.5;
  b.close = 1.5;
  b.volume = 99;
  b.turnover = 1234.5;
  // The open interest change is written under the key "pch", here and in the minute point below.
  b.openInterestDelta = -4;
  b.tickCount = 88088;
  std::vector<char> bar(sizeof(b));
  std::memcpy(bar.data(), &b, sizeof(b));
  const std::string barObject =
      "{\"t\":1735779605,\"o\":1.00,\"h\":2.50,\"l\":0.50,\"c\":1.50,\"vol\":99,"
      "\"tov\":1234.50,\"pch\":-4,\"tc\":88088}";
  // The four bar periods share one record layout and one JSON form, so the same bytes must give
  // the same text under each type.
  for (int32_t type : {kQuerySec5Kline, kQueryMin1Kline, kQueryMin5Kline, kQueryDayKline})
    EXPECT_EQ(Json(type, bar, 1), "[\n" + barObject + "\n]") << type;

  TimeMinPoint p{};
  p.time = 60;
  p.price = 3.14159;
  p.openInterestDelta = 7;
  p.volume = 8;
  // Rounding has to carry into the integer part: 9.999 becomes 10.00.
  p.turnover = 9.999;
  std::vector<char> point(sizeof(p));
  std::memcpy(point.data(), &p, sizeof(p));
  EXPECT_EQ(Json(kQueryTimeMinLine, point, 1),
            "[\n{\"ts\":60,\"np\":3.14,\"vol\":8,\"tov\":10.00,\"pch\":7}\n]");
}

TEST(QueryJsonTest, TypesWithoutJsonForm) {
  // The buffer is not empty, so the fixed reply below comes from the type and not from a lack of
  // data.
  std::vector<char> some(64, 'x');
  for (int32_t type : {0, 1, 19, 23, 29, 35, 39, 47, -1, 9})
    EXPECT_EQ(Json(type, some, 1), "[nojsondatas]") << type;
}

// Copies by length, so zero bytes inside or at the end of the string are kept.
std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// A list type yields one JSON string, a prefix and the list, in place of objects. One trailing
// comma is dropped: "x," gives "x", and ",," gives ",".
TEST(QueryJsonTest, ListTypes) {
  struct Case {
    int32_t type;
    // Cases with a zero byte pass an explicit length to std::string, since building from the
    // literal alone would stop at that zero. The directory day lists have no zero and are cut by
    // count in 9-byte entries: a count of 1 keeps "20250102" of two days, and a count of 9 is
    // limited to the bytes present.
    std::string bytes;
    int32_t count;
    std::string expected;
  } cases[] = {
      {kQueryTickTradays, "20250102,20250103,", 2, "tickDay:20250102,20250103"},
      {kQuerySec5Tradays, "20250102,", 1, "sec5Day:20250102"},
      {kQueryTickDirTraday, "20250102,20250103,", 1, "scanAllTickTradeDay:20250102"},
      {kQuerySec5DirTraday, "20250102,2025", 9, "scanAllSec5TradeDay:20250102,2025"},
      {kQueryMainIns, std::string("rb2505,cu2501\0", 14), 2, "mainInst:rb2505,cu2501"},
      {kQuerySubMainIns, std::string("rb2510\0", 7), 1, "subMainInst:rb2510"},
      {kQueryNightProduct, std::string("rb,cu\0", 6), 2, "nightProduct:rb,cu"},
      {kQuerySubscribedSymbol, std::string("a,b\0", 4), 2, "SubscribedSymbol:a,b"},
      {kQueryTickTradayIns, std::string("30#cu2501,\0", 11), 1, "scanTickDayAllInst:30#cu2501"},
      {kQuerySec5TradayIns, std::string("29#m2505,\0", 10), 1, "scanSec5DayAllInst:29#m2505"},
      {kQueryCacheMin1Ins, std::string("x,\0", 3), 1, "scanMin1AllInst:x"},
      {kQueryCacheMin5Ins, std::string(",,\0", 3), 2, "scanMin5AllInst:,"},
      {kQueryCacheDayIns, std::string("30#cu2501,29#m2505,\0", 20), 2,
       "scanDayAllInst:30#cu2501,29#m2505"},
      {kQueryCacheDayIns, std::string("\0", 1), 1, "scanDayAllInst:"},
      {kQueryCacheDayIns, "30#cu2501,", 0, "scanDayAllInst:"},
      // A list without its terminator is read only as far as its bytes go.
      {kQueryMainIns, "rb2505", 1, "mainInst:rb2505"},
      // List payloads are escaped like texts.
      {kQueryMainIns, std::string("a\"b\\c\n\0", 7), 1, "mainInst:a\\\"b\\\\c\\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Json(c.type, Bytes(c.bytes), c.count), "[\n\"" + c.expected + "\"\n]") << c.expected;

  // In UTF-8 mode a GBK list is converted; in GBK mode it stays as it is.
  std::string gbk = Utf8ToAnsi("淺,铜") + std::string(1, '\0');
  // The second GBK byte of 淺 equals a backslash. Conversion must come before escaping, or that
  // byte would be doubled and the character broken.
  EXPECT_EQ(Json(kQueryNightProduct, Bytes(gbk), 2, true), "[\n\"nightProduct:淺,铜\"\n]");
  EXPECT_EQ(Json(kQueryNightProduct, Bytes(gbk), 2, false),
            "[\n\"nightProduct:" + Utf8ToAnsi("淺,铜") + "\"\n]");
}

TEST(QueryJsonTest, EscapeTable) {
  const std::string qian = Utf8ToAnsi("淺");  // GBK 9C 5C: the trail byte is '\'
  // The cases below rest on this exact byte pair, so the test stops here if the conversion gives
  // something else.
  ASSERT_EQ(qian, "\x9C\x5C");
  struct Case {
    std::string in;
    bool gbk;
    std::string out;
  } cases[] = {
      {"plain/text", true, "plain/text"},
      {"a\nb\rc", true, "a\\nb\\rc"},
      {"q\"b\\", true, "q\\\"b\\\\"},
      {"\t", true, "\\u0009"},
      {std::string("\0\x1F\x7F", 3), true, "\\u0000\\u001F\x7F"},
      {qian, true, qian},
      {qian + "\"", true, qian + "\\\""},
      {qian, false, "\x9C\\\\"},
      // A lead byte before a byte that cannot trail stays alone; at the end
      // or before a byte that is escaped it becomes '?', so neither the
      // closing quote nor the escape's backslash is read as its trail byte.
      {"\x9C", true, "?"},
      {"a\x9C", false, "a\x9C"},
      {"\x9C\"", true, "?\\\""},
      {"\x9C\n", true, "?\\n"},
      {"\x9C\"", false, "\x9C\\\""},
      {"\x9C ", true, "\x9C "},
      {"\x9C\x7F\\", true, "\x9C\x7F\\\\"},
      {"\xC3\xA9\\", false, "\xC3\xA9\\\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonEscape(c.in, c.gbk), c.out) << c.out;
}

TEST(QueryJsonTest, GbkNamesWithBackslashTrailByte) {
  // A name holding 淺 (trail byte 0x5C), a double quote and a tab.
  Raw r(71);
  // The quote and the tab directly after 淺 must still be escaped, which shows that the scan picks
  // up again right after the two-byte character.
  r.Text(0, "X").Text(9, Utf8ToAnsi("淺\"\t昞")).Put<char>(70, 'A');
  EXPECT_EQ(Json(kQueryExchanges, r.bytes, 1),
            "[\n{\"eid\":\"X\",\"nm\":\"" + Utf8ToAnsi("淺") + "\\\"\\u0009" + Utf8ToAnsi("昞") +
                "\",\"prp\":65}\n]");
  EXPECT_EQ(Json(kQueryExchanges, r.bytes, 1, true),
            "[\n{\"eid\":\"X\",\"nm\":\"淺\\\"\\u0009昞\",\"prp\":65}\n]");
  // A name filling its field without a terminator stops at the field's end.
  Raw full(71);
  // Fills bytes 9 to 69 completely. The property byte at 70 is '1', so a read past the field would
  // add a "1" to the name.
  std::memset(full.bytes.data() + 9, 'n', 61);
  full.Put<char>(70, '1');
  EXPECT_EQ(Json(kQueryExchanges, full.bytes, 1),
            "[\n{\"eid\":\"\",\"nm\":\"" + std::string(61, 'n') + "\",\"prp\":49}\n]");
}

TEST(QueryJsonTest, Utf8ModeConvertsEveryTextField) {
  QuoteSnapshot q{};
  std::string gbk = Utf8ToAnsi("测试");
  std::memcpy(q.InstrumentID, gbk.data(), gbk.size());
  std::vector<char> bytes(sizeof(q));
  std::memcpy(bytes.data(), &q, sizeof(q));
  std::string json = Json(kQueryMarketCache, bytes, 1, true);
  EXPECT_NE(json.find("\"iid\":\"测试\""), std::string::npos);
  // The GBK bytes of the name must be gone from the whole text, not merely joined by a converted
  // copy.
  EXPECT_EQ(json.find(gbk), std::string::npos);
}

TEST(QueryJsonTest, PriceRounding) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0.00"},           {-0.0, "-0.00"},       {1234.5, "1234.50"},
      {0.2, "0.20"},         {1.005, "1.00"},        {0.005, "0.01"},
      {0.015, "0.01"},       {0.125, "0.12"},        {0.375, "0.38"},
      {2.675, "2.67"},       {-1.5, "-1.50"},        {-0.001, "-0.00"},
      {-2.345, "-2.35"},     {99.995, "100.00"},     {0.994999, "0.99"},
      {1e15, "1000000000000000.00"},                 {1e20, "100000000000000000000.00"},
      {4503599627370495.5, "4503599627370495.50"},   {5e-324, "0.00"},
      {std::nan(""), "0.00"}, {-std::numeric_limits<double>::infinity(), "0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Price(c.v), c.text) << c.text;
}

// Switches LC_NUMERIC to a locale whose decimal point is a comma: an
// installed one, else one compiled into a temporary folder with localedef
// (LC_NUMERIC only, which takes milliseconds). Returns its name, or null.
const char* UseCommaDecimalLocale(const testing::TempDir& dir) {
  // setlocale returns null for a locale that is not installed and changes nothing then. The first
  // success leaves that locale in force, which is what the caller wants.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) return name;
  const std::string source = dir.Join("comma.src");
  if (FILE* f = std::fopen(source.c_str(), "w")) {
    std::fputs("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
               "grouping 3;3\nEND LC_NUMERIC\n", f);
    std::fclose(f);
  }
  const std::string command = "localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" +
                              dir.Join("xx_COMMA") + "' >/dev/null 2>&1";
  // This catches only a failure to start the command. If localedef itself fails, the setlocale
  // call at the end returns null.
  if (std::system(command.c_str()) == -1) return nullptr;
  // The C library looks for locales in this folder once LOCPATH is set, so it must come before
  // setlocale. The variable stays set until the caller removes it.
  setenv("LOCPATH", dir.path().c_str(), 1);
  return std::setlocale(LC_NUMERIC, "xx_COMMA") ? "xx_COMMA" : nullptr;
}

// The same digits as "%.2f" in the C locale, for values of every magnitude
// and on both sides of every kind of half, also while LC_NUMERIC has a
// comma for its decimal point.
TEST(QueryJsonTest, PricesMatchCLocalePrintfUnderACommaLocale) {
  // A fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    // Non-finite values are left out because printf writes them as words while AppendPrice writes
    // 0.00.
    if (std::isfinite(v) && std::fabs(v) < 1e30) values.push_back(v);
    // Values on and near the halves of the hundredths.
    double h = static_cast<double>(rng() % 100000000) / 1000.0 + 0.005;
    values.push_back(h);
    // The neighbouring doubles on both sides of h must round by their own value: just below a half
    // goes down, just above goes up.
    values.push_back(std::nextafter(h, 0.0));
    values.push_back(std::nextafter(h, 1e9));
    values.push_back(static_cast<double>(rng() % 1000000) / 100.0);
  }
  std::vector<std::string> expected;
  char buf[512];
  for (double v : values) {
    // The reference texts must be made before the locale changes, since snprintf would then write
    // a comma.
    std::snprintf(buf, sizeof(buf), "%.2f", v);
    expected.push_back(buf);
  }
  // Lives to the end of the test, so the compiled locale's folder exists while the locale is in
  // use.
  testing::TempDir dir;
  const char* comma = UseCommaDecimalLocale(dir);
  if (comma) {
    std::snprintf(buf, sizeof(buf), "%.2f", 1.5);
    EXPECT_STREQ(buf, "1,50") << comma;  // the locale is in force
  }
  for (size_t i = 0; i < values.size(); ++i)
    ASSERT_EQ(Price(values[i]), expected[i]) << values[i] << " locale " << (comma ? comma : "C");
  std::string json = Json(kQueryDayKline, std::vector<char>(sizeof(KlineBar), 0), 1);
  EXPECT_NE(json.find("\"o\":0.00,"), std::string::npos);
  // Both settings are undone before GTEST_SKIP, which returns from the test at once.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  if (!comma) GTEST_SKIP() << "no comma-decimal locale could be made; checked in the C locale only";
}

// Millions of values against "%.2f" in the C locale, weighted to where a
// fast path could go wrong: the doubles just around every kind of x.xx5, on
// either side of the fast range's bound, exact hundredths, integers near
// 2^53, subnormals and random bit patterns of every exponent.
TEST(QueryJsonTest, PricesMatchPrintfOverMillionsOfValues) {
  std::mt19937_64 rng(20261226);
  // Large enough for the longest text: a sign, 309 digits, the point, two decimals and the
  // terminator make 314 bytes.
  char want[512];
  size_t checked = 0;
  // Writes the reference into the shared buffer and counts the call. The count is compared with a
  // minimum at the end of the test.
  auto check = [&](double v) {
    std::snprintf(want, sizeof(want), "%.2f", v);
    ++checked;
    return Price(v) == want;
  };
  // Makes four checks: the value, its negative and its two neighbours. Stepping toward 1e300
  // instead of infinity keeps the largest double finite, because its step then goes down.
  auto around = [&](double v) {
    return check(v) && check(-v) && check(std::nextafter(v, 0.0)) &&
           check(std::nextafter(v, 1e300));
  };
  for (int i = 0; i < 250000; ++i) {
    const uint64_t r = rng();
    // x.xx5 with up to 15 digits before the point, then the scaled form's
    // halves that sit exactly on a double.
    const double digits = static_cast<double>(r % 1000000000000000ull);
    // With digits at 123 this gives (1230 + 5) / 1000 = 1.235, a half of a hundredth up to the
    // error of the division.
    const double half = (digits * 10.0 + 5.0) / 1000.0;
    // A remainder of 12 gives 12.5 / 100 = 0.125, whose hundredfold is exactly 12.5.
    const double exactHalf = (static_cast<double>(r % 100000000) + 0.5) / 100.0;
    const double hundredth = static_cast<double>(r % 10000000000ull) / 100.0;
    // Covers 250 on either side of 1e15 in steps of 0.125, the spacing of doubles there. The cast
    // to int64_t comes before the subtraction, which would wrap around in unsigned arithmetic.
    const double nearBound = 1e15 + static_cast<double>(static_cast<int64_t>(r % 4001) - 2000) * 0.125;
    const double near53 = 9007199254740992.0 - static_cast<double>(r % 1000);
    uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof(any));
    // AppendPrice writes 0.00 for NaN and infinity and printf does not, so such bit patterns are
    // replaced.
    if (!std::isfinite(any)) any = 0.0;
    ASSERT_TRUE(around(half)) << half;
    ASSERT_TRUE(around(exactHalf)) << exactHalf;
    ASSERT_TRUE(around(hundredth)) << hundredth;
    ASSERT_TRUE(check(nearBound) && check(near53) && check(any)) << nearBound << " " << near53
                                                                  << " " << any;
  }
  // Fixed edge values: both zeros, the smallest subnormal and normal doubles, small halves, powers
  // of ten, 2^64, 2^63 and the largest double.
  for (double v : {0.0, -0.0, 5e-324, 2.2250738585072014e-308, 0.005, 0.015, 0.025, 1e15, 1e17,
                   1.8446744073709552e19, 9.2233720368547758e18, 1.7976931348623157e308})
    ASSERT_TRUE(around(v)) << v;
  // A full run makes 250000 rounds of 15 checks plus 12 values of 4, or 3750048. The bound shows
  // that the loops really ran.
  EXPECT_GT(checked, 3000000u);
}

TEST(QueryJsonTest, Integers) {
  std::string s;
  // The smallest int64_t has no positive counterpart, so a writer that simply negates it in that
  // type would overflow.
  AppendInt(s, INT64_MIN);
  s.push_back(' ');
  AppendInt(s, -1);
  s.push_back(' ');
  AppendUint(s, UINT64_MAX);
  s.push_back(' ');
  AppendInt(s, 0);
  EXPECT_EQ(s, "-9223372036854775808 -1 18446744073709551615 0");
}

}  // namespace
}  // namespace ostrevin
