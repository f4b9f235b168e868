/*
 * Tests the way from a caller's arguments to a finished request: name lookup, filling the packed
 * struct and reading a start time back out of its Exchange field. Expected codes and field widths
 * are written as plain numbers, so a change to the table or the struct shows up here. The last
 * test covers StoreQueryResult, which hands out a result buffer that belongs to the calling
 * thread.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "common/text.h"
#include "query.h"

namespace ostrevin {
namespace {

// Case is ignored but spaces and tabs are not trimmed, so "EXCHANGES" gives 10 and "Exchanges "
// gives 0. A null name counts as unknown.
TEST(QueryRequestTest, TypeNames) {
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {
      {"APIMarketCache", 22}, {"ApiMarketCache", 22}, {"apimarketcache", 22},
      {"EXCHANGES", 10},      {"Exchanges ", 0},      {" Exchanges", 0},
      {"", 0},                {nullptr, 0},           {"GetCacheDayIns", 46},
      {"getsec5tradayins", 43}, {"Ticks\t", 0},       {"Tick", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryTypeFromName(c.name), c.code) << (c.name ? c.name : "null");

  // Every table row maps back to its own code, and the codes ascend.
  ASSERT_EQ(kQueryTypeNameCount, 24u);
  for (size_t i = 0; i < kQueryTypeNameCount; ++i) {
    EXPECT_EQ(QueryTypeFromName(kQueryTypeNames[i].name), kQueryTypeNames[i].code);
    EXPECT_STREQ(QueryTypeName(kQueryTypeNames[i].code), kQueryTypeNames[i].name);
    if (i) {
      // Strictly less also rules out two rows with the same code, which would break the lookup
      // from code to name.
      EXPECT_LT(kQueryTypeNames[i - 1].code, kQueryTypeNames[i].code);
    }
  }
  for (int32_t code : {0, 1, 19, 23, 29, 35, 39, 47}) EXPECT_EQ(QueryTypeName(code), nullptr);

  // A name of 64 characters or more is cut to 63 and never matches.
  EXPECT_EQ(QueryTypeFromName(("Exchanges" + std::string(55, 'x')).c_str()), 0);
}

TEST(QueryRequestTest, MakeQueryRequestFillsEveryField) {
  QueryRequest r;
  // Starts from non-zero memory, so a field or padding byte that is not written would be noticed.
  std::memset(&r, 0x5A, sizeof(r));
  MakeQueryRequest(&r, "daykline", "rb2505,cu2501", "rb", "TS:1735779600", -5, true);
  EXPECT_EQ(r.RequestTime, 0);
  EXPECT_EQ(r.Sequence, 0);
  EXPECT_EQ(r.QueryType, kQueryDayKline);
  EXPECT_EQ(FieldView(r.InstrumentID), "rb2505,cu2501");
  EXPECT_EQ(FieldView(r.Product), "rb");
  EXPECT_EQ(FieldView(r.Exchange), "TS:1735779600");
  EXPECT_EQ(FieldView(r.TradingDay), "TS:17357");
  const int32_t count = r.Count;  // packed: copied before comparing
  EXPECT_EQ(count, -5);
  EXPECT_EQ(r.AllClasses, 1);
  EXPECT_EQ(r.reserved1, 0);
  for (uint8_t b : r.reserved2) ASSERT_EQ(b, 0);
  // The bytes after each text are zero.
  for (size_t i = std::strlen(r.InstrumentID); i < sizeof(r.InstrumentID); ++i)
    ASSERT_EQ(r.InstrumentID[i], 0);

  // Reuses the filled request: the old instrument list must be gone, although null is passed in
  // its place.
  MakeQueryRequest(&r, "Ticks", nullptr, nullptr, "20250102", 0, false);
  EXPECT_EQ(r.QueryType, kQueryTicks);
  EXPECT_EQ(FieldView(r.Exchange), "20250102");
  EXPECT_EQ(FieldView(r.TradingDay), "20250102");
  EXPECT_EQ(FieldView(r.InstrumentID), "");
  EXPECT_EQ(r.AllClasses, 0);

  // Long texts are cut to their fields' widths minus one.
  std::string big(2000, 'i');
  MakeQueryRequest(&r, "Instruments", big.c_str(), big.c_str(), big.c_str(), 1, false);
  EXPECT_EQ(FieldView(r.InstrumentID).size(), 767u);
  EXPECT_EQ(FieldView(r.Product).size(), 255u);
  EXPECT_EQ(FieldView(r.Exchange).size(), 63u);
  EXPECT_EQ(FieldView(r.TradingDay).size(), 8u);
  EXPECT_EQ(r.InstrumentID[767], 0);

  MakeQueryRequest(nullptr, "Ticks", "a", "b", "c", 1, true);  // ignored
}

// Blanks after the prefix are skipped, but a sign is not accepted. The pair ending in 615 and 616
// lies on either side of the 64-bit limit.
TEST(QueryRequestTest, StartTime) {
  struct Case {
    const char* exchange;
    uint64_t start;
  } cases[] = {
      {"TS:100", 100},
      {"TS:100abc", 100},
      {"TS:  42", 42},
      {"TS:18446744073709551615", UINT64_MAX},
      {"TS:18446744073709551616", 0},
      {"TS:1234567890123456789012345", 0},
      {"TS:", 0},
      {"ts:100", 0},
      {"TS:abc", 0},
      {"TS:+100", 0},
      {"TS:-100", 0},
      {" TS:100", 0},
      {"SHFE,DCE", 0},
      {"20250102", 0},
  };
  for (const Case& c : cases) {
    QueryRequest r;
    MakeQueryRequest(&r, "DayKline", "", "", c.exchange, 0, false);
    EXPECT_EQ(QueryStartTime(r), c.start) << c.exchange;
  }
  // An Exchange field without a terminator is read to its end only.
  QueryRequest r{};
  std::memcpy(r.Exchange, "TS:", 3);
  std::memset(r.Exchange + 3, '7', sizeof(r.Exchange) - 3);
  // Product holds digits as well, so a read that ran on into it would pick up more of them.
  std::memset(r.Product, '7', sizeof(r.Product));
  EXPECT_EQ(QueryStartTime(r), 0u);  // 61 digits overflow
  // Leaves 60 blanks and one '7' in the last byte of the field, so the scan must reach the final
  // byte and stop there.
  std::memset(r.Exchange + 3, ' ', sizeof(r.Exchange) - 4);
  EXPECT_EQ(QueryStartTime(r), 7u);
}

TEST(QueryRequestTest, ResultBufferIsPerThreadAndExact) {
  char* out = nullptr;
  // The size of 7 includes the terminator, which is why the result can be compared as a C string.
  StoreQueryResult(&out, "abcdef", 7);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "abcdef");
  char* mine = out;

  // Stores a result in a second thread while the first thread still holds its pointer, which must
  // stay valid and unchanged.
  std::thread other([] {
    char* o = nullptr;
    StoreQueryResult(&o, "xyz", 4);
    EXPECT_STREQ(o, "xyz");
  });
  other.join();
  EXPECT_STREQ(mine, "abcdef");  // another thread's result leaves ours alone

  // Two bytes are stored without a terminator, so the comparison takes the length explicitly.
  StoreQueryResult(&out, "gh", 2);
  EXPECT_EQ(std::string(out, 2), "gh");
  // A size of zero sets the output pointer to null instead of leaving the previous result in it.
  StoreQueryResult(&out, "", 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace ostrevin
