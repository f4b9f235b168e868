/*
 * Describes CTP record structs as tables of their members, then uses the tables to terminate
 * received texts and to fill members from strings. TABLE specialises TableOf for one struct, and
 * the table is built on the first call and shared afterwards. Place, width and kind come from the
 * struct through F, so only the member names are written by hand. A caller takes the table from
 * TableOf and passes it to TerminateTexts, or looks a column up with Find and hands the result to
 * SetField.
 */
#include "ctp/standin/fields.h"

#include <charconv>
#include <cstring>
#include <type_traits>

namespace ctp_fields {
namespace {

// Maps a member's C++ type to its Kind at compile time, so a table cannot disagree with the struct
// it describes.
template <class M>
constexpr Kind KindOf() {
  // Arrays are tested first, so a char[9] becomes kText while a lone char becomes kChar.
  if constexpr (std::is_array_v<M>) return Kind::kText;
  else if constexpr (std::is_same_v<M, char>) return Kind::kChar;
  else if constexpr (std::is_same_v<M, int>) return Kind::kInt;
  else {
    // A member of some other type, such as short, stops the build here instead of being read with
    // the wrong width.
    static_assert(std::is_same_v<M, double>);
    return Kind::kDouble;
  }
}

// Keeps the fields pointer without copying the array, so the array must live as long as the table;
// TABLE passes a static one.
Table MakeTable(const Field* fields, size_t count, size_t size) {
  Table t{fields, count, size, {}};
  // Collects the last byte of each text, so TerminateTexts need not look at kinds. A 9-byte text
  // at offset 9 gives 9 + 9 - 1 = 17.
  for (size_t i = 0; i < count; ++i)
    if (fields[i].kind == Kind::kText) t.text_ends.push_back(static_cast<uint16_t>(fields[i].offset + fields[i].size - 1));
  return t;
}

// The member name is also turned into the string that Find compares. Offset and size are narrowed
// to 16 bits, so a described record must stay below 64 KiB.
#define F(T, m) Field{#m, static_cast<uint16_t>(offsetof(T, m)), static_cast<uint16_t>(sizeof(T::m)), KindOf<decltype(T::m)>()}
// Function-local statics are initialised once even when several threads make the first call. A
// type without a TABLE entry has no TableOf definition and fails at link time.
#define TABLE(T, ...)                                          \
  template <>                                                  \
  const Table& TableOf<T>() {                                  \
    static const Field fields[] = {__VA_ARGS__};               \
    static const Table table = MakeTable(fields, sizeof(fields) / sizeof(fields[0]), sizeof(T)); \
    return table;                                              \
  }

}  // namespace

// R stands for the record being described and is redefined before each TABLE. A member left out of
// a list is unknown to Find, and a text left out is not terminated by TerminateTexts.
#define R CThostFtdcRspInfoField
TABLE(R, F(R, ErrorID), F(R, ErrorMsg))
#undef R
#define R CThostFtdcReqAuthenticateField
TABLE(R, F(R, BrokerID), F(R, UserID), F(R, UserProductInfo), F(R, AuthCode), F(R, AppID))
#undef R
#define R CThostFtdcRspAuthenticateField
TABLE(R, F(R, BrokerID), F(R, UserID), F(R, UserProductInfo), F(R, AppID), F(R, AppType))
#undef R
#define R CThostFtdcReqUserLoginField
TABLE(R, F(R, TradingDay), F(R, BrokerID), F(R, UserID), F(R, Password), F(R, UserProductInfo),
      F(R, InterfaceProductInfo), F(R, ProtocolInfo), F(R, MacAddress), F(R, OneTimePassword), F(R, reserve1),
      F(R, LoginRemark), F(R, ClientIPPort), F(R, ClientIPAddress))
#undef R
#define R CThostFtdcRspUserLoginField
TABLE(R, F(R, TradingDay), F(R, LoginTime), F(R, BrokerID), F(R, UserID), F(R, SystemName), F(R, FrontID),
      F(R, SessionID), F(R, MaxOrderRef), F(R, SHFETime), F(R, DCETime), F(R, CZCETime), F(R, FFEXTime),
      F(R, INETime), F(R, SysVersion), F(R, GFEXTime))
#undef R
#define R CThostFtdcUserLogoutField
TABLE(R, F(R, BrokerID), F(R, UserID))
#undef R
#define R CThostFtdcSpecificInstrumentField
TABLE(R, F(R, reserve1), F(R, InstrumentID))
#undef R
#define R CThostFtdcDepthMarketDataField
TABLE(R, F(R, TradingDay), F(R, reserve1), F(R, ExchangeID), F(R, reserve2), F(R, LastPrice),
      F(R, PreSettlementPrice), F(R, PreClosePrice), F(R, PreOpenInterest), F(R, OpenPrice), F(R, HighestPrice),
      F(R, LowestPrice), F(R, Volume), F(R, Turnover), F(R, OpenInterest), F(R, ClosePrice), F(R, SettlementPrice),
      F(R, UpperLimitPrice), F(R, LowerLimitPrice), F(R, PreDelta), F(R, CurrDelta), F(R, UpdateTime),
      F(R, UpdateMillisec), F(R, BidPrice1), F(R, BidVolume1), F(R, AskPrice1), F(R, AskVolume1), F(R, BidPrice2),
      F(R, BidVolume2), F(R, AskPrice2), F(R, AskVolume2), F(R, BidPrice3), F(R, BidVolume3), F(R, AskPrice3),
      F(R, AskVolume3), F(R, BidPrice4), F(R, BidVolume4), F(R, AskPrice4), F(R, AskVolume4), F(R, BidPrice5),
      F(R, BidVolume5), F(R, AskPrice5), F(R, AskVolume5), F(R, AveragePrice), F(R, ActionDay), F(R, InstrumentID),
      F(R, ExchangeInstID), F(R, BandingUpperPrice), F(R, BandingLowerPrice))
#undef R
#define R CThostFtdcQryExchangeField
TABLE(R, F(R, ExchangeID))
#undef R
#define R CThostFtdcExchangeField
TABLE(R, F(R, ExchangeID), F(R, ExchangeName), F(R, ExchangeProperty))
#undef R
#define R CThostFtdcQryProductField
TABLE(R, F(R, reserve1), F(R, ProductClass), F(R, ExchangeID), F(R, ProductID))
#undef R
#define R CThostFtdcProductField
TABLE(R, F(R, reserve1), F(R, ProductName), F(R, ExchangeID), F(R, ProductClass), F(R, VolumeMultiple),
      F(R, PriceTick), F(R, MaxMarketOrderVolume), F(R, MinMarketOrderVolume), F(R, MaxLimitOrderVolume),
      F(R, MinLimitOrderVolume), F(R, PositionType), F(R, PositionDateType), F(R, CloseDealType),
      F(R, TradeCurrencyID), F(R, MortgageFundUseRange), F(R, reserve2), F(R, UnderlyingMultiple), F(R, ProductID),
      F(R, ExchangeProductID), F(R, OpenLimitControlLevel), F(R, OrderFreqControlLevel))
#undef R
#define R CThostFtdcQryInstrumentField
TABLE(R, F(R, reserve1), F(R, ExchangeID), F(R, reserve2), F(R, reserve3), F(R, InstrumentID),
      F(R, ExchangeInstID), F(R, ProductID))
#undef R
#define R CThostFtdcInstrumentField
TABLE(R, F(R, reserve1), F(R, ExchangeID), F(R, InstrumentName), F(R, reserve2), F(R, reserve3),
      F(R, ProductClass), F(R, DeliveryYear), F(R, DeliveryMonth), F(R, MaxMarketOrderVolume),
      F(R, MinMarketOrderVolume), F(R, MaxLimitOrderVolume), F(R, MinLimitOrderVolume), F(R, VolumeMultiple),
      F(R, PriceTick), F(R, CreateDate), F(R, OpenDate), F(R, ExpireDate), F(R, StartDelivDate),
      F(R, EndDelivDate), F(R, InstLifePhase), F(R, IsTrading), F(R, PositionType), F(R, PositionDateType),
      F(R, LongMarginRatio), F(R, ShortMarginRatio), F(R, MaxMarginSideAlgorithm), F(R, reserve4),
      F(R, StrikePrice), F(R, OptionsType), F(R, UnderlyingMultiple), F(R, CombinationType), F(R, InstrumentID),
      F(R, ExchangeInstID), F(R, ProductID), F(R, UnderlyingInstrID))
#undef R
#define R CThostFtdcQryDepthMarketDataField
TABLE(R, F(R, reserve1), F(R, ExchangeID), F(R, InstrumentID), F(R, ProductClass))
#undef R
#define R CThostFtdcInstrumentStatusField
TABLE(R, F(R, ExchangeID), F(R, reserve1), F(R, SettlementGroupID), F(R, reserve2), F(R, InstrumentStatus),
      F(R, TradingSegmentSN), F(R, EnterTime), F(R, EnterReason), F(R, ExchangeInstID), F(R, InstrumentID))
#undef R

void TerminateTexts(const Table& t, void* record) {
  // The record must be the struct the table was made for, because the offsets are applied without
  // a check. A text that fills its whole width loses its last character; a shorter one reads the
  // same as before.
  char* base = static_cast<char*>(record);
  for (uint16_t end : t.text_ends) base[end] = '\0';
}

// Compares names exactly, including case, and gives null for an unknown column. The result points
// into the static table, so it stays valid and can be kept for a whole file of rows.
const Field* Find(const Table& t, std::string_view name) {
  for (size_t i = 0; i < t.count; ++i)
    if (name == t.fields[i].name) return &t.fields[i];
  return nullptr;
}

// Writes only inside the given field. When a number is malformed it returns before the memcpy, so
// the old value stays in the record.
bool SetField(const Field& f, void* record, std::string_view value) {
  char* p = static_cast<char*>(record) + f.offset;
  const char* b = value.data();
  const char* e = b + value.size();
  switch (f.kind) {
    case Kind::kText: {
      // Leaves room for at least one zero byte. In a 9-byte field, 8 characters are copied whole
      // and 12 are cut to 8.
      size_t n = value.size() < f.size ? value.size() : f.size - 1u;
      std::memcpy(p, b, n);
      // Clearing the whole rest of the field removes what a longer earlier value left behind.
      std::memset(p + n, 0, f.size - n);
      return true;
    }
    case Kind::kChar:
      *p = value.empty() ? '\0' : value[0];
      return true;
    case Kind::kInt: {
      int v = 0;
      if (!value.empty()) {
        // from_chars does not accept a leading plus sign, so it is skipped first.
        if (*b == '+') ++b;
        auto r = std::from_chars(b, e, v);
        // The whole text must be used up: "12x" stops at the x and is refused, as is a number too
        // large for int.
        if (r.ec != std::errc() || r.ptr != e) return false;
      }
      // Copying bytes avoids any demand on the alignment of p.
      std::memcpy(p, &v, sizeof(v));
      return true;
    }
    case Kind::kDouble: {
      double v = 0;
      if (!value.empty()) {
        if (*b == '+') ++b;
        auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc() || r.ptr != e) {
          // from_chars rejects out-of-range values such as 1.8e308; the
          // front uses them for "no value", so they saturate.
          if (r.ec == std::errc::result_out_of_range && r.ptr == e) v = (*b == '-') ? -1.0 / 0.0 : 1.0 / 0.0;
          else return false;
        }
      }
      std::memcpy(p, &v, sizeof(v));
      return true;
    }
  }
  // Reached only if kind holds a value outside the enum.
  return false;
}

}  // namespace ctp_fields
