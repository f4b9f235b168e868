// Rows downloaded by the trader client into Exchanges, Products and
// Instruments. Every value is bound; the derived columns (night flag,
// trading status, main-contract mark) survive the rewrite of their row.
#include <cfloat>
#include <cmath>
#include <string>

#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/main_contracts.h"
#include "ThostFtdcUserApiStruct.h"
#include "common/codepage.h"
#include "common/text.h"

namespace ostrevin {
namespace {

// Stored texts of one-character CTP codes: the byte itself when printable.
struct CodeText {
  char text[2];
  // An unprintable code is stored as the digit zero: byte 0 becomes "0", while '1' stays "1".
  explicit CodeText(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    text[0] = (u >= 32 && u <= 126) ? c : '0';
    text[1] = '\0';
  }
  // The value points into this object, so the CodeText must be a named local that lives until the
  // statement has run.
  SqlValue Value() const { return SqlValue::Text(std::string_view(text, 1)); }
};

// CTP marks an unset price or ratio with DBL_MAX, which would otherwise be stored as a huge
// number.
double Finite(double v) { return (std::isnan(v) || v >= DBL_MAX) ? 0.0 : v; }

// A view of the row's own bytes, with no copy and no conversion; used for identifiers, dates and
// the currency code. The row must outlive the statement.
template <size_t N>
SqlValue Raw(const char (&field)[N]) { return SqlValue::Text(FieldView(field)); }

// Returns an owned string. Callers keep it in a local, since a value made from the temporary would
// point at freed bytes.
template <size_t N>
std::string Utf8Of(const char (&field)[N]) { return AnsiToUtf8(FieldView(field)); }

template <size_t N>
std::string Str(const char (&field)[N]) { return std::string(FieldView(field)); }

}  // namespace

bool BaseInfoDb::WriteExchange(const CThostFtdcExchangeField& row) {
  std::string name = Utf8Of(row.ExchangeName);
  CodeText property(row.ExchangeProperty);
  // The array position is the parameter number, so the first entry is ?1. This holds for each of
  // the value arrays below.
  const SqlValue values[] = {Raw(row.ExchangeID), SqlValue::Text(name), property.Value()};
  bool ok = Run("INSERT OR REPLACE INTO Exchanges (ExchangeID, ExchangeName, ExchangeProperty) "
                "VALUES (?1, ?2, ?3);",
                values);
  if (ok) MarkModified();
  return ok;
}

// Binds 19 values for 21 columns; the statement itself fills the last two from the row being
// replaced.
bool BaseInfoDb::WriteProduct(const CThostFtdcProductField& row) {
  std::string name = Utf8Of(row.ProductName);
  CodeText productClass(row.ProductClass), positionType(row.PositionType),
      positionDateType(row.PositionDateType), closeDealType(row.CloseDealType),
      mortgage(row.MortgageFundUseRange), openLimit(row.OpenLimitControlLevel),
      orderFreq(row.OrderFreqControlLevel);
  const SqlValue values[] = {
      Raw(row.ProductID),
      SqlValue::Text(name),
      Raw(row.ExchangeID),
      productClass.Value(),
      SqlValue::Int(row.VolumeMultiple),
      SqlValue::Double(Finite(row.PriceTick)),
      SqlValue::Int(row.MaxMarketOrderVolume),
      SqlValue::Int(row.MinMarketOrderVolume),
      SqlValue::Int(row.MaxLimitOrderVolume),
      SqlValue::Int(row.MinLimitOrderVolume),
      positionType.Value(),
      positionDateType.Value(),
      closeDealType.Value(),
      Raw(row.TradeCurrencyID),
      mortgage.Value(),
      SqlValue::Double(Finite(row.UnderlyingMultiple)),
      Raw(row.ExchangeProductID),
      openLimit.Value(),
      orderFreq.Value(),
  };
  // REPLACE deletes the old row, so the subselects fetch its night flag and trading status while
  // the new values are being computed. They look it up by the table's key, product and exchange.
  // For a product not stored yet they find nothing, and COALESCE gives 0 and 1, the same as the
  // column defaults.
  bool ok = Run(
      "INSERT OR REPLACE INTO Products (ProductID, ProductName, ExchangeID, ProductClass, "
      "VolumeMultiple, PriceTick, MaxMarketOrderVolume, MinMarketOrderVolume, MaxLimitOrderVolume, "
      "MinLimitOrderVolume, PositionType, PositionDateType, CloseDealType, TradeCurrencyID, "
      "MortgageFundUseRange, UnderlyingMultiple, ExchangeProductID, OpenLimitControlLevel, "
      "OrderFreqControlLevel, IsNightTradingFlag, ProductTradStatus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
      "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
      "COALESCE((SELECT IsNightTradingFlag FROM Products WHERE ProductID = ?1 AND ExchangeID = ?3), 0), "
      "COALESCE((SELECT ProductTradStatus FROM Products WHERE ProductID = ?1 AND ExchangeID = ?3), 1));",
      values);
  if (ok) {
    MarkModified();
    // A name looked up before this row existed (or under its old name) must
    // not outlive the row.
    ClearProductNames();
  }
  return ok;
}

// Writes one instrument together with the name of its product, so the product should be stored
// first if its name is to be found.
bool BaseInfoDb::WriteInstrument(const CThostFtdcInstrumentField& row) {
  // Tested before the name lookup, which works on this same database.
  if (!IsOpen()) return false;
  // The lookup takes C strings, hence owned copies that are sure to be terminated.
  std::string exchange = Str(row.ExchangeID), product = Str(row.ProductID);
  // Looked up before the statement: the name lookup takes the name-cache
  // lock and the database mutex one after the other, never together.
  std::string productName = AnsiToUtf8(GetProductName(*this, exchange.c_str(), product.c_str()));
  std::string name = Utf8Of(row.InstrumentName);
  CodeText productClass(row.ProductClass), lifePhase(row.InstLifePhase),
      positionType(row.PositionType), positionDateType(row.PositionDateType),
      marginSide(row.MaxMarginSideAlgorithm), optionsType(row.OptionsType),
      combination(row.CombinationType);
  // Holds 31 values. The last one, the product name, goes into the column UnderlyingInstrID, so a
  // change to this array has to be matched against the column list below.
  const SqlValue values[] = {
      Raw(row.InstrumentID),
      Raw(row.ExchangeID),
      SqlValue::Text(name),
      productClass.Value(),
      SqlValue::Int(row.DeliveryYear),
      SqlValue::Int(row.DeliveryMonth),
      SqlValue::Int(row.MaxMarketOrderVolume),
      SqlValue::Int(row.MinMarketOrderVolume),
      SqlValue::Int(row.MaxLimitOrderVolume),
      SqlValue::Int(row.MinLimitOrderVolume),
      SqlValue::Int(row.VolumeMultiple),
      SqlValue::Double(Finite(row.PriceTick)),
      Raw(row.CreateDate),
      Raw(row.OpenDate),
      Raw(row.ExpireDate),
      Raw(row.StartDelivDate),
      Raw(row.EndDelivDate),
      lifePhase.Value(),
      SqlValue::Int(row.IsTrading),
      positionType.Value(),
      positionDateType.Value(),
      SqlValue::Double(Finite(row.LongMarginRatio)),
      SqlValue::Double(Finite(row.ShortMarginRatio)),
      marginSide.Value(),
      SqlValue::Double(Finite(row.StrikePrice)),
      optionsType.Value(),
      SqlValue::Double(Finite(row.UnderlyingMultiple)),
      combination.Value(),
      Raw(row.ExchangeInstID),
      Raw(row.ProductID),
      SqlValue::Text(productName),
  };
  // The main-contract mark is looked up by instrument alone. The comparison with ?2 yields 1 or 0,
  // so sorting it in descending order puts the row of the same exchange first, and a row of
  // another exchange serves when there is none. With rows under exchanges A and B and ?2 equal to
  // B, B's mark is taken. With no row at all the mark is 0.
  bool ok = Run(
      "INSERT OR REPLACE INTO Instruments (InstrumentID, ExchangeID, InstrumentName, ProductClass, "
      "DeliveryYear, DeliveryMonth, MaxMarketOrderVolume, MinMarketOrderVolume, MaxLimitOrderVolume, "
      "MinLimitOrderVolume, VolumeMultiple, PriceTick, CreateDate, OpenDate, ExpireDate, "
      "StartDelivDate, EndDelivDate, InstLifePhase, IsTrading, PositionType, PositionDateType, "
      "LongMarginRatio, ShortMarginRatio, MaxMarginSideAlgorithm, StrikePrice, OptionsType, "
      "UnderlyingMultiple, CombinationType, ExchangeInstID, ProductID, UnderlyingInstrID, "
      "IsMainSecond) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
      "?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, "
      "COALESCE((SELECT IsMainSecond FROM Instruments WHERE InstrumentID = ?1 "
      "ORDER BY ExchangeID = ?2 DESC LIMIT 1), 0));",
      values);
  // Marked only on success, so a failed statement does not by itself lead to a save at teardown.
  if (ok) MarkModified();
  return ok;
}

// The pointer carries no type, so kind must name the structure that row really points to; a
// mismatch would read the wrong fields. A null row or a closed database gives false before any
// cast.
bool BaseInfoDb::WriteReferenceRow(int kind, const void* row) {
  if (!row || !IsOpen()) return false;
  switch (kind) {
    case kRowExchange: return WriteExchange(*static_cast<const CThostFtdcExchangeField*>(row));
    case kRowProduct: return WriteProduct(*static_cast<const CThostFtdcProductField*>(row));
    case kRowInstrument: return WriteInstrument(*static_cast<const CThostFtdcInstrumentField*>(row));
    // An unknown kind is refused without touching the row.
    default: return false;
  }
}

}  // namespace ostrevin
