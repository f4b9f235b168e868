// The tables of FutureBase.db: names, declared types and defaults, in table
// order. The CREATE statements are made from these, and a file written by an
// older version gets its missing columns added from them after a load.
#pragma once

#include <cstddef>
#include <string>

namespace ostrevin::schema {

struct Column {
  const char* name;
  const char* declaration;  // type, default and trailing comment
};

struct Table {
  const char* name;
  const Column* columns;
  size_t columnCount;
  const char* primaryKey;  // column list, or null for an inline key
};

extern const Table kTables[4];  // MarketCache, Exchanges, Products, Instruments
extern const Table& kMarketCache;
extern const Table& kProducts;
extern const Table& kInstruments;

// "CREATE TABLE IF NOT EXISTS name (...);"
std::string CreateStatement(const Table& table);

}  // namespace ostrevin::schema
