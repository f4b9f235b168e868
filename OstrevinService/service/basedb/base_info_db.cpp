/*
 * Keeps reference and snapshot tables in an in-memory SQLite connection and carries them from and
 * to a file on disk. Open builds the connection off to the side, fills it by backup from the file
 * when there is one, publishes it as db_, then builds the instrument index and last sets ready_.
 * Statements go through RunText, which holds dbMutex_ and borrows prepared statements from a cache
 * of idle ones. Saving copies the connection into a temporary file and renames that over the old
 * one, so readers of the path see a whole file. Log lines are gathered under the locks and written
 * after them.
 */
#include "OstrevinService/service/basedb/base_info_db.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unordered_set>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/ensure_directory.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/service/basedb/schema.h"
#include "common/codepage.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

namespace fs = std::filesystem;

std::string LogPath(const std::string& utf8Path) { return Utf8ToAnsi(utf8Path); }

// A log line formatted now and written later, after the database lock.
__attribute__((format(printf, 1, 2))) std::string GbkFormat(const char* utf8Format, ...) {
  va_list args;
  va_start(args, utf8Format);
  std::string line = VFormatLogLine(utf8Format, args);
  va_end(args);
  return line;
}

// Runs a statement made inside this file (schema texts), ignoring its rows.
bool ExecInternal(sqlite3* db, const std::string& sql, std::string* error) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // sqlite3_exec may fail without allocating a message, so the text for the result code stands in.
  if (rc != SQLITE_OK && error) *error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

