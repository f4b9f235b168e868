// Base database figures: snapshot batches against plain prepared inserts,
// save and load of a 20,000-instrument database, and the index build.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/schema.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "ThostFtdcUserApiStruct.h"
#include "common/text.h"

using namespace ostrevin;

namespace {

// Times three things on one BaseInfoDb in a temporary folder: batches of snapshots through
// upMarketCacheDB, a save and reload, and rebuilding the instrument index. Each batch size also
// goes through a single prepared statement on an in-memory SQLite database, which gives the figure
// to compare with. The sections share the database, so the later ones run on what the earlier ones
// wrote.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds n rows whose codes repeat from call to call while the volume depends on round, so a later
// round brings changed data for the same instruments. In round 2, row 8 is "in8" with volume 2 *
// 10 + 8 % 7 = 21 and last price 3508.
std::vector<QuoteSnapshot> Snapshots(size_t n, int round) {
  std::vector<QuoteSnapshot> v(n);
  for (size_t i = 0; i < n; ++i) {
    QuoteSnapshot& s = v[i];
    CopyField(s.ExchangeID, "SHFE");
    CopyField(s.InstrumentID, ("in" + std::to_string(i)).c_str());
    CopyField(s.TradingDay, "20250102");
    CopyField(s.UpdateTime, "09:30:00");
    s.Volume = round * 10 + static_cast<int32_t>(i % 7);
    s.LastPrice = 3500 + static_cast<double>(i % 100);
    s.OpenInterest = 100000 + static_cast<int64_t>(i);
  }
  return v;
}

// The same rows through one prepared statement on a bare connection.
double PlainInserts(const std::vector<QuoteSnapshot>& rows) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, schema::CreateStatement(schema::kMarketCache).c_str(), nullptr, nullptr, nullptr);
  std::string sql = "INSERT OR REPLACE INTO MarketCache VALUES (?";
  // The text already holds one marker, so 45 more make 46. The binds below must add up to the
  // same: 6 texts, the milliseconds, 7 prices, 4 volume, turnover and interest figures and 8 more
  // doubles are 26, and five levels of 4 values bring it to 46.
  for (int i = 1; i < 46; ++i) sql += ",?";
  sql += ");";
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  // The clock starts once the table and the statement exist, so only the binds, steps and
  // transactions are measured.
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 3; ++round) {
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    for (const QuoteSnapshot& s : rows) {
      // SQLite numbers parameters from 1, hence ++n before each bind. The INSERT names no columns,
      // so the binds must follow the table's column order.
      int n = 0;
      // SQLITE_STATIC lets SQLite keep the pointer without copying the text; rows outlives every
      // step, so the pointers stay valid.
      for (const char* t : {s.ExchangeID, s.InstrumentID, s.ExchangeInstID, s.TradingDay, s.ActionDay, s.UpdateTime})
        sqlite3_bind_text(stmt, ++n, t, -1, SQLITE_STATIC);
      sqlite3_bind_int64(stmt, ++n, s.UpdateMillisec);
      for (double d : {s.LastPrice, s.AveragePrice, s.PreClosePrice, s.OpenPrice, s.HighestPrice, s.LowestPrice, s.ClosePrice})
        sqlite3_bind_double(stmt, ++n, d);
      sqlite3_bind_int64(stmt, ++n, s.Volume);
      sqlite3_bind_double(stmt, ++n, s.Turnover);
      sqlite3_bind_int64(stmt, ++n, s.OpenInterest);
      sqlite3_bind_int64(stmt, ++n, s.PreOpenInterest);
      for (double d : {s.PreSettlementPrice, s.SettlementPrice, s.UpperLimitPrice, s.LowerLimitPrice, s.PreDelta,
                       s.CurrDelta, s.BandingUpperPrice, s.BandingLowerPrice})
        sqlite3_bind_double(stmt, ++n, d);
      for (const QuoteLevel& l : s.Levels) {
        sqlite3_bind_double(stmt, ++n, l.BidPrice);
        sqlite3_bind_int64(stmt, ++n, l.BidVolume);
        sqlite3_bind_double(stmt, ++n, l.AskPrice);
        sqlite3_bind_int64(stmt, ++n, l.AskVolume);
      }
      sqlite3_step(stmt);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  }
  double t = Seconds(start) / 3;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return t;
}

}  // namespace

int main() {
  testing::TempDir tmp;
  // Locals are destroyed in reverse order, so db goes first, then the engine state, and the
  // temporary folder last.
  ScopedEngineState state;  // the data directory's owner
  state->dataRoot.Set(tmp.Join("data"));
  BaseInfoDb db;
  if (!db.Open()) {
    std::fprintf(stderr, "open failed\n");
    return 1;
  }

  for (size_t n : {size_t{2000}, size_t{20000}}) {
    auto first = Snapshots(n, 0);
    upMarketCacheDB(db, first);  // rows exist: the passes below replace them
    double total = 0;
    for (int round = 1; round <= 3; ++round) {
      // The rows are built before the clock starts, so making the strings is not counted.
      auto rows = Snapshots(n, round);
      auto start = std::chrono::steady_clock::now();
      if (!upMarketCacheDB(db, rows)) std::fprintf(stderr, "batch failed\n");
      total += Seconds(start);
    }
    double ours = total / 3;
    double plain = PlainInserts(first);
    // Times are in seconds per batch: 20000 rows in 0.05 s print as 50.00 ms and 400000 rows/s.
    std::printf("upMarketCacheDB %6zu snapshots: %8.2f ms  %10.0f rows/s; "
                "plain prepared inserts, same rows: %8.2f ms  %10.0f rows/s\n",
                n, ours * 1e3, n / ours, plain * 1e3, n / plain);
  }

  for (int i = 0; i < 30000; ++i) {
    CThostFtdcInstrumentField f{};
    std::snprintf(f.ExchangeID, sizeof f.ExchangeID, "%s", i % 2 ? "SHFE" : "DCE");
    std::snprintf(f.InstrumentID, sizeof f.InstrumentID, "ins%d", i);
    // 80 is even, so the product number keeps the parity of i and each product stays on one
    // exchange: ins161 belongs to p1 on SHFE.
    std::snprintf(f.ProductID, sizeof f.ProductID, "p%d", i % 80);
    std::snprintf(f.InstrumentName, sizeof f.InstrumentName, "ins%d", i);
    f.ProductClass = '1';
    db.WriteInstrument(f);
    // At i = 19999 exactly 20,000 instruments have been written, so the save and reload are timed
    // here, with Close left out of both figures. The loop then goes on writing to the reopened
    // database.
    if (i == 19999) {
      auto start = std::chrono::steady_clock::now();
      db.SaveToFile();
      double save = Seconds(start);
      db.Close();
      start = std::chrono::steady_clock::now();
      db.Open();
      double load = Seconds(start);
      std::printf("20000 instruments + MarketCache: SaveToFile %.2f ms, Open (load + index) %.2f ms\n",
                  save * 1e3, load * 1e3);
    }
  }
  auto start = std::chrono::steady_clock::now();
  const int passes = 5;
  for (int i = 0; i < passes; ++i) db.BuildInstrumentIndex();
  std::printf("BuildInstrumentIndex over %zu rows: %.2f ms\n", db.InstrumentIndexSize(),
              Seconds(start) / passes * 1e3);
  db.Close();
  return 0;
}
