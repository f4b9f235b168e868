// Number, colour, name and time helpers shared by the market display
// components (quote panel, minute chart, K-line chart, account panel).
// Plain C++: no Qt, no locale. Texts returned here are UTF-8 (the drawing
// turns them into QString); texts taken from records are GBK bytes that are
// only compared, never decoded here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/cst_clock.h"

namespace plotwick {

// Windows colour value: red in the lowest byte (0x00BBGGRR).
constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
         static_cast<uint32_t>(b & 0xFF) << 16;
}

constexpr uint32_t kUpColor = Rgb(254, 48, 47);
constexpr uint32_t kFlatColor = Rgb(156, 156, 156);
constexpr uint32_t kDownColor = Rgb(72, 219, 97);

// Prices and money are compared with this tolerance everywhere in the displays.
constexpr double kPriceEpsilon = 1e-7;

// kUpColor when a - b > 1e-7, kDownColor when a - b < -1e-7, else kFlatColor.
uint32_t UpDownColor(double a, double b);

// Name of an exchange code, compared byte for byte ("SHFE", "DCE", "CZCE",
// "CFFEX", "INE"); the short name when shortName is true. Any other code,
// GFEX included, gives "".
std::string_view ExchangeName(std::string_view code, bool shortName);

// Text of a trade direction code 0-11, chosen by the code's low 8 bits;
// any other value gives "".
std::string_view DirectionName(int code);

// Seconds from 1970-01-01 08:00:00 to a wall-clock date-time, i.e. the true
// epoch instant of that China Standard Time moment. No validation.
int64_t DateTimeToUnixUtc8(const ostrevin::CivilTime& t);
// The wall-clock date-time that DateTimeToUnixUtc8 made the seconds from.
ostrevin::CivilTime UnixToDateTimeUtc8(int64_t seconds);
// tradingDay "YYYYMMDD" and updateTime "hh:mm:ss" (GBK fields, NUL
// terminated within their capacities; null counts as empty) as
// DateTimeToUnixUtc8 seconds. A pair that is not a valid date-time gives 0.
int64_t QuoteTimeToUnix(const char* tradingDay, const char* updateTime);

// The number's plain decimal text: 13 significant digits, no trailing zeros,
// no decimal point for an integral value, never an exponent; -0 is "0".
std::string PlainText(double v);
// v rounded to `decimals` places (clamped to 0..17) and padded with zeros to
// that many digits; no point for 0 decimals. A result of zero has no sign.
std::string PriceText(double v, int decimals);
// |percent| with 2 decimals followed by "%" (the sign is carried by colour).
std::string PercentText(double percent);
// v / 1e8 with 2 decimals and "亿" from 1e8 on, v / 1e4 and "万" from 1e4 on
// (both within 1e-7), else v with 2 decimals.
std::string LargeUnitText(double v);

}  // namespace plotwick
