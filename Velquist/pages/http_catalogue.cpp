/*
 * Holds a fixed table of request types and turns one of its rows, together with the page's inputs,
 * into a test address. A row carries both a bit mask of the inputs it uses and the order in which
 * they are appended; the two name the same inputs and must be changed together. Lookups return
 * pointers into the table, which stay valid for the life of the program.
 */
#include "Velquist/pages/http_catalogue.h"

#include <charconv>
#include <string>

namespace velquist {

namespace {

// Fills unused places in a parameter list. It equals no enumerator, so the switch in BuildHttpUrl
// adds nothing for it.
constexpr HttpInput kNone = static_cast<HttpInput>(0);
constexpr unsigned kSeries = kHttpCodes | kHttpDay | kHttpCount;
constexpr std::array<HttpInput, 4> kSeriesParams = {kHttpCodes, kHttpDay, kHttpCount, kNone};
constexpr std::array<HttpInput, 4> kCodesOnly = {kHttpCodes, kNone, kNone, kNone};
constexpr std::array<HttpInput, 4> kDayOnly = {kHttpDay, kNone, kNone, kNone};
constexpr std::array<HttpInput, 4> kNoParams = {kNone, kNone, kNone, kNone};

// The value column runs from 1 without gaps, so a row's position is its value minus 1; a new row
// belongs at the end.
const std::array<HttpRequestType, 24> kCatalogue = {{
    {1, "Exchanges", "取交易所信息，说明：可配置交易所代码", kHttpExchanges, {kHttpExchanges, kNone, kNone, kNone}},
    {2, "Products", "取品种信息，参数：交易所代码、品种代码", kHttpExchanges | kHttpProducts | kHttpOptions,
     {kHttpExchanges, kHttpProducts, kHttpOptions, kNone}},
    {3, "Instruments", "取合约信息，参数：交易所代码、品种代码、合约代码",
     kHttpCodes | kHttpProducts | kHttpExchanges | kHttpOptions, {kHttpCodes, kHttpExchanges, kHttpProducts, kHttpOptions}},
    {4, "MarketCache", "取数据库行情缓存，参数：合约代码标识串", kHttpCodes, kCodesOnly},
    {5, "ApiMarketCache", "取订阅行情缓存，参数：合约代码标识串", kHttpCodes, kCodesOnly},
    {6, "Ticks", "取Tick数据，参数：合约代码，交易日，记录数", kSeries, kSeriesParams},
    {7, "Sec5Kline", "取5秒K线，参数：合约代码，交易日，记录数", kSeries, kSeriesParams},
    {8, "Min1Kline", "取一分钟K线，参数：合约代码，记录数", kSeries, kSeriesParams},
    {9, "Min5Kline", "取五分钟K线，参数：合约代码，记录数", kSeries, kSeriesParams},
    {10, "DayKline", "取日K线，参数：合约代码，记录数", kSeries, kSeriesParams},
    {11, "TimeMinLine", "取分时数据，参数：合约代码，记录数", kSeries, kSeriesParams},
    {12, "GetMainIns", "取主力合约标识串，无参数", 0, kNoParams},
    {13, "GetSubMainIns", "取次主力合约标识串，无参数", 0, kNoParams},
    {14, "GetNightProduct", "取夜盘合约标识串，无参数", 0, kNoParams},
    {15, "GetSubscribedSymbol", "取当前订阅合约标识串，无参数", 0, kNoParams},
    {16, "GetTickTradays", "取合约缓存Tick交易日，参数：合约代码", kHttpCodes, kCodesOnly},
    {17, "GetSec5Tradays", "取合约缓存5秒K线交易日，参数：合约代码", kHttpCodes, kCodesOnly},
    {18, "GetTickDirTraday", "取Tick已缓存交易日，无参数", 0, kNoParams},
    {19, "GetSec5DirTraday", "取Sec5已缓存交易日，无参数", 0, kNoParams},
    {20, "GetTickTradayIns", "取缓存Tick交易日合约标识串，参数：交易日", kHttpDay, kDayOnly},
    {21, "GetSec5TradayIns", "取缓存Sec5交易日合约标识串，参数：交易日", kHttpDay, kDayOnly},
    {22, "GetCacheMin1Ins", "取全部缓存一分钟K线合约标识串，无参数", 0, kNoParams},
    {23, "GetCacheMin5Ins", "取全部缓存五分钟K线合约标识串，无参数", 0, kNoParams},
    {24, "GetCacheDayIns", "取全部缓存日K线合约标识串，无参数", 0, kNoParams},
}};

}  // namespace

const std::array<HttpRequestType, 24>& HttpRequestCatalogue() { return kCatalogue; }

// The comparison is exact and case-sensitive: "Ticks" is found, "ticks" gives null.
const HttpRequestType* FindHttpRequestType(const QString& type) {
  for (const HttpRequestType& t : kCatalogue)
    if (type == QLatin1String(t.type)) return &t;
  return nullptr;
}

// Parsing stops at the first character that does not fit, and the fixed format takes no exponent,
// so "1e3" gives 1. Text without a number, or with one out of range for a double, gives 0.
double LeadingNumber(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  const char* begin = s.data();
  if (!s.empty() && s[0] == '+') ++begin;  // from_chars takes no plus sign
  double v = 0;
  auto r = std::from_chars(begin, s.data() + s.size(), v, std::chars_format::fixed);
  return r.ec == std::errc() ? v : 0;
}

QString BuildHttpUrl(const HttpRequestType* row, const QString& type, const HttpUrlInputs& in) {
  // Only the parameter list is borrowed from "Ticks"; the address still carries the type passed
  // in.
  if (!row) row = FindHttpRequestType(QStringLiteral("Ticks"));
  QString url = QStringLiteral("Http://127.0.0.1:9713/?Key=") + in.key + QStringLiteral("&type=") + type;
  for (HttpInput p : row->params) {
    switch (p) {
      case kHttpCodes:
        if (!in.codes.isEmpty()) url += QStringLiteral("&InstrumentID=") + in.codes;
        break;
      case kHttpDay:
        if (!in.day.isEmpty()) url += QStringLiteral("&TradingDay=") + in.day;
        break;
      case kHttpCount:
        // The number only decides whether the parameter appears; the typed text is what gets
        // appended. "10" gives "&Count=10", while "0" and "x" leave it out.
        if (!in.count.isEmpty() && LeadingNumber(in.count) > 0.0000001) url += QStringLiteral("&Count=") + in.count;
        break;
      case kHttpProducts:
        if (!in.products.isEmpty()) url += QStringLiteral("&Product=") + in.products;
        break;
      case kHttpExchanges:
        if (!in.exchanges.isEmpty()) url += QStringLiteral("&Exchange=") + in.exchanges;
        break;
      case kHttpOptions:
        if (in.options) url += QStringLiteral("&IsQuan=1");
        break;
    }
  }
  return url;
}

}  // namespace velquist
