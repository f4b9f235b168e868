/*
 * Turns raw prices, codes and times into the colours, labels and texts that the displays show. The
 * fixed-decimal texts go through Fixed, which formats with std::to_chars and removes the sign of a
 * zero; its callers deal with infinities and NaN first. Quote times are checked field by field
 * before they are converted. The functions keep no state, so they can be called in any order.
 */
#include "Plotwick/market_display/display_common.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/text.h"

namespace plotwick {

// A NaN difference fails both comparisons and gives the flat colour.
uint32_t UpDownColor(double a, double b) {
  const double d = a - b;
  if (d > kPriceEpsilon) return kUpColor;
  if (d < -kPriceEpsilon) return kDownColor;
  return kFlatColor;
}

// The returned views point to string literals, so they stay valid for the whole run.
std::string_view ExchangeName(std::string_view code, bool shortName) {
  struct Name { std::string_view code, shortName, fullName; };
  static constexpr Name kNames[] = {
      {"SHFE", "上期所", "上海期货交易所"},
      {"DCE", "大商所", "大连商品交易所"},
      {"CZCE", "郑商所", "郑州商品交易所"},
      {"CFFEX", "中金所", "中国金融期货交易所"},
      {"INE", "上能源", "上海能源期货交易所"},
  };
  for (const Name& n : kNames)
    if (n.code == code) return shortName ? n.shortName : n.fullName;
  return {};
}

std::string_view DirectionName(int code) {
  static constexpr std::string_view kNames[] = {
      "", "未知", "开仓", "双平", "双开", "双换", "空平", "多开", "多换", "多平", "空开", "空换",
  };
  // The mask turns -1 into 255, which is past the table, and 0x107 into 7.
  const unsigned low = static_cast<unsigned>(code) & 0xFFu;
  return low < std::size(kNames) ? kNames[low] : std::string_view();
}

int64_t DateTimeToUnixUtc8(const ostrevin::CivilTime& t) {
  // The wall clock is first read as if it were UTC and then moved back by the offset: 09:30 in
  // China is 01:30 UTC.
  return ostrevin::UtcSecondsFromCivil(t.year, t.month, t.day, t.hour, t.minute, t.second) -
         ostrevin::kCstOffsetSeconds;
}

ostrevin::CivilTime UnixToDateTimeUtc8(int64_t seconds) { return ostrevin::CstFromEpoch(seconds); }

namespace {

// Reads exactly `count` ASCII digits.
bool Digits(const char* s, int count, int* out) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    // Signs and spaces fail here too, and *out is then left untouched.
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// Trailing zeros after a decimal point go, and the point with them.
void TrimFraction(std::string* s) {
  // Without a point the zeros are significant: "100" must not become "1".
  if (s->find('.') == std::string::npos) return;
  while (!s->empty() && s->back() == '0') s->pop_back();
  if (!s->empty() && s->back() == '.') s->pop_back();
}

// "-0", "-0.00" and the like become unsigned.
void DropNegativeZero(std::string* s) {
  if (s->size() > 1 && (*s)[0] == '-' && s->find_first_not_of("0.", 1) == std::string::npos)
    s->erase(0, 1);
}

std::string Fixed(double v, int decimals) {
  // The smallest denormal makes PlainText ask for about 336 decimals, which fits as well.
  char buf[400];  // DBL_MAX has 309 integral digits
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  std::string s(buf, r.ptr);
  DropNegativeZero(&s);
  return s;
}

}  // namespace

int64_t QuoteTimeToUnix(const char* tradingDay, const char* updateTime) {
  // Fields of QuoteSnapshot are 9 bytes; read at most that far.
  const std::string_view day = tradingDay ? ostrevin::FieldView(tradingDay, 9) : std::string_view();
  const std::string_view time = updateTime ? ostrevin::FieldView(updateTime, 9) : std::string_view();
  // The exact lengths make the fixed offsets used below valid.
  if (day.size() != 8 || time.size() != 8 || time[2] != ':' || time[5] != ':') return 0;
  int y, mo, d, h, mi, s;
  if (!Digits(day.data(), 4, &y) || !Digits(day.data() + 4, 2, &mo) || !Digits(day.data() + 6, 2, &d) ||
      !Digits(time.data(), 2, &h) || !Digits(time.data() + 3, 2, &mi) || !Digits(time.data() + 6, 2, &s))
    return 0;
  // Digits accepts 20240230; the calendar check rejects it.
  if (!ostrevin::IsValidCivil(y, mo, d, h, mi, s)) return 0;
  ostrevin::CivilTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
  return DateTimeToUnixUtc8(t);
}

std::string PlainText(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  // Rounding to 13 digits hides binary noise, so 3456.2 - 3400.1 reads 56.1.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 13);
  std::string s(buf, r.ptr);
  const size_t e = s.find('e');
  if (e != std::string::npos) {
    // Same 13 significant digits, written out in full.
    const char* x = s.c_str() + e + 1;
    // to_chars writes "e+15", but from_chars does not accept a plus sign.
    if (*x == '+') ++x;
    int exponent = 0;
    std::from_chars(x, s.c_str() + s.size(), exponent);
    // For 0.00001 the exponent is -5, so 17 decimals are written and then trimmed.
    s = Fixed(v, exponent >= 12 ? 0 : 12 - exponent);
    TrimFraction(&s);
  }
  DropNegativeZero(&s);
  return s;
}

std::string PriceText(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  if (decimals < 0) decimals = 0;
  if (decimals > 17) decimals = 17;
  return Fixed(v, decimals);
}

std::string PercentText(double percent) {
  if (!std::isfinite(percent)) percent = 0;
  return Fixed(std::fabs(percent), 2) + "%";
}

std::string LargeUnitText(double v) {
  if (!std::isfinite(v)) v = 0;
  // The larger unit is tested first, because its values would pass the 1e4 test too.
  if (v - 1e8 >= -kPriceEpsilon) return Fixed(v / 1e8, 2) + "亿";
  if (v - 1e4 >= -kPriceEpsilon) return Fixed(v / 1e4, 2) + "万";
  return Fixed(v, 2);
}

}  // namespace plotwick
