// Reading one HTTP sharing request: the parameters are plain "name=value"
// pairs found anywhere in the received text (as a rule the query string of a
// GET line), with their %XX escapes decoded (a StateKey's '#' can only arrive
// as "%23", since a URL ends at a bare '#').
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrevin {

// Longest request the service reads; the rest is ignored.
constexpr size_t kHttpRequestMax = 4095;

// The parameters, as bits of HttpParams::malformed.
enum HttpParam : unsigned {
  kHttpType = 1u << 0,
  kHttpKey = 1u << 1,
  kHttpExchange = 1u << 2,
  kHttpProduct = 1u << 3,
  kHttpInstrument = 1u << 4,
  kHttpTradingDay = 1u << 5,
  kHttpCount = 1u << 6,
};

struct HttpParams {
  std::string type;
  std::string key;
  std::string exchange;
  std::string product;
  std::string instrument;
  std::string tradingDay;
  int32_t count = 0;
  // The parameters whose value held a malformed escape; such a value is
  // empty (a Count then counts as 0).
  unsigned malformed = 0;
};

// The parameters of a received request, read up to its first zero byte.
// Each name's first occurrence counts; its value runs to the first '&',
// blank, CR or LF; a missing name gives an empty value. The value is then
// decoded (PercentDecode).
HttpParams ParseHttpParams(std::string_view request);

// Decodes every "%XX" (two hex digits, either case) of value into its byte;
// every other byte stays as it is, '+' included. False, out emptied, for a
// '%' without two hex digits after it and for "%00" (no value may hold a
// zero byte, which the received text itself cannot carry).
bool PercentDecode(std::string_view value, std::string* out);

// The decimal number at the start of a Count value: an optional sign and
// digits, saturated to the 32-bit range; 0 when there is none.
int32_t ParseHttpCount(std::string_view value);

// True once the text holds the blank line that ends the request's headers.
bool HttpHeadersComplete(std::string_view received);

// Which parameters a query type of the service passes on.
enum class HttpDaySource { kNone, kExchange, kTradingDay };
struct HttpTypeRow {
  const char* name;
  bool instruments;
  bool products;
  HttpDaySource exchangeOrDay;
  bool count;
};
// The row of a type name (exact, case-sensitive), or null for a name the
// service does not answer.
const HttpTypeRow* FindHttpType(std::string_view name);

// Byte-for-byte comparison, lengths included, whose time depends only on
// the lengths and not on where the texts differ.
bool KeysEqual(std::string_view given, std::string_view expected);

}  // namespace ostrevin
