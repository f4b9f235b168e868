// The reference and snapshot readers of the query layer. Columns are found
// by name (a file from another version may order them differently), numbers
// come from SQLite's own accessors, and every list piece is a bound value.
#include "OstrevinService/service/basedb/base_readers.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/comma_list.h"
#include "OstrevinService/service/basedb/reader_support.h"
#include "common/codepage.h"
#include "common/text.h"

namespace ostrevin {
namespace {

// Column numbers by name, resolved on the first row of a statement.
class Columns {
 public:
  // Takes the array by reference so that N gives the count. The pointer is kept, not the names, so
  // the array has to outlive the object; the readers pass static ones.
  template <size_t N>
  explicit Columns(const char* const (&names)[N]) : names_(names), count_(N) {}
  // Looks the names up once; later calls return early because index_ is no longer empty. The
  // numbers stay right across the several statements of one read, since RunFiltered gives each the
  // same select list.
  void Resolve(const SqlRow& row) {
    if (!index_.empty()) return;
    for (size_t i = 0; i < count_; ++i) index_.push_back(row.ColumnIndex(names_[i]));
  }
  int operator[](size_t i) const { return index_[i]; }

 private:
  const char* const* names_;
  size_t count_;
  std::vector<int> index_;
};

// Runs statement start + [" AND " + column + " IN (...)"] + tail once per
// group of list values (once without a filter when the list is null).
// Returns false on the first failed statement, with its message.
template <typename OnRow>
bool RunFiltered(BaseInfoDb& db, SqlText start, SqlText inColumn, const char* list, SqlText tail,
                 OnRow&& onRow, std::string* error) {
  // The pieces are views, so the text they point to must stay alive until the statements have run.
  // A list that yields no pieces is treated like a null one and reads without the filter.
  std::vector<std::string_view> pieces = SplitCommaList(list, true);
  if (pieces.empty()) {
    SqlBuilder sql(start);
    sql.Append(tail);
    return db.Run(sql, {}, onRow, error);
  }
  // SQLite limits the bound parameters of a statement, so a long list is cut into groups: with a
  // limit of 999, 1500 values need at least two statements. The rows of each group go to the same
  // onRow, so the combined rows follow group order.
  for (const auto& group : InListGroups(pieces, static_cast<size_t>(db.MaxParameters()))) {
    SqlBuilder sql(start);
    sql.Append(inColumn).AppendInList(group.size()).Append(tail);
    std::vector<SqlValue> values;
    values.reserve(group.size());
    for (std::string_view v : group) values.push_back(SqlValue::Text(v));
    // Rows from the groups before the failed one have already reached onRow, so the caller decides
    // what to do with them: ReadExchanges and ReadMarketCache keep them, ReadProducts and
    // ReadInstruments return 0.
    if (!db.Run(sql, values, onRow, error)) return false;
  }
  return true;
}

bool Nonempty(const char* s) { return s && *s; }

// strnlen stops at cap even in a field with no terminator, so cap must be the size of both arrays.
// The comparison is by bytes, with a prefix first: rb before rb2505, and rb2505 before rb2510
// because '0' is less than '1' at the fifth character.
bool FieldLess(const char* fa, const char* fb, size_t cap) {
  return std::string_view(fa, strnlen(fa, cap)) < std::string_view(fb, strnlen(fb, cap));
}

}  // namespace

// Reads exchanges into an array handed over through out; a null or empty list reads the whole
// table. The result is 0, with out set to null, when the database can't be opened or no row is
// found. Rows come in the order SQLite yields them, as there is no ORDER BY or sort here.
int32_t ReadExchanges(BaseInfoDb& db, BaseReaderLogs& logs, const char* exchanges, ExchangeRecord** out) {
  LogRateLimiter& nothingFound = logs.exchanges;
  if (!out) return 0;
  *out = nullptr;
  try {
    if (!EnsureBaseDbOpen(db)) {
      WriteLogf("QVAPI错误：打开基础数据库FutureBase.db失败!");
      return 0;
    }
    static const char* const kNames[] = {"ExchangeID", "ExchangeName", "ExchangeProperty"};
    Columns col(kNames);
    std::vector<ExchangeRecord> rows;
    std::string error;
    bool ok = RunFiltered(db,
        "SELECT * FROM Exchanges", " WHERE ExchangeID IN ", exchanges, ";",
        [&](const SqlRow& row) {
          col.Resolve(row);
          ExchangeRecord r{};
          CopyGbkField(r.ExchangeID, row.Text(col[0]));
          CopyNameField(r.ExchangeName, row.Text(col[1]));
          r.ExchangeProperty = FirstByteOf(row, col[2]);
          rows.push_back(r);
          return true;
        },
        &error);
    if (!ok) {
      // SQLite reports errors in UTF-8, so the text is converted for the ANSI log. There is no
      // return in this branch: rows read before the failure are still handed over, and with none
      // the code goes on to the nothing-found case.
      WriteLogf("QVAPI错误：查询交易所SQL错误:%s", Utf8ToAnsi(error).c_str());
      PauseAfterSqlError();
    }
    if (rows.empty()) {
      // Rate-limited, because a caller that keeps asking for missing data would repeat the line
      // each time. Each reader has its own limiter in logs, so one doesn't use up another's
      // allowance.
      LogLimited(nothingFound, "QVAPI提示：未找到交易所数据!");
      return 0;
    }
    return HandOver(rows, out);
  } catch (const std::exception&) {
    return 0;
  }
}

// Reads products sorted by ProductID. A nonempty products list replaces the exchanges list, it
// doesn't narrow it: "rb" with "SHFE" returns rb from whichever exchange has it. An SQL error
// drops rows already read and returns 0.
int32_t ReadProducts(BaseInfoDb& db, BaseReaderLogs& logs, const char* exchanges, const char* products,
                     uint8_t allClasses, ProductRecord** out) {
  LogRateLimiter& nothingFound = logs.products;
  if (!out) return 0;
  *out = nullptr;
  try {
    if (!EnsureBaseDbOpen(db)) {
      WriteLogf("QVAPI消息：打开基础数据库FutureBase.db失败!");
      return 0;
    }
    // The position in this list is the number used in col[n] below, so a name added in the middle
    // shifts those after it; new ones belong at the end. The order of columns in the table doesn't
    // matter.
    static const char* const kNames[] = {
        "ProductID", "ProductName", "ExchangeID", "ProductClass", "VolumeMultiple", "PriceTick",
        "MaxMarketOrderVolume", "MinMarketOrderVolume", "MaxLimitOrderVolume",
        "MinLimitOrderVolume", "PositionType", "PositionDateType", "CloseDealType",
        "TradeCurrencyID", "MortgageFundUseRange", "UnderlyingMultiple", "ExchangeProductID",
        "OpenLimitControlLevel", "OrderFreqControlLevel", "IsNightTradingFlag",
        "ProductTradStatus"};
    Columns col(kNames);
    std::vector<ProductRecord> rows;
    auto onRow = [&](const SqlRow& row) {
      col.Resolve(row);
      ProductRecord r{};
      CopyGbkField(r.ProductID, row.Text(col[0]));
      CopyNameField(r.ProductName, row.Text(col[1]));
      CopyGbkField(r.ExchangeID, row.Text(col[2]));
      r.ProductClass = CodeOf(row, col[3]);
      r.VolumeMultiple = static_cast<int32_t>(row.Int(col[4]));
      r.PriceTick = FilteredDouble(row, col[5]);
      r.MaxMarketOrderVolume = static_cast<int32_t>(row.Int(col[6]));
      r.MinMarketOrderVolume = static_cast<int32_t>(row.Int(col[7]));
      r.MaxLimitOrderVolume = static_cast<int32_t>(row.Int(col[8]));
      r.MinLimitOrderVolume = static_cast<int32_t>(row.Int(col[9]));
      r.PositionType = CodeOf(row, col[10]);
      r.PositionDateType = CodeOf(row, col[11]);
      r.CloseDealType = CodeOf(row, col[12]);
      CopyGbkField(r.TradeCurrencyID, row.Text(col[13]));
      r.MortgageFundUseRange = CodeOf(row, col[14]);
      r.UnderlyingMultiple = FilteredDouble(row, col[15]);
      CopyGbkField(r.ExchangeProductID, row.Text(col[16]));
      r.OpenLimitControlLevel = CodeOf(row, col[17]);
      r.OrderFreqControlLevel = CodeOf(row, col[18]);
      r.IsNightTradingFlag = CodeOf(row, col[19]);
      r.ProductTradStatus = CodeOf(row, col[20]);
      rows.push_back(r);
      return true;
    };
    std::string error;
    bool ok;
    const char* list = Nonempty(products) ? products : exchanges;
    SqlText column = Nonempty(products) ? SqlText(" AND ProductID IN ") : SqlText(" AND ExchangeID IN ");
    // Rows without an id, a name or an exchange are skipped. The WHERE is already here, so the
    // optional filter and class test can each start with AND; ReadExchanges has no fixed condition
    // and puts WHERE into its filter.
    SqlText start =
        "SELECT * FROM Products WHERE 1=1 AND ProductID IS NOT NULL AND ProductID != ''"
        " AND ProductName IS NOT NULL AND ProductName != '' AND ExchangeID IS NOT NULL AND ExchangeID != ''";
    // allClasses 0 keeps just rows whose ProductClass is '1'; a nonzero value drops the condition.
    SqlText tail = allClasses == 0 ? SqlText(" AND ProductClass = '1';") : SqlText(";");
    ok = RunFiltered(db, start, column, Nonempty(list) ? list : nullptr, tail, onRow, &error);
    if (!ok) {
      WriteLogf("QVAPI错误：品种查询SQL异常:%s", Utf8ToAnsi(error).c_str());
      PauseAfterSqlError();
      return 0;
    }
    if (rows.empty()) {
      LogLimited(nothingFound, "QVAPI提示：未找到有效品种数据!");
      return 0;
    }
    // Sorted here because groups of a long list come back one after another. The sort is stable,
    // so the same ProductID on two exchanges keeps the order in which it was read.
    std::stable_sort(rows.begin(), rows.end(), [](const ProductRecord& a, const ProductRecord& b) {
      return FieldLess(a.ProductID, b.ProductID, sizeof a.ProductID);
    });
    return HandOver(rows, out);
  } catch (const std::exception&) {
    return 0;
  }
}

// Reads instruments sorted by InstrumentID, using the most specific list given: instruments, then
// products, then exchanges. The lists aren't combined, so exchanges has no effect once either of
// the others is nonempty.
int32_t ReadInstruments(BaseInfoDb& db, BaseReaderLogs& logs, const char* exchanges, const char* products,
                        const char* instruments, uint8_t allClasses, InstrumentRecord** out) {
  LogRateLimiter& nothingFound = logs.instruments;
  if (!out) return 0;
  *out = nullptr;
  try {
    if (!EnsureBaseDbOpen(db)) {
      WriteLogf("QVAPI提示：打开基础数据库FutureBase.db失败!");
      return 0;
    }
    static const char* const kNames[] = {
        "InstrumentID", "ExchangeID", "InstrumentName", "ProductClass", "DeliveryYear",
        "DeliveryMonth", "MaxMarketOrderVolume", "MinMarketOrderVolume", "MaxLimitOrderVolume",
        "MinLimitOrderVolume", "VolumeMultiple", "PriceTick", "CreateDate", "OpenDate",
        "ExpireDate", "StartDelivDate", "EndDelivDate", "InstLifePhase", "IsTrading",
        "PositionType", "PositionDateType", "LongMarginRatio", "ShortMarginRatio",
        "MaxMarginSideAlgorithm", "StrikePrice", "OptionsType", "UnderlyingMultiple",
        "CombinationType", "ExchangeInstID", "ProductID", "UnderlyingInstrID", "IsMainSecond"};
    Columns col(kNames);
    std::vector<InstrumentRecord> rows;
    auto onRow = [&](const SqlRow& row) {
      col.Resolve(row);
      InstrumentRecord r{};
      CopyGbkField(r.InstrumentID, row.Text(col[0]));
      CopyGbkField(r.ExchangeID, row.Text(col[1]));
      CopyNameField(r.InstrumentName, row.Text(col[2]));
      r.ProductClass = CodeOf(row, col[3]);
      r.DeliveryYear = static_cast<int32_t>(row.Int(col[4]));
      r.DeliveryMonth = static_cast<int32_t>(row.Int(col[5]));
      r.MaxMarketOrderVolume = static_cast<int32_t>(row.Int(col[6]));
      r.MinMarketOrderVolume = static_cast<int32_t>(row.Int(col[7]));
      r.MaxLimitOrderVolume = static_cast<int32_t>(row.Int(col[8]));
      r.MinLimitOrderVolume = static_cast<int32_t>(row.Int(col[9]));
      r.VolumeMultiple = static_cast<int32_t>(row.Int(col[10]));
      r.PriceTick = FilteredDouble(row, col[11]);
      CopyGbkField(r.CreateDate, row.Text(col[12]));
      CopyGbkField(r.OpenDate, row.Text(col[13]));
      CopyGbkField(r.ExpireDate, row.Text(col[14]));
      CopyGbkField(r.StartDelivDate, row.Text(col[15]));
      CopyGbkField(r.EndDelivDate, row.Text(col[16]));
      r.InstLifePhase = CodeOf(row, col[17]);
      r.IsTrading = CodeOf(row, col[18]);
      r.PositionType = CodeOf(row, col[19]);
      r.PositionDateType = CodeOf(row, col[20]);
      r.LongMarginRatio = FilteredDouble(row, col[21]);
      r.ShortMarginRatio = FilteredDouble(row, col[22]);
      r.MaxMarginSideAlgorithm = CodeOf(row, col[23]);
      r.StrikePrice = FilteredDouble(row, col[24]);
      r.OptionsType = CodeOf(row, col[25]);
      r.UnderlyingMultiple = FilteredDouble(row, col[26]);
      r.CombinationType = CodeOf(row, col[27]);
      CopyGbkField(r.ExchangeInstID, row.Text(col[28]));
      CopyGbkField(r.ProductID, row.Text(col[29]));
      // Copied like a name because it can hold a product's name, such as 螺纹钢, rather than an id.
      CopyNameField(r.UnderlyingInstrID, row.Text(col[30]));
      r.IsMainSecond = static_cast<uint8_t>(row.Int(col[31]));
      rows.push_back(r);
      return true;
    };
    // list and column change together, since product ids matched against the wrong column would
    // find nothing. If the three lists are empty, list stays null and RunFiltered leaves the
    // column text out.
    const char* list = nullptr;
    SqlText column = " AND ExchangeID IN ";
    if (Nonempty(instruments)) {
      list = instruments;
      column = " AND InstrumentID IN ";
    } else if (Nonempty(products)) {
      list = products;
      column = " AND ProductID IN ";
    } else if (Nonempty(exchanges)) {
      list = exchanges;
    }
    // Columns are named here, not taken with *, so a table that lacks one fails the whole
    // statement instead of giving incomplete records.
    SqlText start =
        "SELECT InstrumentID, ExchangeID, InstrumentName, ProductClass, DeliveryYear, DeliveryMonth, "
        "MaxMarketOrderVolume, MinMarketOrderVolume, MaxLimitOrderVolume, MinLimitOrderVolume, "
        "VolumeMultiple, PriceTick, CreateDate, OpenDate, ExpireDate, StartDelivDate, EndDelivDate, "
        "InstLifePhase, IsTrading, PositionType, PositionDateType, LongMarginRatio, ShortMarginRatio, "
        "MaxMarginSideAlgorithm, StrikePrice, OptionsType, UnderlyingMultiple, CombinationType, "
        "ExchangeInstID, ProductID, UnderlyingInstrID, IsMainSecond FROM Instruments WHERE "
        "InstrumentID IS NOT NULL AND InstrumentID != '' AND InstrumentName IS NOT NULL AND "
        "InstrumentName != '' AND ExchangeID IS NOT NULL AND ExchangeID != ''";
    SqlText tail = allClasses == 0 ? SqlText(" AND ProductClass = '1';") : SqlText(";");
    std::string error;
    if (!RunFiltered(db, start, column, list, tail, onRow, &error)) {
      WriteLogf("QVAPI错误：查询合约SQL错误:%s", Utf8ToAnsi(error).c_str());
      PauseAfterSqlError();
      return 0;
    }
    if (rows.empty()) {
      LogLimited(nothingFound, "QVAPI提示：未找到有效合约数据！");
      return 0;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const InstrumentRecord& a, const InstrumentRecord& b) {
      return FieldLess(a.InstrumentID, b.InstrumentID, sizeof a.InstrumentID);
    });
    return HandOver(rows, out);
  } catch (const std::exception&) {
    return 0;
  }
}

