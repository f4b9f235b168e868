// Reference rows of the base database as queries return them: exchanges,
// products and instruments. They cross the library boundary (in-process
// query results, TCP payloads), so each layout is a wire format: packed,
// little-endian, no padding. Texts are GBK, NUL-terminated and zero-filled;
// reserved bytes are zero. A one-character field holds a CTP code byte.
#pragma once

#include <cstddef>
#include <cstdint>

// Lays out three kinds of reference row that refer to each other by text, not by pointer: an
// instrument names its product in ProductID, and products and instruments name their exchange in
// ExchangeID. Rows have a fixed size, so a result can be walked as an array with sizeof as the
// step. The assertions after the structs turn a change of size or of a checked offset into a build
// error. Packing leaves many numbers unaligned, so copy them out by value or with memcpy and do
// not take plain pointers to them.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records are stored and sent in host order, which must be little-endian");

#pragma pack(push, 1)

// Rows are 9 + 61 + 1 = 71 bytes, so in an array the third one starts at byte 142.
struct ExchangeRecord {
  char ExchangeID[9];
  // Holds 60 bytes of text plus the NUL, which is 30 characters when each takes two GBK bytes.
  char ExchangeName[61];
  // A single code byte with no NUL after it; read as a string it would run on into the next row.
  char ExchangeProperty;
};

struct ProductRecord {
  // Reserved bytes still take their place: without these 31, every later field would move. The
  // product's key is ProductID, further down at offset 137.
  char reserve1[31];
  char ProductName[21];
  char ExchangeID[9];
  char ProductClass;
  // Converts a price move into money per lot: with a multiple of 300, a PriceTick of 0.2 is worth
  // 60.
  int32_t VolumeMultiple;
  double PriceTick;
  // The four limits share one type, and the assertions fix only the first (74) and the last (86),
  // so keep the order of the middle two by hand.
  int32_t MaxMarketOrderVolume;
  int32_t MinMarketOrderVolume;
  int32_t MaxLimitOrderVolume;
  int32_t MinLimitOrderVolume;
  char PositionType;
  char PositionDateType;
  char CloseDealType;
  char TradeCurrencyID[4];
  char MortgageFundUseRange;
  char reserve2[31];
  double UnderlyingMultiple;
  char ProductID[81];
  char ExchangeProductID[81];
  char OpenLimitControlLevel;
  char OrderFreqControlLevel;
  // A character, not a number: '0' is byte 48 and counts as true in a condition, so compare with
  // '1'.
  char IsNightTradingFlag;  // '0' or '1'
  char ProductTradStatus;   // CTP instrument-status code last stored, '1' by default
};

// Exchange comes before name here, the reverse of ProductRecord, so code that reads one layout by
// offset cannot serve the other.
struct InstrumentRecord {
  char reserve1[31];
  char ExchangeID[9];
  char InstrumentName[21];
  char reserve2[31];
  char reserve3[31];
  char ProductClass;
  int32_t DeliveryYear;
  int32_t DeliveryMonth;
  int32_t MaxMarketOrderVolume;
  int32_t MinMarketOrderVolume;
  int32_t MaxLimitOrderVolume;
  int32_t MinLimitOrderVolume;
  int32_t VolumeMultiple;
  double PriceTick;
  // Each date field has room for eight characters and the NUL, enough for YYYYMMDD, a form in
  // which comparing the texts also orders the dates.
  char CreateDate[9];
  char OpenDate[9];
  char ExpireDate[9];
  char StartDelivDate[9];
  char EndDelivDate[9];
  char InstLifePhase;
  // Compare with '1'; both values are non-zero bytes.
  char IsTrading;  // '1' or '0'
  char PositionType;
  char PositionDateType;
  double LongMarginRatio;
  double ShortMarginRatio;
  char MaxMarginSideAlgorithm;
  char reserve4[31];
  double StrikePrice;
  char OptionsType;
  double UnderlyingMultiple;
  char CombinationType;
  char InstrumentID[81];
  char ExchangeInstID[81];
  char ProductID[81];
  // Despite the field's name, this is no key for finding another InstrumentRecord.
  char UnderlyingInstrID[81];  // holds the name of the instrument's product
  // Unlike the character flags above, this is a plain number: comparing it with '1', which is 49,
  // would never match.
  uint8_t IsMainSecond;        // the number 0, 1 (main) or 2 (second main)
};

#pragma pack(pop)

static_assert(sizeof(ExchangeRecord) == 71);
static_assert(offsetof(ExchangeRecord, ExchangeName) == 9);
static_assert(offsetof(ExchangeRecord, ExchangeProperty) == 70);

