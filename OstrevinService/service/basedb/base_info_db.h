// The base database: reference rows (exchanges, products, instruments) and
// the latest snapshot of every cached instrument, in one in-memory SQLite
// database loaded from FutureBase.db at first use and saved back to it.
//
// One library-wide object (TheBaseInfoDb) owns the connection, the instrument
// index and the product-name cache. Locks, never two held at once except
// where stated: the open lock (held through Open and Close, which take the
// others inside it), the database mutex (one statement, or one whole transaction),
// indexLock (the instrument index), productNamesLock (the name cache) and
// updateLock (the two derived-flag passes). The database mutex and indexLock
// are never held together: the index is built into a local map and swapped in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OstrevinService/core/log_batch.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/basedb/sql.h"
#include "ostrevin/records.h"

struct sqlite3;
struct sqlite3_stmt;
struct CThostFtdcExchangeField;
struct CThostFtdcProductField;
struct CThostFtdcInstrumentField;

namespace ostrevin {

// Path of FutureBase.db (UTF-8): beside the data folder, that is the data
// directory without its trailing separators, cut after its last separator,
// plus "FutureBase.db"; a directory without a separator gives
// "<directory>/FutureBase.db", an empty one "FutureBase.db".
std::string GetBaseDbPath();
std::string BaseDbPathFor(const std::string& dataDirectory);

struct InstrumentIndexEntry {
  std::string exchangeId;
  std::string productId;
};

// Kinds of WriteReferenceRow.
enum ReferenceRowKind : int { kRowExchange = 2, kRowProduct = 3, kRowInstrument = 4 };

class BaseInfoDb {
 public:
  BaseInfoDb() = default;
  ~BaseInfoDb();  // closes without saving
  BaseInfoDb(const BaseInfoDb&) = delete;
  BaseInfoDb& operator=(const BaseInfoDb&) = delete;

  // Opens the in-memory database once: creates the data root, the tables,
  // loads FutureBase.db when it exists (waiting for a busy file up to
  // busyWaitMs), creates missing tables and columns again after the load,
  // builds the instrument index. Serialised under the open lock; cheap once
  // open. False (and nothing kept) when the connection or a table cannot be
  // made, so a later call tries again. A file that exists but cannot be
  // loaded is logged, left alone, and moved aside before the first save.
  bool Open();
  // Connection present and usable.
  bool IsOpen() const { return ready_.load(std::memory_order_acquire); }
  // Closes the connection without saving and empties the index and the name
  // cache (library unload; tests).
  void Close();

  // Runs one constant statement that returns no rows. False when not open or
  // on failure (not logged).
  bool Exec(SqlText sql);
  // Runs one statement with params bound in order under the database mutex;
  // onRow (may be empty) gets each row and returns false to stop early.
  // False when not open or on a prepare, bind or step failure; error then
  // receives SQLite's message (may be empty).
  bool Run(SqlText sql, std::span<const SqlValue> params = {},
           const std::function<bool(const SqlRow&)>& onRow = {}, std::string* error = nullptr);
  bool Run(const SqlBuilder& sql, std::span<const SqlValue> params = {},
           const std::function<bool(const SqlRow&)>& onRow = {}, std::string* error = nullptr);
  // Runs body between BEGIN and COMMIT holding the database mutex all the
  // while, so no statement of another thread joins the transaction (Run and
  // Exec inside body are fine: the mutex is recursive). body returns false
  // to roll back. True when committed. Exceptions from body roll back and
  // are rethrown.
  bool RunTransaction(const std::function<bool()>& body, std::string* error = nullptr);
  // Largest number of parameters one statement may carry.
  int MaxParameters();
  // Changes whenever a row of any table may have changed (every write goes
  // through this connection) or the database was closed or opened: a
  // result read at one version holds for as long as the version stays.
  // Read it before the read it stands for.
  struct Version {
    uint64_t opened = 0;
    int64_t changes = 0;
    bool operator==(const Version& o) const { return opened == o.opened && changes == o.changes; }
  };
  Version DataVersion();

  // Rebuilds the instrument index from Instruments (InstrumentID ->
  // ExchangeID, ProductID; a later row of the same id wins). Logs its
  // result; false when not open or on an SQL error (the index is unchanged).
  bool BuildInstrumentIndex();
  // The same, its log line added to log (written later, after the locks).
  bool BuildInstrumentIndex(LogBatch* log);
  // Writes one downloaded row: kind 2 a CThostFtdcExchangeField, 3 a
  // CThostFtdcProductField, 4 a CThostFtdcInstrumentField, texts GBK as the
  // trader API delivered them. Product rows keep IsNightTradingFlag and
  // ProductTradStatus of the row they replace; instrument rows keep the
  // IsMainSecond of any row with the same InstrumentID and get the product's
  // name in UnderlyingInstrID. False for another kind, a null row, a closed
  // database or a failed statement (nothing logged).
  bool WriteReferenceRow(int kind, const void* row);
  bool WriteExchange(const CThostFtdcExchangeField& row);
  bool WriteProduct(const CThostFtdcProductField& row);
  bool WriteInstrument(const CThostFtdcInstrumentField& row);

