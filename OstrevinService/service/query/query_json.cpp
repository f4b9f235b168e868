// BuildQueryJson and JsonEscape. Each record type is a table of members
// (key, offset, width, kind) read from the raw record bytes, so a record is
// never accessed through a misaligned pointer.
#include <algorithm>
#include <cstring>

#include "common/codepage.h"
#include "common/text.h"
#include "json_number.h"
#include "ostrevin/records.h"
#include "ostrevin/reference_records.h"
#include "query.h"

namespace ostrevin {

namespace {

enum class Kind : uint8_t { kText, kChar, kI32, kU32, kU16, kI64, kU64, kPrice };

// head is ",\"key\":" (the first member of an object skips the comma),
// zero-padded to a fixed size so that it is copied as one word.
constexpr size_t kHeadSize = 8;
struct Member {
  char head[kHeadSize + 1];
  uint8_t headLength;
  uint16_t offset;
  uint16_t width;
  Kind kind;
};

// Members of the record type R (defined before each table): a field's
// offset and width come from the record's own declaration.
// A key too long for head does not compile.
#define MEMBER(key, field, kind) \
  {",\"" key "\":", sizeof(key) + 3, static_cast<uint16_t>(offsetof(R, field)), \
   static_cast<uint16_t>(sizeof(R::field)), kind}
#define TEXT(key, field) MEMBER(key, field, Kind::kText)
#define CHR(key, field) MEMBER(key, field, Kind::kChar)
#define I32(key, field) MEMBER(key, field, Kind::kI32)
#define PRICE(key, field) MEMBER(key, field, Kind::kPrice)

#define R ExchangeRecord
constexpr Member kExchangeMembers[] = {
    TEXT("eid", ExchangeID),
    TEXT("nm", ExchangeName),
    CHR("prp", ExchangeProperty),
};
#undef R

#define R ProductRecord
constexpr Member kProductMembers[] = {
    TEXT("pid", ProductID),
    TEXT("nm", ProductName),
    TEXT("eid", ExchangeID),
    CHR("cls", ProductClass),
    I32("mul", VolumeMultiple),
    PRICE("tik", PriceTick),
    I32("mxm", MaxMarketOrderVolume),
    I32("mnm", MinMarketOrderVolume),
    I32("mxl", MaxLimitOrderVolume),
    I32("mnl", MinLimitOrderVolume),
    CHR("pos", PositionType),
    CHR("pdt", PositionDateType),
    CHR("cdt", CloseDealType),
    TEXT("cur", TradeCurrencyID),
    CHR("mfr", MortgageFundUseRange),
    PRICE("umul", UnderlyingMultiple),
    TEXT("epi", ExchangeProductID),
    CHR("opl", OpenLimitControlLevel),
    CHR("ofl", OrderFreqControlLevel),
    CHR("ntt", IsNightTradingFlag),
    CHR("sts", ProductTradStatus),
};
#undef R

#define R InstrumentRecord
constexpr Member kInstrumentMembers[] = {
    TEXT("iid", InstrumentID),
    TEXT("eid", ExchangeID),
    TEXT("nm", InstrumentName),
    TEXT("pid", ProductID),
    CHR("cls", ProductClass),
    I32("y", DeliveryYear),
    I32("m", DeliveryMonth),
    I32("mxm", MaxMarketOrderVolume),
    I32("mnm", MinMarketOrderVolume),
    I32("mxl", MaxLimitOrderVolume),
    I32("mnl", MinLimitOrderVolume),
    I32("mul", VolumeMultiple),
    PRICE("tik", PriceTick),
    TEXT("cdt", CreateDate),
    TEXT("odt", OpenDate),
    TEXT("edt", ExpireDate),
    TEXT("sdt", StartDelivDate),
    TEXT("edd", EndDelivDate),
    CHR("phs", InstLifePhase),
    CHR("trd", IsTrading),
    CHR("pos", PositionType),
    CHR("pdt", PositionDateType),
    PRICE("lm", LongMarginRatio),
    PRICE("sm", ShortMarginRatio),
    CHR("alg", MaxMarginSideAlgorithm),
    PRICE("sp", StrikePrice),
    CHR("opt", OptionsType),
    PRICE("umul", UnderlyingMultiple),
    CHR("cmb", CombinationType),
    TEXT("eid2", ExchangeInstID),
    TEXT("uid", UnderlyingInstrID),
    CHR("ms", IsMainSecond),  // the number 0, 1 or 2
};
#undef R

#define R QuoteSnapshot
#define LEVEL_MEMBERS(n, i)                                                         \
  PRICE("b" #n, Levels[i].BidPrice), I32("bv" #n, Levels[i].BidVolume),            \
      PRICE("a" #n, Levels[i].AskPrice), I32("av" #n, Levels[i].AskVolume)
constexpr Member kSnapshotMembers[] = {
    TEXT("eid", ExchangeID),
    TEXT("iid", InstrumentID),
    TEXT("eid2", ExchangeInstID),
    TEXT("td", TradingDay),
    TEXT("ad", ActionDay),
    TEXT("ut", UpdateTime),
    I32("ums", UpdateMillisec),
    PRICE("lp", LastPrice),
    PRICE("ap", AveragePrice),
    PRICE("pc", PreClosePrice),
    PRICE("o", OpenPrice),
    PRICE("h", HighestPrice),
    PRICE("l", LowestPrice),
    PRICE("c", ClosePrice),
    I32("vol", Volume),
    PRICE("tov", Turnover),
    MEMBER("oi", OpenInterest, Kind::kI64),
    MEMBER("poi", PreOpenInterest, Kind::kI64),
    PRICE("ps", PreSettlementPrice),
    PRICE("sp", SettlementPrice),
    PRICE("up", UpperLimitPrice),
    PRICE("lpw", LowerLimitPrice),
    PRICE("pd", PreDelta),
    PRICE("cd", CurrDelta),
    PRICE("bup", BandingUpperPrice),
    PRICE("blp", BandingLowerPrice),
    LEVEL_MEMBERS(1, 0),
    LEVEL_MEMBERS(2, 1),
    LEVEL_MEMBERS(3, 2),
    LEVEL_MEMBERS(4, 3),
    LEVEL_MEMBERS(5, 4),
};
static_assert(sizeof(kSnapshotMembers) / sizeof(Member) == 46);
#undef LEVEL_MEMBERS
#undef R

#define R TickRecord
constexpr Member kTickMembers[] = {
    MEMBER("ts", timestamp, Kind::kI64),
    MEMBER("ms", millisec, Kind::kU16),
    PRICE("lp", lastPrice),
    PRICE("o", openPrice),
    PRICE("h", highestPrice),
    PRICE("l", lowestPrice),
    PRICE("pc", preClosePrice),
    PRICE("ap", averagePrice),
    MEMBER("vol", volumeDelta, Kind::kU32),  // a negative change as 2^32 minus its size
    MEMBER("oi", openInterest, Kind::kU64),
    MEMBER("tvol", volume, Kind::kU64),
    PRICE("tov", turnover),
    PRICE("b1", bidPrice1),
    I32("bv1", bidVolume1),
    PRICE("a1", askPrice1),
    I32("av1", askVolume1),
};
#undef R

#define R KlineBar
constexpr Member kBarMembers[] = {
    MEMBER("t", timestamp, Kind::kU64),
    PRICE("o", open),
    PRICE("h", high),
    PRICE("l", low),
    PRICE("c", close),
    MEMBER("vol", volume, Kind::kU64),
    PRICE("tov", turnover),
    I32("pch", openInterestDelta),
    I32("tc", tickCount),
};
#undef R

// Not in the record's field order.
#define R TimeMinPoint
constexpr Member kPointMembers[] = {
    MEMBER("ts", time, Kind::kU64),
    PRICE("np", price),
    MEMBER("vol", volume, Kind::kU64),
    PRICE("tov", turnover),
    I32("pch", openInterestDelta),
};
#undef R

struct RecordLayout {
  const Member* members;
  size_t memberCount;
  size_t recordSize;
  size_t jsonEstimate;  // typical bytes per object, for reserving
};

template <size_t N>
constexpr RecordLayout Layout(const Member (&m)[N], size_t recordSize, size_t estimate) {
  return {m, N, recordSize, estimate};
}

const RecordLayout* RecordLayoutOf(int32_t type) {
  static constexpr RecordLayout kExchange = Layout(kExchangeMembers, sizeof(ExchangeRecord), 48);
  static constexpr RecordLayout kProduct = Layout(kProductMembers, sizeof(ProductRecord), 260);
  static constexpr RecordLayout kInstrument = Layout(kInstrumentMembers, sizeof(InstrumentRecord), 420);
  static constexpr RecordLayout kSnapshot = Layout(kSnapshotMembers, sizeof(QuoteSnapshot), 560);
  static constexpr RecordLayout kTick = Layout(kTickMembers, sizeof(TickRecord), 220);
  static constexpr RecordLayout kBar = Layout(kBarMembers, sizeof(KlineBar), 120);
  static constexpr RecordLayout kPoint = Layout(kPointMembers, sizeof(TimeMinPoint), 70);
  switch (type) {
    case kQueryExchanges: return &kExchange;
    case kQueryProducts: return &kProduct;
    case kQueryInstruments: return &kInstrument;
    case kQueryMarketCache:
    case kQueryApiMarketCache: return &kSnapshot;
    case kQueryTicks: return &kTick;
    case kQueryTimeMinLine: return &kPoint;
    case kQuerySec5Kline:
    case kQueryMin1Kline:
    case kQueryMin5Kline:
    case kQueryDayKline: return &kBar;
    default: return nullptr;
  }
}

struct ListForm {
  int32_t type;
  const char* prefix;
  bool tradingDays;  // count x 9 bytes, else a zero-terminated text
};

constexpr ListForm kListForms[] = {
    {kQueryTickTradays, "tickDay:", true},
    {kQuerySec5Tradays, "sec5Day:", true},
    {kQueryMainIns, "mainInst:", false},
    {kQuerySubMainIns, "subMainInst:", false},
    {kQueryNightProduct, "nightProduct:", false},
    {kQuerySubscribedSymbol, "SubscribedSymbol:", false},
    {kQueryTickDirTraday, "scanAllTickTradeDay:", true},
    {kQueryTickTradayIns, "scanTickDayAllInst:", false},
    {kQuerySec5DirTraday, "scanAllSec5TradeDay:", true},
    {kQuerySec5TradayIns, "scanSec5DayAllInst:", false},
    {kQueryCacheMin1Ins, "scanMin1AllInst:", false},
    {kQueryCacheMin5Ins, "scanMin5AllInst:", false},
    {kQueryCacheDayIns, "scanDayAllInst:", false},
};

const ListForm* ListFormOf(int32_t type) {
  for (const ListForm& f : kListForms)
    if (f.type == type) return &f;
  return nullptr;
}

template <typename T>
T Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The answer under construction: a buffer written through a raw pointer
// after Reserve has made room, so no byte is appended one call at a time.
class JsonWriter {
 public:
  // Builds in buffer's storage (its contents are dropped, its capacity is
  // kept), so a caller that answers many queries reuses one allocation.
  JsonWriter(std::string&& buffer, size_t expected) : buffer_(std::move(buffer)) {
    buffer_.resize(expected < 64 ? 64 : expected);
  }
  // Room for n more bytes at the returned position.
  char* Reserve(size_t n) {
    if (buffer_.size() - length_ < n) buffer_.resize(std::max(buffer_.size() * 2, length_ + n));
    return buffer_.data() + length_;
  }
  void Commit(char* end) { length_ = static_cast<size_t>(end - buffer_.data()); }
  void Append(const char* text, size_t n) {
    char* p = Reserve(n);
    std::memcpy(p, text, n);
    Commit(p + n);
  }
  std::string Take() {
    buffer_.resize(length_);
    return std::move(buffer_);
  }

 private:
  std::string buffer_;
  size_t length_ = 0;
};

// A text as a JSON string body (without quotes): GBK escaped as is, or
// converted to UTF-8 first. ASCII needs no conversion, which keeps ids cheap.
void WriteTextBody(JsonWriter& w, std::string_view text, bool utf8) {
  std::string converted;
  if (utf8 && !IsAscii(text)) {
    converted = AnsiToUtf8(text);
    text = converted;
  }
  char* p = w.Reserve(text.size() * kMaxEscapedPerByte);
  w.Commit(WriteJsonEscaped(p, text, !utf8));
}

void WriteObject(JsonWriter& w, const RecordLayout& layout, const char* record, bool utf8) {
  w.Append("{", 1);
  for (size_t i = 0; i < layout.memberCount; ++i) {
    const Member& m = layout.members[i];
    const size_t skip = i == 0 ? 1 : 0;  // no comma before the first member
    char* p = w.Reserve(kHeadSize + kMaxPriceChars);
    std::memcpy(p, m.head + skip, kHeadSize);  // what lies past the head is overwritten
    p += m.headLength - skip;
    const char* field = record + m.offset;
    switch (m.kind) {
      case Kind::kText:
        *p++ = '"';
        w.Commit(p);
        WriteTextBody(w, FieldView(field, m.width), utf8);
        w.Append("\"", 1);
        continue;
      case Kind::kChar: p = WriteInt(p, static_cast<signed char>(*field)); break;
      case Kind::kI32: p = WriteInt(p, Load<int32_t>(field)); break;
      case Kind::kU32: p = WriteUint(p, Load<uint32_t>(field)); break;
      case Kind::kU16: p = WriteUint(p, Load<uint16_t>(field)); break;
      case Kind::kI64: p = WriteInt(p, Load<int64_t>(field)); break;
      case Kind::kU64: p = WriteUint(p, Load<uint64_t>(field)); break;
      case Kind::kPrice: p = WritePrice(p, Load<double>(field)); break;
    }
    w.Commit(p);
  }
  w.Append("}", 1);
}

// The payload of a list type, bounded by the bytes actually delivered.
std::string_view ListPayload(const ListForm& form, const char* records, size_t size, int32_t count) {
  if (!records || count <= 0 || size == 0) return {};
  std::string_view payload;
  if (form.tradingDays) {
    size_t n = static_cast<size_t>(count) * kTradingDayEntrySize;
    payload = std::string_view(records, n < size ? n : size);
  } else {
    payload = FieldView(records, size);
  }
  if (!payload.empty() && payload.back() == ',') payload.remove_suffix(1);
  return payload;
}

}  // namespace

char* WriteJsonEscaped(char* p, std::string_view text, bool gbk) {
  static const char kHex[] = "0123456789ABCDEF";
  const char* src = text.data();
  const size_t n = text.size();
  size_t run = 0;  // start of the pending bytes that are copied as they are
  auto flush = [&](size_t upTo) {
    if (upTo == run) return;
    std::memcpy(p, src + run, upTo - run);
    p += upTo - run;
  };
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(src[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      // A GBK trail byte (0x40-0xFE but 0x7F) belongs to its lead byte. A
      // lead byte without one, at the end or before a byte that is escaped,
      // becomes '?': kept, a reader could take the closing quote or the
      // escape's backslash for its trail byte.
      if (gbk && c >= 0x81 && c <= 0xFE) {
        const unsigned char t = i + 1 < n ? static_cast<unsigned char>(src[i + 1]) : 0;
        if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
          ++i;
        } else if (t < 0x20 || t == '"') {
          flush(i);
          *p++ = '?';
          run = i + 1;
        }
      }
      continue;
    }
    flush(i);
    run = i + 1;
    *p++ = '\\';
    switch (c) {
      case '\n': *p++ = 'n'; break;
      case '\r': *p++ = 'r'; break;
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      default:
        p[0] = 'u';
        p[1] = '0';
        p[2] = '0';
        p[3] = kHex[c >> 4];
        p[4] = kHex[c & 15];
        p += 5;
    }
  }
  flush(n);
  return p;
}

void AppendJsonEscaped(std::string& out, std::string_view text, bool gbk) {
  const size_t old = out.size();
  out.resize(old + text.size() * kMaxEscapedPerByte);
  char* end = WriteJsonEscaped(out.data() + old, text, gbk);
  out.resize(static_cast<size_t>(end - out.data()));
}

std::string JsonEscape(std::string_view text, bool gbk) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendJsonEscaped(out, text, gbk);
  return out;
}

void BuildQueryJson(std::string* out, int32_t type, const char* records, size_t size, int32_t count,
                    bool utf8) {
  if (const RecordLayout* layout = RecordLayoutOf(type)) {
    // Never walk past the bytes delivered, whatever count claims.
    size_t n = (records && count > 0) ? static_cast<size_t>(count) : 0;
    if (n > size / layout->recordSize) n = size / layout->recordSize;
    JsonWriter w(std::move(*out), 4 + n * (layout->jsonEstimate + 2));
    w.Append("[\n", 2);
    for (size_t i = 0; i < n; ++i) {
      if (i != 0) w.Append(",\n", 2);
      WriteObject(w, *layout, records + i * layout->recordSize, utf8);
    }
    w.Append("\n]", 2);
    *out = w.Take();
    return;
  }
  if (const ListForm* form = ListFormOf(type)) {
    std::string_view payload = ListPayload(*form, records, size, count);
    JsonWriter w(std::move(*out), payload.size() + 32);
    w.Append("[\n\"", 3);
    w.Append(form->prefix, std::strlen(form->prefix));
    WriteTextBody(w, payload, utf8);
    w.Append("\"\n]", 3);
    *out = w.Take();
    return;
  }
  *out = "[nojsondatas]";
}

std::string BuildQueryJson(int32_t type, const char* records, size_t size, int32_t count,
                           bool utf8) {
  std::string out;
  BuildQueryJson(&out, type, records, size, count, utf8);
  return out;
}

}  // namespace ostrevin
