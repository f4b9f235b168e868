/*
 * Checks the request parser and its helpers directly on literal texts, with no socket or running
 * service. Most tests walk a table of inputs and expected results, printing the input on failure
 * so the broken row can be found. The cases concentrate on boundaries: where a value ends, which
 * escapes are refused, where a count saturates, and when a key must not match.
 */
#include "OstrevinService/service/share/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrevin {
namespace {

// The parameters stand in a different order from the parser's own list, and IsQuan is a name it
// does not look up, so this also shows that order and extra parameters do not matter.
TEST(HttpRequest, ReadsEveryParameterOfAGetLine) {
  HttpParams p = ParseHttpParams(
      "GET /?type=Ticks&Key=abc&InstrumentID=rb2510,ag2512&Exchange=SHFE&Product=rb&"
      "TradingDay=20250102&Count=25&IsQuan=1 HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(p.type, "Ticks");  // ends at the blank before the protocol
  EXPECT_EQ(p.key, "abc");
  EXPECT_EQ(p.instrument, "rb2510,ag2512");
  EXPECT_EQ(p.exchange, "SHFE");
  EXPECT_EQ(p.product, "rb");
  EXPECT_EQ(p.tradingDay, "20250102");
  EXPECT_EQ(p.count, 25);
}

TEST(HttpRequest, ValuesAreTakenAsTheyAre) {
  struct Case {
    const char* text;
    const char* type;
    const char* key;
  } cases[] = {
      {"type=Exchanges", "Exchanges", ""},                         // to the end of the text
      {"Key=a%20b&type=x\ry", "x", "a b"},                         // decoded; CR ends
      {"type=&Key=k", "", "k"},                                    // empty value
      {"type=A&type=B", "A", ""},                                  // first occurrence counts
      {"Datatype=Q", "Q", ""},                                     // plain search
      {"type=Ex\nchanges", "Ex", ""},                              // LF ends
      {"", "", ""},
  };
  for (const Case& c : cases) {
    HttpParams p = ParseHttpParams(c.text);
    EXPECT_EQ(p.type, c.type) << c.text;
    EXPECT_EQ(p.key, c.key) << c.text;
  }
  // The text ends at its first zero byte.
  std::string withZero("Key=k\0type=Ticks", 16);
  EXPECT_EQ(ParseHttpParams(withZero).type, "");
}

TEST(HttpRequest, EscapesAreDecodedAndMalformedOnesRefused) {
  struct Case {
    const char* value;
    bool ok;
    const char* decoded;
  } cases[] = {
      {"30%23rb2605", true, "30#rb2605"},  // a StateKey, the reason for decoding
      {"%23", true, "#"},
      {"%41%6a%4A", true, "AjJ"},          // either case of hex digit
      {"%e4%b8%ad", true, "\xe4\xb8\xad"}, // bytes, not characters
      {"a+b", true, "a+b"},                // '+' is not a blank here
      {"%2B", true, "+"},
      {"%25zz", true, "%zz"},              // decoded once
      {"plain", true, "plain"},
      {"", true, ""},
      {"%2", false, ""},                   // one digit, at the end
      {"a%2&", false, ""},
      {"%", false, ""},
      {"100%", false, ""},
      {"%zz", false, ""},
      {"%2g", false, ""},
      {"%%23", false, ""},
      {"rb%00", false, ""},                // a zero byte the text itself cannot carry
  };
  for (const Case& c : cases) {
    // Starting from a non-empty string proves that the output is replaced on success and emptied
    // on failure, never appended to or left as it was.
    std::string out = "stale";
    EXPECT_EQ(PercentDecode(c.value, &out), c.ok) << c.value;
    EXPECT_EQ(out, c.decoded) << c.value;
  }
  // A malformed value is empty and marked; the others are still read.
  HttpParams p = ParseHttpParams("type=Ticks&Key=k&InstrumentID=30%2&TradingDay=%zz&Count=%00");
  // Exactly three bits are expected, so a wrongly marked type or key would fail here too. "30%2"
  // ends after one digit because the '&' cuts the value before decoding, and "%00" is refused
  // before any number is parsed, which leaves the count at its initial 0.
  EXPECT_EQ(p.malformed, unsigned{kHttpInstrument | kHttpTradingDay | kHttpCount});
  EXPECT_EQ(p.instrument, "");
  EXPECT_EQ(p.count, 0);
  EXPECT_EQ(p.type, "Ticks");
  EXPECT_EQ(p.key, "k");
  // Decoding comes before number parsing: "1%32" becomes "12". Parsed undecoded, it would stop at
  // the '%' and give 1.
  EXPECT_EQ(ParseHttpParams("Count=1%32").count, 12);
}

// The rows on both sides of the limit matter most: 2147483647 is kept, 2147483648 saturates when
// positive but is exact when negative. The very long numbers would overflow even 64 bits if the
// running value were not clamped at each digit.
TEST(HttpRequest, CountIsBoundedDecimal) {
  struct Case {
    const char* text;
    int32_t count;
  } cases[] = {
      {"", 0},          {"abc", 0},        {"12abc", 12},         {"-5", -5},
      {"+7", 7},        {"-", 0},          {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},           {"99999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},          {"-99999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHttpCount(c.text), c.count) << c.text;
}

// The first text ends in a single CRLF, which closes a header line but not the headers, so the
// loop would go on reading. Bare LF pairs need their own case, as "\r\n\r\n" contains no "\n\n".
TEST(HttpRequest, HeadersEndAtTheBlankLine) {
  EXPECT_FALSE(HttpHeadersComplete("GET /?type=Ticks HTTP/1.1\r\nHost: a\r\n"));
  EXPECT_TRUE(HttpHeadersComplete("GET /?type=Ticks HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_TRUE(HttpHeadersComplete("GET / HTTP/1.0\n\n"));
}

TEST(HttpRequest, TypeNamesAreExactAndSpellApiMarketCache) {
  EXPECT_NE(FindHttpType("ApiMarketCache"), nullptr);
  EXPECT_EQ(FindHttpType("APIMarketCache"), nullptr);
  EXPECT_EQ(FindHttpType("exchanges"), nullptr);
  EXPECT_EQ(FindHttpType("Exchanges "), nullptr);
  const HttpTypeRow* ticks = FindHttpType("Ticks");
  // Must be an ASSERT: the following lines dereference the row, so the test has to stop here on
  // null.
  ASSERT_NE(ticks, nullptr);
  EXPECT_TRUE(ticks->instruments && ticks->count && !ticks->products);
  EXPECT_EQ(ticks->exchangeOrDay, HttpDaySource::kTradingDay);
  EXPECT_EQ(FindHttpType("Products")->exchangeOrDay, HttpDaySource::kExchange);
  EXPECT_EQ(FindHttpType("GetMainIns")->exchangeOrDay, HttpDaySource::kNone);
}

TEST(HttpRequest, KeysMatchByteForByteAndNeverWhenUnset) {
  EXPECT_TRUE(KeysEqual("secret", "secret"));
  EXPECT_FALSE(KeysEqual("secre", "secret"));
  EXPECT_FALSE(KeysEqual("secretX", "secret"));
  EXPECT_FALSE(KeysEqual("Secret", "secret"));
  EXPECT_FALSE(KeysEqual("", ""));  // no key set: everything is refused
  // Both texts are 6 bytes long and differ only at index 2, so the length check cannot reject this
  // pair. A comparison that stopped at the zero byte would see just "se".
  EXPECT_FALSE(KeysEqual(std::string_view("se\0ret", 6), "secret"));
}

}  // namespace
}  // namespace ostrevin
