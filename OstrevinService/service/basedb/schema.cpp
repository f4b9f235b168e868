/*
 * Describes the database's four tables as constant data and builds their CREATE statements from
 * it. Each column array is paired with its length and key in kTables, and the named references
 * pick entries from there by position. CreateStatement joins these texts as they stand, without
 * quoting, so each name and declaration must already be valid SQL.
 */
#include "OstrevinService/service/basedb/schema.h"

namespace ostrevin::schema {
namespace {

// The snapshot insert names its columns, so it depends on the names here and not on their order. A
// column renamed here must be renamed there too.
const Column kMarketCacheColumns[] = {
    {"ExchangeID", "TEXT"}, {"InstrumentID", "TEXT"}, {"ExchangeInstID", "TEXT"},
    {"TradingDay", "TEXT"}, {"ActionDay", "TEXT"}, {"UpdateTime", "TEXT"},
    {"UpdateMillisec", "INTEGER"}, {"LastPrice", "REAL"}, {"AveragePrice", "REAL"},
    {"PreClosePrice", "REAL"}, {"OpenPrice", "REAL"}, {"HighestPrice", "REAL"},
    {"LowestPrice", "REAL"}, {"ClosePrice", "REAL"}, {"Volume", "INTEGER"},
    {"Turnover", "REAL"}, {"OpenInterest", "INTEGER"}, {"PreOpenInterest", "INTEGER"},
    {"PreSettlementPrice", "REAL"}, {"SettlementPrice", "REAL"}, {"UpperLimitPrice", "REAL"},
    {"LowerLimitPrice", "REAL"}, {"PreDelta", "REAL"}, {"CurrDelta", "REAL"},
    {"BandingUpperPrice", "REAL"}, {"BandingLowerPrice", "REAL"},
    {"BidPrice1", "REAL"}, {"BidVolume1", "INTEGER"}, {"AskPrice1", "REAL"}, {"AskVolume1", "INTEGER"},
    {"BidPrice2", "REAL"}, {"BidVolume2", "INTEGER"}, {"AskPrice2", "REAL"}, {"AskVolume2", "INTEGER"},
    {"BidPrice3", "REAL"}, {"BidVolume3", "INTEGER"}, {"AskPrice3", "REAL"}, {"AskVolume3", "INTEGER"},
    {"BidPrice4", "REAL"}, {"BidVolume4", "INTEGER"}, {"AskPrice4", "REAL"}, {"AskVolume4", "INTEGER"},
    {"BidPrice5", "REAL"}, {"BidVolume5", "INTEGER"}, {"AskPrice5", "REAL"}, {"AskVolume5", "INTEGER"},
};

// The key is declared inline, which is why this table's entry in kTables has a null primaryKey.
const Column kExchangeColumns[] = {
    {"ExchangeID", "TEXT PRIMARY KEY"}, {"ExchangeName", "TEXT"}, {"ExchangeProperty", "TEXT"},
};

// Some one-character codes, such as OpenLimitControlLevel, are bound as text but declared INTEGER.
// SQLite's column affinity then stores the text "1" as the number 1, while a letter would stay
// text. The two defaults at the end match the fallbacks in the product insert.
const Column kProductColumns[] = {
    {"ProductID", "TEXT"}, {"ProductName", "TEXT"}, {"ExchangeID", "TEXT"},
    {"ProductClass", "TEXT"}, {"VolumeMultiple", "INTEGER"}, {"PriceTick", "REAL"},
    {"MaxMarketOrderVolume", "INTEGER"}, {"MinMarketOrderVolume", "INTEGER"},
    {"MaxLimitOrderVolume", "INTEGER"}, {"MinLimitOrderVolume", "INTEGER"},
    {"PositionType", "TEXT"}, {"PositionDateType", "TEXT"}, {"CloseDealType", "TEXT"},
    {"TradeCurrencyID", "TEXT"}, {"MortgageFundUseRange", "TEXT"}, {"UnderlyingMultiple", "REAL"},
    {"ExchangeProductID", "TEXT"}, {"OpenLimitControlLevel", "INTEGER"},
    {"OrderFreqControlLevel", "INTEGER"}, {"IsNightTradingFlag", "INTEGER DEFAULT 0"},
    {"ProductTradStatus", "INTEGER DEFAULT 1"},
};

// The last declaration ends in an SQL comment, and its newline is essential: without it the
// comment would swallow the PRIMARY KEY clause and the closing bracket that CreateStatement
// appends.
const Column kInstrumentColumns[] = {
    {"InstrumentID", "TEXT"}, {"ExchangeID", "TEXT"}, {"InstrumentName", "TEXT"},
    {"ProductClass", "TEXT"}, {"DeliveryYear", "INTEGER"}, {"DeliveryMonth", "INTEGER"},
    {"MaxMarketOrderVolume", "INTEGER"}, {"MinMarketOrderVolume", "INTEGER"},
    {"MaxLimitOrderVolume", "INTEGER"}, {"MinLimitOrderVolume", "INTEGER"},
    {"VolumeMultiple", "INTEGER"}, {"PriceTick", "REAL"}, {"CreateDate", "TEXT"},
    {"OpenDate", "TEXT"}, {"ExpireDate", "TEXT"}, {"StartDelivDate", "TEXT"},
    {"EndDelivDate", "TEXT"}, {"InstLifePhase", "TEXT"}, {"IsTrading", "INTEGER"},
    {"PositionType", "TEXT"}, {"PositionDateType", "TEXT"}, {"LongMarginRatio", "REAL"},
    {"ShortMarginRatio", "REAL"}, {"MaxMarginSideAlgorithm", "INTEGER"}, {"StrikePrice", "REAL"},
    {"OptionsType", "TEXT"}, {"UnderlyingMultiple", "REAL"}, {"CombinationType", "TEXT"},
    {"ExchangeInstID", "TEXT"}, {"ProductID", "TEXT"}, {"UnderlyingInstrID", "TEXT"},
    {"IsMainSecond", "INTEGER DEFAULT 0 -- 1主力合约 2次主力合约\n"},
};

// Takes the length from the array type, so an added column is counted without further edits.
template <size_t N>
constexpr size_t Count(const Column (&)[N]) { return N; }

}  // namespace

// The order matters, because the references below select tables by index. A two-column key is
// given here since it cannot be declared inline on one column.
const Table kTables[4] = {
    {"MarketCache", kMarketCacheColumns, Count(kMarketCacheColumns), "ExchangeID, InstrumentID"},
    {"Exchanges", kExchangeColumns, Count(kExchangeColumns), nullptr},
    {"Products", kProductColumns, Count(kProductColumns), "ProductID, ExchangeID"},
    {"Instruments", kInstrumentColumns, Count(kInstrumentColumns), "InstrumentID, ExchangeID"},
};
const Table& kMarketCache = kTables[0];
const Table& kProducts = kTables[2];
const Table& kInstruments = kTables[3];

// For Exchanges this gives "CREATE TABLE IF NOT EXISTS Exchanges (ExchangeID TEXT PRIMARY KEY,
// ExchangeName TEXT, ExchangeProperty TEXT);".
std::string CreateStatement(const Table& table) {
  std::string s = "CREATE TABLE IF NOT EXISTS ";
  s += table.name;
  s += " (";
  for (size_t i = 0; i < table.columnCount; ++i) {
    if (i) s += ", ";
    s += table.columns[i].name;
    s += ' ';
    s += table.columns[i].declaration;
  }
  // The composite key follows the columns as a table constraint; a second key beside an inline one
  // would be rejected by SQLite.
  if (table.primaryKey) {
    s += ", PRIMARY KEY (";
    s += table.primaryKey;
    s += ')';
  }
  s += ");";
  return s;
}

}  // namespace ostrevin::schema