// The last field starts at 302 and takes one byte, which gives 303 with no tail padding.
static_assert(sizeof(ProductRecord) == 303);
static_assert(offsetof(ProductRecord, ProductName) == 31);
static_assert(offsetof(ProductRecord, ExchangeID) == 52);
static_assert(offsetof(ProductRecord, ProductClass) == 61);
static_assert(offsetof(ProductRecord, VolumeMultiple) == 62);
static_assert(offsetof(ProductRecord, PriceTick) == 66);
static_assert(offsetof(ProductRecord, MaxMarketOrderVolume) == 74);
static_assert(offsetof(ProductRecord, MinLimitOrderVolume) == 86);
static_assert(offsetof(ProductRecord, PositionType) == 90);
static_assert(offsetof(ProductRecord, CloseDealType) == 92);
static_assert(offsetof(ProductRecord, TradeCurrencyID) == 93);
static_assert(offsetof(ProductRecord, MortgageFundUseRange) == 97);
static_assert(offsetof(ProductRecord, reserve2) == 98);
static_assert(offsetof(ProductRecord, UnderlyingMultiple) == 129);
static_assert(offsetof(ProductRecord, ProductID) == 137);
static_assert(offsetof(ProductRecord, ExchangeProductID) == 218);
static_assert(offsetof(ProductRecord, OpenLimitControlLevel) == 299);
static_assert(offsetof(ProductRecord, OrderFreqControlLevel) == 300);
static_assert(offsetof(ProductRecord, IsNightTradingFlag) == 301);
static_assert(offsetof(ProductRecord, ProductTradStatus) == 302);

static_assert(sizeof(InstrumentRecord) == 600);
static_assert(offsetof(InstrumentRecord, ExchangeID) == 31);
static_assert(offsetof(InstrumentRecord, InstrumentName) == 40);
static_assert(offsetof(InstrumentRecord, reserve2) == 61);
static_assert(offsetof(InstrumentRecord, reserve3) == 92);
static_assert(offsetof(InstrumentRecord, ProductClass) == 123);
static_assert(offsetof(InstrumentRecord, DeliveryYear) == 124);
static_assert(offsetof(InstrumentRecord, DeliveryMonth) == 128);
static_assert(offsetof(InstrumentRecord, MaxMarketOrderVolume) == 132);
static_assert(offsetof(InstrumentRecord, VolumeMultiple) == 148);
static_assert(offsetof(InstrumentRecord, PriceTick) == 152);
static_assert(offsetof(InstrumentRecord, CreateDate) == 160);
static_assert(offsetof(InstrumentRecord, OpenDate) == 169);
static_assert(offsetof(InstrumentRecord, ExpireDate) == 178);
static_assert(offsetof(InstrumentRecord, StartDelivDate) == 187);
static_assert(offsetof(InstrumentRecord, EndDelivDate) == 196);
static_assert(offsetof(InstrumentRecord, InstLifePhase) == 205);
static_assert(offsetof(InstrumentRecord, IsTrading) == 206);
static_assert(offsetof(InstrumentRecord, PositionType) == 207);
static_assert(offsetof(InstrumentRecord, PositionDateType) == 208);
// The four code bytes at 205 to 208 push this double to an odd offset; without packing it would
// move to 216.
static_assert(offsetof(InstrumentRecord, LongMarginRatio) == 209);
static_assert(offsetof(InstrumentRecord, ShortMarginRatio) == 217);
static_assert(offsetof(InstrumentRecord, MaxMarginSideAlgorithm) == 225);
static_assert(offsetof(InstrumentRecord, reserve4) == 226);
static_assert(offsetof(InstrumentRecord, StrikePrice) == 257);
static_assert(offsetof(InstrumentRecord, OptionsType) == 265);
static_assert(offsetof(InstrumentRecord, UnderlyingMultiple) == 266);
static_assert(offsetof(InstrumentRecord, CombinationType) == 274);
// Four 81-byte texts follow one another from here: 275, 356, 437 and 518, ending at 599, where
// IsMainSecond takes the last byte.
static_assert(offsetof(InstrumentRecord, InstrumentID) == 275);
static_assert(offsetof(InstrumentRecord, ExchangeInstID) == 356);
static_assert(offsetof(InstrumentRecord, ProductID) == 437);
static_assert(offsetof(InstrumentRecord, UnderlyingInstrID) == 518);
static_assert(offsetof(InstrumentRecord, IsMainSecond) == 599);