// Reads cached quotes ordered by instrument, update time and millisecond; a null or empty list
// reads the whole table. After an SQL error it goes on with the rows already read, as
// ReadExchanges does.
int32_t ReadMarketCache(BaseInfoDb& db, BaseReaderLogs& logs, const char* instruments, QuoteSnapshot** out) {
  LogRateLimiter& nothingFound = logs.marketCache;
  if (!out) return 0;
  *out = nullptr;
  try {
    if (!EnsureBaseDbOpen(db)) {
      WriteLogf("QVAPI错误：打开基础数据库FutureBase.db失败！");
      return 0;
    }
    static const char* const kNames[] = {
        "InstrumentID", "ExchangeInstID", "ExchangeID", "TradingDay", "ActionDay", "UpdateTime",
        "UpdateMillisec", "LastPrice", "AveragePrice", "PreClosePrice", "OpenPrice",
        "HighestPrice", "LowestPrice", "ClosePrice", "Volume", "Turnover", "OpenInterest",
        "PreOpenInterest", "PreSettlementPrice", "SettlementPrice", "UpperLimitPrice",
        "LowerLimitPrice", "PreDelta", "CurrDelta", "BandingUpperPrice", "BandingLowerPrice",
        "BidPrice1", "BidVolume1", "AskPrice1", "AskVolume1", "BidPrice2", "BidVolume2",
        "AskPrice2", "AskVolume2", "BidPrice3", "BidVolume3", "AskPrice3", "AskVolume3",
        "BidPrice4", "BidVolume4", "AskPrice4", "AskVolume4", "BidPrice5", "BidVolume5",
        "AskPrice5", "AskVolume5"};
    Columns col(kNames);
    std::vector<QuoteSnapshot> rows;
    auto onRow = [&](const SqlRow& row) {
      col.Resolve(row);
      QuoteSnapshot s{};
      CopyGbkField(s.InstrumentID, row.Text(col[0]));
      CopyGbkField(s.ExchangeInstID, row.Text(col[1]));
      CopyGbkField(s.ExchangeID, row.Text(col[2]));
      CopyGbkField(s.TradingDay, row.Text(col[3]));
      CopyGbkField(s.ActionDay, row.Text(col[4]));
      CopyGbkField(s.UpdateTime, row.Text(col[5]));
      s.UpdateMillisec = static_cast<int32_t>(row.Int(col[6]));
      // Field by field: the record is packed, so no pointer to a member.
      s.LastPrice = row.Double(col[7]);
      s.AveragePrice = row.Double(col[8]);
      s.PreClosePrice = row.Double(col[9]);
      s.OpenPrice = row.Double(col[10]);
      s.HighestPrice = row.Double(col[11]);
      s.LowestPrice = row.Double(col[12]);
      s.ClosePrice = row.Double(col[13]);
      s.Volume = static_cast<int32_t>(row.Int(col[14]));
      s.Turnover = row.Double(col[15]);
      // No cast to int32 here or on the next line, unlike Volume: these values can pass
      // 2147483647.
      s.OpenInterest = row.Int(col[16]);
      s.PreOpenInterest = row.Int(col[17]);
      s.PreSettlementPrice = row.Double(col[18]);
      s.SettlementPrice = row.Double(col[19]);
      s.UpperLimitPrice = row.Double(col[20]);
      s.LowerLimitPrice = row.Double(col[21]);
      s.PreDelta = row.Double(col[22]);
      s.CurrDelta = row.Double(col[23]);
      s.BandingUpperPrice = row.Double(col[24]);
      s.BandingLowerPrice = row.Double(col[25]);
      // The names from index 26 on run in fours: bid price, bid volume, ask price, ask volume.
      // Level 0 uses 26 to 29 and level 4 uses 42 to 45, the last of the 46 names. Names and loop
      // have to change together.
      for (size_t level = 0; level < 5; ++level) {
        size_t c = 26 + level * 4;
        s.Levels[level].BidPrice = row.Double(col[c]);
        s.Levels[level].BidVolume = static_cast<int32_t>(row.Int(col[c + 1]));
        s.Levels[level].AskPrice = row.Double(col[c + 2]);
        s.Levels[level].AskVolume = static_cast<int32_t>(row.Int(col[c + 3]));
      }
      rows.push_back(s);
      return true;
    };
    std::string error;
    // Split again with the same flag as in RunFiltered, just to learn below how many statements
    // the list needed.
    std::vector<std::string_view> pieces = SplitCommaList(instruments, true);
    bool ok = RunFiltered(db, "SELECT * FROM MarketCache", " WHERE InstrumentID IN ",
                          Nonempty(instruments) ? instruments : nullptr,
                          " ORDER BY InstrumentID ASC, UpdateTime ASC, UpdateMillisec ASC;", onRow,
                          &error);
    if (!ok) {
      WriteLogf("QVAPI错误：查询行情SQL错误:%s", Utf8ToAnsi(error).c_str());
      PauseAfterSqlError();
    }
    if (rows.empty()) {
      LogLimited(nothingFound, "QVAPI提示：未找到查询的行情数据!");
      return 0;
    }
    // With one group the ORDER BY has already done the work. With two, each is sorted by itself: a
    // first group ending in rb2505 may be followed by ag2506 from the second.
    if (InListGroups(pieces, static_cast<size_t>(db.MaxParameters())).size() > 1) {
      // Several statements: restore the one order a single statement gives.
      std::stable_sort(rows.begin(), rows.end(), [](const QuoteSnapshot& a, const QuoteSnapshot& b) {
        std::string_view ia = FieldView(a.InstrumentID), ib = FieldView(b.InstrumentID);
        if (ia != ib) return ia < ib;
        // Times compare as text, which matches clock order as long as they have the fixed form
        // 09:00:00; equal times fall through to the milliseconds.
        std::string_view ta = FieldView(a.UpdateTime), tb = FieldView(b.UpdateTime);
        if (ta != tb) return ta < tb;
        return a.UpdateMillisec < b.UpdateMillisec;
      });
    }
    return HandOver(rows, out);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace ostrevin