bool IsBusy(int rc) {
  // The low byte holds the primary code, which also catches extended codes: SQLITE_BUSY_SNAPSHOT
  // is 517, and 517 & 0xff is 5, SQLITE_BUSY.
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Copies all of source into destination with the online backup interface,
// retrying a busy or locked source until waitMs has passed.
int CopyDatabase(sqlite3* destination, sqlite3* source, int waitMs, std::string* error) {
  sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
  if (!backup) {
    *error = sqlite3_errmsg(destination);
    return sqlite3_errcode(destination);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int rc;
  for (;;) {
    // A page count of -1 asks for all remaining pages in one step, so a step that succeeds returns
    // SQLITE_DONE and the loop repeats only for a busy or locked database. The deadline is tested
    // after a step, so even waitMs 0 makes one attempt.
    rc = sqlite3_backup_step(backup, -1);
    if (!IsBusy(rc) || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int finish = sqlite3_backup_finish(backup);
  // The result of finish counts only when the step reached the end; otherwise the step's own
  // error, such as busy, is kept for the caller.
  if (rc == SQLITE_DONE) rc = finish;
  if (rc == SQLITE_DONE) rc = SQLITE_OK;
  if (rc != SQLITE_OK) *error = sqlite3_errstr(rc);
  return rc;
}

std::string BadFileName(const std::string& path) {
  CivilTime t = CstNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string name = path + ".bad-" + stamp;
  // Two failures within a second must not overwrite the first copy.
  std::error_code ec;
  // The first copy gets the bare stamp; a second one in the same second gets "-1" after it, the
  // next "-2".
  for (int n = 1; fs::exists(name, ec) && n < 1000; ++n)
    name = path + ".bad-" + stamp + "-" + std::to_string(n);
  return name;
}

void SyncDirectoryOf(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  // A bare "FutureBase.db" has no parent part, and an empty name cannot be opened, so the current
  // directory is used.
  if (parent.empty()) parent = ".";
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: a directory that cannot be opened is passed over, and the save still counts as
  // written.
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::string BaseDbPathFor(const std::string& dataDirectory) {
  std::string dir = dataDirectory;
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  // Also reached for a directory made of separators alone: "/" is stripped to nothing.
  if (dir.empty()) return "FutureBase.db";
  size_t sep = dir.find_last_of("/\\");
  if (sep == std::string::npos) return dir + "/FutureBase.db";
  // The cut keeps the separator: "/srv/app/data/" loses its trailing slash, sep is 8, and the
  // result is "/srv/app/FutureBase.db". For "/data" sep is 0 and the result is "/FutureBase.db".
  return dir.substr(0, sep + 1) + "FutureBase.db";
}

std::string GetBaseDbPath() { return BaseDbPathFor(DataDirectory()); }

bool EnsureBaseDbOpen(BaseInfoDb& db) { return db.Open(); }

bool LookupInstrumentExchange(void* database, const char* id, char* out, size_t outSize) {
  BaseInfoDb& db = *static_cast<BaseInfoDb*>(database);
  // An index that already has entries can answer without the open lock, even while Open has yet to
  // set ready_. A failed Open is not reported here; the lookup below then finds nothing.
  if (!db.IsOpen() && db.InstrumentIndexSize() == 0) db.Open();
  InstrumentIndexEntry entry;
  if (!db.LookupInstrument(id, &entry)) return false;
  if (outSize == 0) return false;
  // One byte is kept for the terminator, and a longer exchange id is cut: "SHFE" with outSize 3
  // gives "SH".
  size_t n = std::min(entry.exchangeId.size(), outSize - 1);
  std::memcpy(out, entry.exchangeId.data(), n);
  out[n] = '\0';
  return true;
}

BaseInfoDb::~BaseInfoDb() {
  // Statements go first, because sqlite3_close_v2 keeps a connection alive for as long as one of
  // its statements is unfinalized.
  FinalizeStatements();
  if (db_) sqlite3_close_v2(db_);
}

namespace {
// Statements kept at most; a text beyond them is prepared for each run.
constexpr size_t kKeptStatements = 64;
}  // namespace

// The caller owns the returned statement until it hands it to ReturnStatement. On a prepare
// failure rc holds the code and the result is null.
sqlite3_stmt* BaseInfoDb::TakeStatement(const char* sql, int* rc) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) {
    // Taken out while it runs: a nested run of the same text prepares its own.
    sqlite3_stmt* stmt = it->second;
    statements_.erase(it);
    *rc = SQLITE_OK;
    return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  *rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  return stmt;
}

void BaseInfoDb::ReturnStatement(const char* sql, sqlite3_stmt* stmt) {
  // A run that stopped early or failed is still in progress, and reset ends it. The bindings are
  // cleared because texts were bound without a copy and their memory belongs to the caller of the
  // run.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // emplace fails when a nested run of the same text has already returned its own statement; that
  // duplicate is finalized below, as is any statement that finds the cache full.
  if (statements_.size() < kKeptStatements && statements_.emplace(sql, stmt).second) return;
  sqlite3_finalize(stmt);
}

void BaseInfoDb::FinalizeStatements() {
  // Close calls this with dbMutex_ already held, which works because the mutex is recursive.
  RecursiveMutexLock lock(&dbMutex_);
  for (auto& entry : statements_) sqlite3_finalize(entry.second);
  statements_.clear();
}

// Open runs this a second time over a loaded database, so the statements must accept tables that
// already exist; an error there would make the whole open fail.
bool BaseInfoDb::CreateSchema(sqlite3* db) {
  for (const schema::Table& table : schema::kTables) {
    if (!ExecInternal(db, schema::CreateStatement(table), nullptr)) return false;
  }
  return true;
}

// Adds the columns a file of an older schema lacks.
static void AddMissingColumns(sqlite3* db, LogBatch* log) {
  for (const schema::Table& table : schema::kTables) {
    std::unordered_set<std::string> present;
    std::string pragma = std::string("PRAGMA table_info(") + table.name + ");";
    sqlite3_stmt* stmt = nullptr;
    // A table whose columns cannot be listed is skipped, since without the list every column would
    // look missing.
    if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &stmt, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // Column 1 of a table_info row is the column's name.
      const unsigned char* name = sqlite3_column_text(stmt, 1);
      if (name) present.insert(reinterpret_cast<const char*>(name));
    }
    sqlite3_finalize(stmt);
    for (size_t i = 0; i < table.columnCount; ++i) {
      const schema::Column& c = table.columns[i];
      if (present.count(c.name)) continue;
      // SQLite splices the added text into the stored CREATE statement,
      // where a trailing comment would swallow the closing parenthesis.
      std::string declaration = c.declaration;
      // "TEXT -- note" becomes "TEXT". Without a comment find gives npos, and substr then keeps
      // the whole text.
      declaration = declaration.substr(0, declaration.find(" --"));
      std::string alter = std::string("ALTER TABLE ") + table.name + " ADD COLUMN " + c.name + " " +
                          declaration + ";";
      std::string error;
      if (!ExecInternal(db, alter, &error))
        log->Add("QVAPI错误：基础信息表%s补充字段%s失败：%s", table.name, c.name, error.c_str());
    }
  }
}

sqlite3* BaseInfoDb::NewMemoryDb() {
  sqlite3* memory = nullptr;
  // Every use of the connection holds dbMutex_, so SQLite's own per-call
  // mutex would only add a lock and an unlock to every column read.
  if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and it has to be closed;
    // closing null does nothing.
    sqlite3_close_v2(memory);
    std::fputs("基础信息内存数据库打开失败\n", stdout);
    return nullptr;
  }
  if (!CreateSchema(memory)) {
    sqlite3_close_v2(memory);
    std::fputs("基础信息表创建失败\n", stdout);
    return nullptr;
  }
  return memory;
}

// On failure memory may hold part of the file or a damaged copy, so the caller must discard it.
bool BaseInfoDb::LoadFile(sqlite3* memory, const std::string& path, LogBatch* log) {
  sqlite3* file = nullptr;
  std::string error;
  int rc = sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READONLY, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(file, busyWaitMs.load());
    rc = CopyDatabase(memory, file, busyWaitMs.load(), &error);
  } else {
    error = sqlite3_errstr(rc);
  }
  sqlite3_close_v2(file);
  if (rc == SQLITE_OK) {
    // A file that copies but is damaged inside must not be taken either.
    std::string verdict;
    // quick_check answers a sound database with the single row "ok"; otherwise the first row
    // describes a problem and becomes the logged error.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(memory, "PRAGMA quick_check;", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    else
      verdict = sqlite3_errmsg(memory);
    sqlite3_finalize(stmt);
    if (verdict == "ok") return true;
    error = verdict;
  }
  log->Add("QVAPI错误：基础信息库%s加载失败：%s，原文件保留，保存前将移作备份", LogPath(path).c_str(),
           error.c_str());
  return false;
}

bool BaseInfoDb::Open() {
  if (ready_.load(std::memory_order_acquire)) return true;
  // Written when the open lock is released: a host answering a line may
  // call back into the database.
  LogBatch log;
  // Locals are destroyed in reverse order, so with log declared above this lock its lines go out
  // after the release. Swapping the two would call the host with openLock_ held.
  MutexLock open(&openLock_);
  // Another thread may have finished opening while this one waited for the lock.
  if (ready_.load(std::memory_order_acquire)) return true;
  {
    RecursiveMutexLock lock(&dbMutex_);
    if (db_) return true;
  }

  std::string dataDir = DataDirectory();
  if (!dataDir.empty()) EnsureDirectory(dataDir.c_str());
  std::string path = GetBaseDbPath();

  sqlite3* memory = NewMemoryDb();
  if (!memory) return false;
  bool loadFailed = false;
  bool loaded = false;
  std::error_code ec;
  // No file is a normal first start: loaded and loadFailed both stay false, and the new empty
  // tables are used.
  if (fs::exists(path, ec)) {
    if (LoadFile(memory, path, &log)) {
      loaded = true;
      std::printf("基础信息库加载成功：%s\n", path.c_str());
      std::fflush(stdout);
      // The copy replaced the tables whole: make any that the file lacked.
      if (!CreateSchema(memory)) {
        sqlite3_close_v2(memory);
        std::fputs("基础信息表创建失败\n", stdout);
        return false;
      }
      AddMissingColumns(memory, &log);
    } else {
      loadFailed = true;
      // Start from empty tables rather than whatever the failed copy left.
      sqlite3_close_v2(memory);
      memory = NewMemoryDb();
      if (!memory) return false;
    }
  }
  {
    // db_ has to be set before the index is built, because that reads through Run, which refuses a
    // null db_. The path is stored so that later saves go to the file looked for here.
    RecursiveMutexLock lock(&dbMutex_);
    db_ = memory;
    ++openings_;
    dbFilePath_ = path;
    loadFailed_ = loadFailed;
  }
  if (loaded) BuildInstrumentIndex(&log);
  // Tables and columns added after the load do not count as a change, so they alone cause no save.
  isModified_.store(false, std::memory_order_relaxed);
  // Set last, with release order: a thread that reads true with acquire also sees the connection
  // and the index written before it.
  ready_.store(true, std::memory_order_release);
  return true;
}

void BaseInfoDb::Close() {
  MutexLock open(&openLock_);
  {
    RecursiveMutexLock lock(&dbMutex_);
    ready_.store(false, std::memory_order_release);
    FinalizeStatements();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    // Counted on closing too, so a DataVersion taken before differs from one taken while closed:
    // opened goes 1 after the first open, 2 after the close, 3 after the next open.
    ++openings_;
    loadFailed_ = false;
    dbFilePath_.clear();
  }
  {
    // Taken only after the database mutex is released, which keeps the rule that these two are
    // never held together.
    MutexLock lock(&indexLock_);
    instrumentIndex_.clear();
  }
  ClearProductNames();
  isModified_.store(false, std::memory_order_relaxed);
}

std::string BaseInfoDb::DbFilePath() {
  RecursiveMutexLock lock(&dbMutex_);
  return dbFilePath_;
}

bool BaseInfoDb::RunText(const char* sql, std::span<const SqlValue> params,
                         const std::function<bool(const SqlRow&)>& onRow, std::string* error) {
  RecursiveMutexLock lock(&dbMutex_);
  if (!db_) {
    // An empty message tells a database that is not open apart from a failure SQLite describes.
    if (error) error->clear();
    return false;
  }
  int rc = SQLITE_OK;
  sqlite3_stmt* stmt = TakeStatement(sql, &rc);
  // A text holding only blanks or comments prepares without an error but yields no statement.
  if (rc != SQLITE_OK || !stmt) {
    if (error) *error = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    return false;
  }
  for (size_t i = 0; i < params.size() && rc == SQLITE_OK; ++i) {
    const SqlValue& v = params[i];
    // SQLite numbers parameters from 1, so params[0] goes to parameter 1.
    int n = static_cast<int>(i) + 1;
    switch (v.kind) {
      case SqlValue::Kind::kNull: rc = sqlite3_bind_null(stmt, n); break;
      case SqlValue::Kind::kInt: rc = sqlite3_bind_int64(stmt, n, v.i); break;
      case SqlValue::Kind::kDouble: rc = sqlite3_bind_double(stmt, n, v.d); break;
      case SqlValue::Kind::kText:
        // A null pointer would bind SQL NULL, so an empty text without data is given "" instead.
        // SQLITE_STATIC makes no copy: the caller's texts must stay alive until the run ends.
        rc = sqlite3_bind_text(stmt, n, v.text.data() ? v.text.data() : "",
                               static_cast<int>(v.text.size()), SQLITE_STATIC);
        break;
    }
  }
  if (rc == SQLITE_OK) {
    SqlRow row(stmt);
    for (;;) {
      rc = sqlite3_step(stmt);
      if (rc != SQLITE_ROW) break;
      if (onRow && !onRow(row)) {
        // Stopping on the callback's wish counts as success, the same as running out of rows.
        rc = SQLITE_DONE;
        break;
      }
    }
  }
  bool ok = rc == SQLITE_DONE;
  // The message is read before ReturnStatement, whose calls on the connection could replace it.
  if (!ok && error) *error = sqlite3_errmsg(db_);
  ReturnStatement(sql, stmt);
  return ok;
}

bool BaseInfoDb::Exec(SqlText sql) { return RunText(sql.c_str(), {}, {}, nullptr); }

bool BaseInfoDb::Run(SqlText sql, std::span<const SqlValue> params,
                     const std::function<bool(const SqlRow&)>& onRow, std::string* error) {
  return RunText(sql.c_str(), params, onRow, error);
}

bool BaseInfoDb::Run(const SqlBuilder& sql, std::span<const SqlValue> params,
                     const std::function<bool(const SqlRow&)>& onRow, std::string* error) {
  return RunText(sql.str().c_str(), params, onRow, error);
}

bool BaseInfoDb::RunTransaction(const std::function<bool()>& body, std::string* error) {
  RecursiveMutexLock lock(&dbMutex_);
  // SQLite refuses BEGIN inside a transaction, so a nested call returns false here without running
  // its body and leaves the outer transaction open.
  if (!RunText("BEGIN TRANSACTION;", {}, {}, error)) return false;
  bool ok;
  try {
    ok = body();
  } catch (...) {
    RunText("ROLLBACK;", {}, {}, nullptr);
    throw;
  }
  // A failed COMMIT falls through to the ROLLBACK, so the connection is not left inside a
  // transaction. That ROLLBACK gets no error string and cannot overwrite the message. When body
  // returns false, error is left as it was.
  if (ok && RunText("COMMIT;", {}, {}, error)) return true;
  if (ok && error && error->empty()) *error = "COMMIT failed";
  RunText("ROLLBACK;", {}, {}, nullptr);
  return false;
}

BaseInfoDb::Version BaseInfoDb::DataVersion() {
  RecursiveMutexLock lock(&dbMutex_);
  Version v;
  v.opened = openings_;
  // The count covers one connection and starts again with a new one, so two openings could reach
  // the same number; opened tells them apart.
  v.changes = db_ ? sqlite3_total_changes64(db_) : 0;
  return v;
}

int BaseInfoDb::MaxParameters() {
  RecursiveMutexLock lock(&dbMutex_);
  if (!db_) return 999;
  // A new limit of -1 reads the current one without changing it.
  return sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

bool BaseInfoDb::BuildInstrumentIndex() {
  LogBatch log;
  return BuildInstrumentIndex(&log);
}

bool BaseInfoDb::BuildInstrumentIndex(LogBatch* log) {
  std::unordered_map<std::string, InstrumentIndexEntry> fresh;
  std::string error;
  bool open;
  {
    RecursiveMutexLock lock(&dbMutex_);
    open = db_ != nullptr;
  }
  if (!open) {
    log->Add("QVAPI错误：构建合约索引失败，数据库未打开");
    return false;
  }
  bool ok = Run("SELECT InstrumentID, ExchangeID, ProductID, UnderlyingInstrID  FROM Instruments;", {},
                [&](const SqlRow& row) {
                  // A row without an id or an exchange is left out of the index, and returning
                  // true moves on to the next row.
                  if (row.IsNull(0) || row.IsNull(1)) return true;
                  InstrumentIndexEntry& e = fresh[std::string(row.Text(0))];
                  e.exchangeId = row.Text(1);
                  e.productId = row.Text(2);
                  return true;
                },
                &error);
  if (!ok) {
    log->Add("QVAPI错误：构建合约索引失败，SQL错误：%s", error.c_str());
    return false;
  }
  // Counted before the swap, since afterwards fresh holds the old index.
  size_t count = fresh.size();
  {
    MutexLock lock(&indexLock_);
    // Readers wait only for the swap; the old entries are freed when fresh goes out of scope,
    // after the lock.
    instrumentIndex_.swap(fresh);
  }
  log->Add("QVAPI消息：合约索引构建完成，共 %zu 条合约", count);
  return true;
}

bool BaseInfoDb::LookupInstrument(std::string_view instrumentId, InstrumentIndexEntry* out) {
  MutexLock lock(&indexLock_);
  auto it = instrumentIndex_.find(std::string(instrumentId));
  if (it == instrumentIndex_.end()) return false;
  // Copied out under the lock, because a rebuild may replace the map at any moment. A null out
  // just asks whether the id is present.
  if (out) *out = it->second;
  return true;
}

size_t BaseInfoDb::InstrumentIndexSize() {
  MutexLock lock(&indexLock_);
  return instrumentIndex_.size();
}

std::vector<std::pair<std::string, InstrumentIndexEntry>> BaseInfoDb::InstrumentIndexCopy() {
  MutexLock lock(&indexLock_);
  return {instrumentIndex_.begin(), instrumentIndex_.end()};
}

bool BaseInfoDb::CachedProductName(const std::string& key, std::string* name) {
  MutexLock lock(&productNamesLock_);
  auto it = productNames_.find(key);
  // An empty cached name counts as a miss and leaves name untouched.
  if (it == productNames_.end() || it->second.empty()) return false;
  *name = it->second;
  return true;
}

void BaseInfoDb::CacheProductName(const std::string& key, const std::string& name) {
  MutexLock lock(&productNamesLock_);
  productNames_[key] = name;
}

void BaseInfoDb::ClearProductNames() {
  MutexLock lock(&productNamesLock_);
  productNames_.clear();
}

bool BaseInfoDb::SaveToFile() {
  // Log lines wait until the database mutex is released: the host callback
  // may call back into the engine.
  std::vector<std::string> lines;
  bool saved = SaveLocked(&lines);
  for (const std::string& line : lines) WriteLog(line.c_str());
  return saved;
}

bool BaseInfoDb::SaveIfModified() {
  // A closed database has nothing to save and also gives true.
  if (!IsOpen() || !IsModified()) return true;
  return SaveToFile();
}

bool BaseInfoDb::SaveLocked(std::vector<std::string>* lines) {
  // Held through copy and rename, so no write of another thread lands between the pages copied.
  RecursiveMutexLock lock(&dbMutex_);
  if (!db_) return false;
  const std::string path = dbFilePath_;
  std::error_code ec;
  if (loadFailed_ && fs::exists(path, ec)) {
    // The file could not be read at start; keep it for repair instead of
    // replacing it with what little this session holds.
    std::string aside = BadFileName(path);
    fs::rename(path, aside, ec);
    if (ec) {
      lines->push_back(GbkFormat("QVAPI错误：基础信息库保存失败，无法移走未能加载的原文件%s：%s",
                                 LogPath(path).c_str(), ec.message().c_str()));
      return false;
    }
    lines->push_back(GbkFormat("QVAPI消息：未能加载的基础信息库已移作%s", LogPath(aside).c_str()));
  }
  // Cleared once the unreadable file is out of the way or gone; left set, it would make the next
  // save move aside the good file written below.
  loadFailed_ = false;
  // Writers set the flag after their commit, under this mutex or after it:
  // a change is either in this copy or marks the database again.
  const bool wasModified = isModified_.exchange(false, std::memory_order_relaxed);

  const std::string temp = path + ".tmp";
  // A temporary file or journal left by an interrupted save must not mix with the new copy.
  fs::remove(temp, ec);
  fs::remove(temp + "-journal", ec);
  sqlite3* file = nullptr;
  std::string error;
  int rc = sqlite3_open_v2(temp.c_str(), &file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) {
    rc = CopyDatabase(file, db_, busyWaitMs.load(), &error);
  } else {
    error = sqlite3_errstr(rc);
  }
  // A failed close makes the save fail even after a good copy, but does not replace an earlier
  // error.
  if (sqlite3_close_v2(file) != SQLITE_OK && rc == SQLITE_OK) {
    rc = SQLITE_ERROR;
    error = "close";
  }
  if (rc == SQLITE_OK) {
    // A journal left by someone else's crash would be played into the new file.
    fs::remove(path + "-journal", ec);
    // The temporary file lies in the same directory, so the rename replaces the old file in one
    // step.
    fs::rename(temp, path, ec);
    if (ec) {
      rc = SQLITE_CANTOPEN;
      error = ec.message();
    }
  }
  if (rc != SQLITE_OK) {
    // Restored only if it was set before; a failed save of an unmodified database leaves the flag
    // as it is.
    if (wasModified) isModified_.store(true, std::memory_order_relaxed);
    fs::remove(temp, ec);
    lines->push_back(GbkFormat("QVAPI错误：基础信息库保存到%s失败：%s", LogPath(path).c_str(), error.c_str()));
    return false;
  }
  // The rename is an entry in the directory, which needs its own sync to survive a power loss.
  SyncDirectoryOf(path);
  return true;
}

bool upMarketCacheDB(BaseInfoDb& db, const std::vector<QuoteSnapshot>& snapshots) {
  // data() of an empty vector may be null, so the count of 0 has to say that there is nothing to
  // store.
  return db.UpMarketCache(snapshots.data(), snapshots.size());
}

bool upMarketCacheDB(BaseInfoDb& db, const QuoteSnapshot* snapshots, size_t count) {
  return db.UpMarketCache(snapshots, count);
}

}  // namespace ostrevin
