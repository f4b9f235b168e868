/*
 * Turns the raw text of a request into decoded parameters by searching for each name, cutting its
 * value at a delimiter and only then decoding escapes. Malformed values are recorded as bits
 * rather than stopping the parse, so the caller can decide which ones matter to the query at hand.
 * A constant table says which parameters each query type uses, and the key check compares without
 * an early exit. The functions keep no state between calls, so concurrent callers need no lock.
 */
#include "OstrevinService/service/share/http_request.h"

#include <cstring>

namespace ostrevin {

namespace {

// The result is a view into text, so it lives only as long as the caller's buffer. The search has
// no notion of word boundaries: a name also matches as the tail of a longer one.
std::string_view ValueOf(std::string_view text, std::string_view name) {
  size_t at = text.find(name);
  if (at == std::string_view::npos) return {};
  std::string_view rest = text.substr(at + name.size());
  size_t end = rest.find_first_of(std::string_view("& \r\n", 4));
  return end == std::string_view::npos ? rest : rest.substr(0, end);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Columns follow HttpTypeRow: name, instruments, products, exchange or day, count. "Products"
// therefore passes on a product list and an exchange, but no instruments and a count of 0. The
// flags also decide which malformed parameters AnswerHttpRequest turns into a no-data reply, so a
// changed flag alters both.
constexpr HttpTypeRow kTypes[] = {
    {"Exchanges", false, false, HttpDaySource::kExchange, false},
    {"Products", false, true, HttpDaySource::kExchange, false},
    {"Instruments", true, true, HttpDaySource::kExchange, false},
    {"GetTickTradays", true, false, HttpDaySource::kNone, false},
    {"GetSec5Tradays", true, false, HttpDaySource::kNone, false},
    {"MarketCache", true, false, HttpDaySource::kNone, true},
    {"ApiMarketCache", true, false, HttpDaySource::kNone, true},
    {"GetTickTradayIns", false, false, HttpDaySource::kTradingDay, false},
    {"GetSec5TradayIns", false, false, HttpDaySource::kTradingDay, false},
    {"GetMainIns", false, false, HttpDaySource::kNone, false},
    {"GetSubMainIns", false, false, HttpDaySource::kNone, false},
    {"GetNightProduct", false, false, HttpDaySource::kNone, false},
    {"GetSubscribedSymbol", false, false, HttpDaySource::kNone, false},
    {"GetTickDirTraday", false, false, HttpDaySource::kNone, false},
    {"GetSec5DirTraday", false, false, HttpDaySource::kNone, false},
    {"GetCacheMin1Ins", false, false, HttpDaySource::kNone, false},
    {"GetCacheMin5Ins", false, false, HttpDaySource::kNone, false},
    {"GetCacheDayIns", false, false, HttpDaySource::kNone, false},
    {"Ticks", true, false, HttpDaySource::kTradingDay, true},
    {"Sec5Kline", true, false, HttpDaySource::kTradingDay, true},
    {"Min1Kline", true, false, HttpDaySource::kTradingDay, true},
    {"Min5Kline", true, false, HttpDaySource::kTradingDay, true},
    {"DayKline", true, false, HttpDaySource::kTradingDay, true},
    {"TimeMinLine", true, false, HttpDaySource::kTradingDay, true},
};

}  // namespace

HttpParams ParseHttpParams(std::string_view request) {
  size_t zero = request.find('\0');
  if (zero != std::string_view::npos) request = request.substr(0, zero);
  HttpParams p;
  struct Field {
    const char* name;
    std::string* value;
    HttpParam bit;
  } fields[] = {
      {"type=", &p.type, kHttpType},
      {"Key=", &p.key, kHttpKey},
      {"Exchange=", &p.exchange, kHttpExchange},
      {"Product=", &p.product, kHttpProduct},
      {"InstrumentID=", &p.instrument, kHttpInstrument},
      {"TradingDay=", &p.tradingDay, kHttpTradingDay},
  };
  // The value is cut out before decoding, so an escaped delimiter stays inside it: "Key=a%26b"
  // gives "a&b".
  for (const Field& f : fields)
    if (!PercentDecode(ValueOf(request, f.name), f.value)) p.malformed |= f.bit;
  std::string count;
  if (PercentDecode(ValueOf(request, "Count="), &count))
    p.count = ParseHttpCount(count);
  else
    p.malformed |= kHttpCount;
  return p;
}

bool PercentDecode(std::string_view value, std::string* out) {
  out->clear();
  // Decoding never lengthens a value, so this one reservation is enough.
  out->reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out->push_back(value[i]);
      continue;
    }
    // Bounds are checked before each digit is read; a digit past the end becomes -1 and is refused
    // like a non-hex character.
    const int hi = i + 1 < value.size() ? HexDigit(value[i + 1]) : -1;
    const int lo = i + 2 < value.size() ? HexDigit(value[i + 2]) : -1;
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
      out->clear();
      return false;
    }
    // "%4A" gives 4 * 16 + 10 = 74, which is 'J'.
    out->push_back(static_cast<char>(hi * 16 + lo));
    // With the loop's own step this skips the whole escape, so a decoded '%' is not examined
    // again.
    i += 2;
  }
  return true;
}

int32_t ParseHttpCount(std::string_view value) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  // Accumulate negatively so INT32_MIN is reachable; saturate on overflow.
  int64_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    n = n * 10 + (value[i] - '0');
    // Clamping at 2147483648 after each digit keeps the next multiplication far inside 64 bits,
    // however many digits follow. That value is also exactly the magnitude of INT32_MIN.
    if (n > static_cast<int64_t>(INT32_MAX) + 1) n = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) return static_cast<int32_t>(-n);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

bool HttpHeadersComplete(std::string_view received) {
  return received.find("\r\n\r\n") != std::string_view::npos ||
         received.find("\n\n") != std::string_view::npos;
}

const HttpTypeRow* FindHttpType(std::string_view name) {
  for (const HttpTypeRow& row : kTypes)
    if (name == row.name) return &row;
  return nullptr;
}

bool KeysEqual(std::string_view given, std::string_view expected) {
  size_t n = given.size() > expected.size() ? given.size() : expected.size();
  // A length difference must count by itself, because the shorter text is padded with zeros below
  // and would otherwise equal one that ends in zero bytes.
  unsigned diff = given.size() == expected.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
    // Bits are only ever added, so one differing byte is remembered to the end without leaving the
    // loop early.
    diff |= static_cast<unsigned>(a ^ b);
  }
  // An empty expected key (none set yet) never matches.
  return diff == 0 && !expected.empty();
}

}  // namespace ostrevin