  // Stores the snapshots in MarketCache in one transaction, all or nothing.
  // False when the database is not open (it is not opened here) or a write
  // failed; true for an empty list (no transaction).
  bool UpMarketCache(const QuoteSnapshot* snapshots, size_t count);

  // Writes the whole database to dbFilePath (through a temporary file and a
  // rename, so a failed save leaves the old file whole). The first save
  // after a failed load first moves the old file to
  // "<path>.bad-YYYYMMDDhhmmss". A save clears isModified as its copy
  // starts; a failed one is logged and marks the database modified again.
  // Returns true when the file was written.
  bool SaveToFile();
  // SaveToFile when the database is open and modified. The flag is cleared
  // as the copy starts, so a change made meanwhile is saved next time; a
  // failed save marks it again. True when nothing needed saving or the file
  // was written.
  bool SaveIfModified();

  // Instrument index lookups (each holds indexLock only for itself).
  bool LookupInstrument(std::string_view instrumentId, InstrumentIndexEntry* out) EXCLUDES(indexLock_);
  size_t InstrumentIndexSize() EXCLUDES(indexLock_);
  // A consistent copy of the index, in the index's own order.
  std::vector<std::pair<std::string, InstrumentIndexEntry>> InstrumentIndexCopy() EXCLUDES(indexLock_);

  // Product-name cache (key ExchangeID + "|" + ProductID, GBK names).
  bool CachedProductName(const std::string& key, std::string* name) EXCLUDES(productNamesLock_);
  void CacheProductName(const std::string& key, const std::string& name) EXCLUDES(productNamesLock_);
  void ClearProductNames() EXCLUDES(productNamesLock_);

  bool IsModified() const { return isModified_.load(std::memory_order_relaxed); }
  void MarkModified() { isModified_.store(true, std::memory_order_relaxed); }
  std::string DbFilePath();
  // Held by the main-contract and night-flag passes for their whole run
  // (they log after it).
  Mutex& UpdateLock() RETURN_CAPABILITY(updateLock_) { return updateLock_; }

  // How long a load waits for a busy or locked file (tests shorten it).
  std::atomic<int> busyWaitMs{3000};

 private:
  bool RunText(const char* sql, std::span<const SqlValue> params,
               const std::function<bool(const SqlRow&)>& onRow, std::string* error);
  bool CreateSchema(sqlite3* db);
  // A fresh in-memory connection with the tables; null (reported) on failure.
  sqlite3* NewMemoryDb();
  bool LoadFile(sqlite3* db, const std::string& path, LogBatch* log);
  bool SaveLocked(std::vector<std::string>* lines) EXCLUDES(dbMutex_);
  bool StoreSnapshots(const QuoteSnapshot* snapshots, size_t count, bool* begun);
  // Prepared statements by text, kept between runs (a reader answers the
  // same few statements again and again).
  sqlite3_stmt* TakeStatement(const char* sql, int* rc) REQUIRES(dbMutex_);
  void ReturnStatement(const char* sql, sqlite3_stmt* stmt) REQUIRES(dbMutex_);
  void FinalizeStatements();

  Mutex productNamesLock_;
  std::unordered_map<std::string, std::string> productNames_ GUARDED_BY(productNamesLock_);
  Mutex updateLock_;
  Mutex indexLock_;
  std::unordered_map<std::string, InstrumentIndexEntry> instrumentIndex_ GUARDED_BY(indexLock_);
  Mutex openLock_;  // serialises Open and Close
  // One statement, or one whole transaction (whose statements lock again).
  RecursiveMutex dbMutex_;
  sqlite3* db_ GUARDED_BY(dbMutex_) = nullptr;  // changed under openLock_ too
  std::atomic<bool> ready_{false};   // db_ is present and the tables exist
  std::atomic<bool> isModified_{false};
  bool loadFailed_ GUARDED_BY(dbMutex_) = false;  // move the old file aside before saving
  std::string dbFilePath_ GUARDED_BY(dbMutex_);
  std::unordered_map<std::string, sqlite3_stmt*> statements_ GUARDED_BY(dbMutex_);  // idle ones
  uint64_t openings_ GUARDED_BY(dbMutex_) = 0;  // connections made and closed
};

// Opens db when it is not open; false when that fails.
bool EnsureBaseDbOpen(BaseInfoDb& db);

// The instrument index of the BaseInfoDb at database as the instrument keys'
// exchange lookup (installed with SetInstrumentExchangeLookup by the engine
// object): opens the database on first use; false when the id is not in the
// index.
bool LookupInstrumentExchange(void* database, const char* instrumentId, char* out, size_t outSize);

// Snapshot writer entry (the quote workers' database thread): the changed
// snapshots into MarketCache of db, one transaction.
bool upMarketCacheDB(BaseInfoDb& db, const std::vector<QuoteSnapshot>& snapshots);
bool upMarketCacheDB(BaseInfoDb& db, const QuoteSnapshot* snapshots, size_t count);

}  // namespace ostrevin
