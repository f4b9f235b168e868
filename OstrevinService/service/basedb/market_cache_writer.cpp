// The snapshot batch of the quote workers' database thread: one transaction
// per batch, held under the database mutex so no other thread's statement
// can join it (and be undone by its rollback).
#include <sqlite3.h>

#include "OstrevinService/core/log.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "common/text.h"

namespace ostrevin {
namespace {

// The marks are numbered by position, so this column list and the calls in BindSnapshot must keep
// one order: 26 plain columns, then four for each of five levels, 46 in all. A row with the same
// exchange and instrument is replaced.
constexpr const char* kReplaceSnapshot =
    "INSERT OR REPLACE INTO MarketCache (ExchangeID, InstrumentID, ExchangeInstID, TradingDay, "
    "ActionDay, UpdateTime, UpdateMillisec, LastPrice, AveragePrice, PreClosePrice, OpenPrice, "
    "HighestPrice, LowestPrice, ClosePrice, Volume, Turnover, OpenInterest, PreOpenInterest, "
    "PreSettlementPrice, SettlementPrice, UpperLimitPrice, LowerLimitPrice, PreDelta, CurrDelta, "
    "BandingUpperPrice, BandingLowerPrice, BidPrice1, BidVolume1, AskPrice1, AskVolume1, BidPrice2, "
    "BidVolume2, AskPrice2, AskVolume2, BidPrice3, BidVolume3, AskPrice3, AskVolume3, BidPrice4, "
    "BidVolume4, AskPrice4, AskVolume4, BidPrice5, BidVolume5, AskPrice5, AskVolume5) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the snapshot must stay
// unchanged until the statement has been stepped.
template <size_t N>
int BindField(sqlite3_stmt* stmt, int n, const char (&field)[N]) {
  std::string_view v = FieldView(field);
  return sqlite3_bind_text(stmt, n, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

// Parameters are numbered by the running n. After the first failed bind the lambdas do nothing, so
// the returned code is that of the first error.
int BindSnapshot(sqlite3_stmt* stmt, const QuoteSnapshot& s) {
  int n = 0, rc = SQLITE_OK;
  auto text = [&](auto& field) { if (rc == SQLITE_OK) rc = BindField(stmt, ++n, field); };
  auto integer = [&](int64_t v) { if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, ++n, v); };
  auto real = [&](double v) { if (rc == SQLITE_OK) rc = sqlite3_bind_double(stmt, ++n, v); };
  text(s.ExchangeID);
  text(s.InstrumentID);
  text(s.ExchangeInstID);
  text(s.TradingDay);
  text(s.ActionDay);
  text(s.UpdateTime);
  integer(s.UpdateMillisec);
  real(s.LastPrice);
  real(s.AveragePrice);
  real(s.PreClosePrice);
  real(s.OpenPrice);
  real(s.HighestPrice);
  real(s.LowestPrice);
  real(s.ClosePrice);
  integer(s.Volume);
  real(s.Turnover);
  integer(s.OpenInterest);
  integer(s.PreOpenInterest);
  real(s.PreSettlementPrice);
  real(s.SettlementPrice);
  real(s.UpperLimitPrice);
  real(s.LowerLimitPrice);
  real(s.PreDelta);
  real(s.CurrDelta);
  real(s.BandingUpperPrice);
  real(s.BandingLowerPrice);
  // n is 26 here, so the first level fills parameters 27 to 30 and the fifth fills 43 to 46.
  for (const QuoteLevel& level : s.Levels) {
    real(level.BidPrice);
    integer(level.BidVolume);
    real(level.AskPrice);
    integer(level.AskVolume);
  }
  return rc;
}

}  // namespace

bool BaseInfoDb::UpMarketCache(const QuoteSnapshot* snapshots, size_t count) {
  bool begun = false;
  bool stored = StoreSnapshots(snapshots, count, &begun);
  // Logged after the database mutex is released.
  if (!begun) WriteLogf("QVAPI错误:upMarketCacheDB BEGIN TRANSACTION 失败");
  return stored;
}

bool BaseInfoDb::StoreSnapshots(const QuoteSnapshot* snapshots, size_t count, bool* begun) {
  RecursiveMutexLock lock(&dbMutex_);
  *begun = true;
  // begun stays true here, so a closed database returns false without the BEGIN message being
  // logged.
  if (!db_) return false;
  // An empty batch counts as stored, but opens no transaction and does not mark the database
  // modified.
  if (count == 0) return true;
  if (!RunText("BEGIN TRANSACTION;", {}, {}, nullptr)) {
    *begun = false;
    return false;
  }
  bool ok = true;
  // An exception is turned into a plain failure so that control still reaches the ROLLBACK below.
  try {
    sqlite3_stmt* stmt = nullptr;
    ok = sqlite3_prepare_v2(db_, kReplaceSnapshot, -1, &stmt, nullptr) == SQLITE_OK && stmt;
    for (size_t i = 0; ok && i < count; ++i) {
      // The statement yields no rows, so SQLITE_DONE is its one successful result.
      ok = BindSnapshot(stmt, snapshots[i]) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_DONE;
      // A stepped statement must be reset before SQLite accepts new bindings for the next
      // snapshot.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // A failed COMMIT also clears ok and goes on to the ROLLBACK.
    if (ok) ok = RunText("COMMIT;", {}, {}, nullptr);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    RunText("ROLLBACK;", {}, {}, nullptr);
    return false;
  }
  // Marked after the commit, so a batch that was rolled back causes no save.
  MarkModified();
  return true;
}

}  // namespace ostrevin
