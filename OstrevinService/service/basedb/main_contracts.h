// Derived facts kept in the base database: main and second-main contracts
// (Instruments.IsMainSecond 1 / 2), night-session products
// (Products.IsNightTradingFlag) and product trading status
// (Products.ProductTradStatus), and the product-name lookup.
//
// Texts are GBK; comma lists have no spaces and no trailing comma; empty
// results are empty texts. Failures log one line and give false or empty.
#pragma once

#include <string>

namespace ostrevin {

class BaseInfoDb;

// Each works on the database given.
//
// Ranks every product of the instrument index (under updateLock). True when
// at least one product was visited.
bool CalcAllMainContracts(BaseInfoDb& db);
// Ranks the instruments of one product (comma list) by open interest, then
// volume, from MarketCache, and writes IsMainSecond in one transaction:
// position 0 gets 1 and position 1 gets 2 when its open interest and volume
// are both positive, all others 0. Instruments without a MarketCache row
// keep their value. False for an empty list or a failed query or
// transaction (nothing then written); true otherwise, also with no rows.
bool CalcMainContract(BaseInfoDb& db, const char* instruments);
// InstrumentIDs whose IsMainSecond equals kind (1 or 2; else empty).
std::string GetMainInstrumentList(BaseInfoDb& db, int kind);

// Resets every product's night flag and sets it for the products of the
// instruments whose MarketCache row shows volume, in one transaction (a
// failed pass leaves the flags as they were). Under updateLock.
bool CalcNightProducts(BaseInfoDb& db);
// Distinct ProductIDs whose night flag is 1.
std::string GetNightProductList(BaseInfoDb& db);
// Distinct InstrumentIDs of the listed products (empty while the database
// is not open; it is not opened here).
std::string GetNightInstrumentList(BaseInfoDb& db, const char* products);
// InstrumentIDs of the listed products whose IsMainSecond equals kind (1 or
// 2); empty while the database is not open.
std::string GetNightMainList(BaseInfoDb& db, int kind, const char* products);

// Stores a CTP trading-status code for a product. False for an empty id,
// a database that cannot be opened or a failed statement; a product without
// a row changes nothing and gives true.
bool UpdateProductStatus(BaseInfoDb& db, const char* exchangeId, const char* productId, char status);

// Name of a product (GBK, at most 80 bytes), "未知品种" (GBK) when unknown,
// "数据库未打开" when the database cannot be opened. Known names are cached;
// the unknown answer is not. The text lives in a per-thread buffer valid
// until the thread's next call.
const char* GetProductName(BaseInfoDb& db, const char* exchangeId, const char* productId);

}  // namespace ostrevin
