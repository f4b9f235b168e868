// Reading one HTTP sharing request: the parameters are plain "name=value"
// pairs found anywhere in the received text (as a rule the query string of a
// GET line), taken as they are, without percent-decoding.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrevin {

// Longest request the service reads; the rest is ignored.
constexpr size_t kHttpRequestMax = 4095;

struct HttpParams {
  std::string_view type;
  std::string_view key;
  std::string_view exchange;
  std::string_view product;
  std::string_view instrument;
  std::string_view tradingDay;
  int32_t count = 0;
};

// The parameters of a received request. The views point into request, which
// is read up to its first zero byte. Each name's first occurrence counts;
// its value runs to the first '&', blank, CR or LF; a missing name gives an
// empty value.
HttpParams ParseHttpParams(std::string_view request);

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
