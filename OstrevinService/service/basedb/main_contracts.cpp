// Main and second-main contracts, night-session flags, product trading
// status and product names.
#include "OstrevinService/service/basedb/main_contracts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/core/log_batch.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/comma_list.h"
#include "OstrevinService/service/basedb/reader_support.h"
#include "common/codepage.h"

namespace ostrevin {
namespace {

// Blocks the calling thread. Where a pass holds the update lock, the lock stays held during the
// wait.
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One MarketCache row, copied into owned strings so that the rows can be sorted and bound after
// the query has ended.
struct MainContractRow {
  std::string instrumentId;
  std::string exchangeId;
  int64_t volume = 0;
  int64_t openInterest = 0;
};

// Values per IN list when a statement carries `fixed` other parameters.
size_t GroupSize(BaseInfoDb& db, size_t fixed) {
  // Compared as int, so that a zero or negative limit gives 1 instead of wrapping to a huge size.
  // With a limit of 999 and one fixed parameter a group takes 998 values; with a limit of 2 it
  // takes 1.
  int limit = db.MaxParameters();
  return limit > static_cast<int>(fixed) + 1 ? static_cast<size_t>(limit) - fixed : 1;
}

// Gives one value per id, matching the group.size() passed to AppendInList; the two counts have to
// agree for the statement to bind.
std::vector<SqlValue> TextValues(const std::vector<std::string_view>& group) {
  std::vector<SqlValue> values;
  values.reserve(group.size() + 1);
  for (std::string_view v : group) values.push_back(SqlValue::Text(v));
  return values;
}

// Joins the first column's non-empty values of a constant query.
std::string JoinColumn(BaseInfoDb& db, SqlText sql) {
  // Items stand in the order the database returns them, as the statements passed here carry no
  // ORDER BY.
  std::string list;
  db.Run(sql, {}, [&](const SqlRow& row) {
    std::string_view v = row.Text(0);
    if (!v.empty()) AppendCommaItem(&list, v);
    return true;
  });
  return list;
}

// CalcMainContract, its log lines added to log: the whole-index pass runs
// under the update lock and logs after it.
bool RankProduct(BaseInfoDb& db, const char* instruments, LogBatch* log) {
  // The pieces are views into the caller's text, which must stay alive until the queries are done.
  // Empty pieces are dropped, so both "" and ",," end here with false.
  std::vector<std::string_view> pieces = SplitCommaList(instruments, false);
  if (pieces.empty()) return false;
  if (!db.Open()) return false;

  std::vector<MainContractRow> rows;
  std::string error;
  bool ok = true;
  // A long list is spread over several statements, but the rows go into one vector: the first two
  // places must be given once over the whole product, not once per group.
  for (const auto& group : InListGroups(pieces, GroupSize(db, 0))) {
    SqlBuilder sql("SELECT InstrumentID, Volume, OpenInterest, ExchangeID FROM MarketCache WHERE InstrumentID IN ");
    sql.AppendInList(group.size()).Append(";");
    std::vector<SqlValue> values = TextValues(group);
    ok = db.Run(sql, values, [&](const SqlRow& row) {
      if (row.ColumnCount() < 4 || row.IsNull(0)) return true;
      MainContractRow r;
      r.instrumentId = row.Text(0);
      r.volume = row.Int(1);
      r.openInterest = row.Int(2);
      r.exchangeId = row.Text(3);
      rows.push_back(std::move(r));
      return true;
    }, &error);
    // One failed group ends the ranking before anything is written, because marks computed from
    // part of the rows could go to the wrong contracts.
    if (!ok) break;
  }
  if (!ok) {
    log->Add("CalcMainContract 查询MarketCache失败：%s", Utf8ToAnsi(error).c_str());
    Pause(10);
    return false;
  }
  // No cached rows is a success with nothing to do: no transaction starts and existing marks stay.
  if (rows.empty()) return true;

  // With open interest 50 and 50 and volumes 5 and 8, the second row leads. Rows equal in both
  // keep the order in which they were read.
  std::stable_sort(rows.begin(), rows.end(), [](const MainContractRow& a, const MainContractRow& b) {
    if (a.openInterest != b.openInterest) return a.openInterest > b.openInterest;
    return a.volume > b.volume;
  });
  bool wrote = false;
  // The marks of a product change together: when one update fails, the false returned by the
  // callback makes the whole transaction fail.
  ok = db.RunTransaction([&] {
    for (size_t i = 0; i < rows.size(); ++i) {
      const MainContractRow& r = rows[i];
      int64_t mark = 0;
      // The place is not passed on when a row fails the test. With open interest 90, 50 and 40 and
      // no volume on the first, the marks are 0, 2 and 0, so no contract gets 1.
      if (i < 2 && r.openInterest > 0 && r.volume > 0) mark = static_cast<int64_t>(i) + 1;
      // Skipped only after ranking, so a row without an exchange still uses up its place. The
      // update needs both ids to find its row.
      if (r.instrumentId.empty() || r.exchangeId.empty()) continue;
      const SqlValue values[] = {SqlValue::Int(mark), SqlValue::Text(r.instrumentId),
                                 SqlValue::Text(r.exchangeId)};
      if (!db.Run("UPDATE Instruments SET IsMainSecond = ?1 WHERE InstrumentID = ?2 AND ExchangeID = ?3;",
                  values))
        return false;
      wrote = true;
    }
    return true;
  }, &error);
  if (!ok) {
    log->Add("CalcMainContract 写入主力标记失败：%s", Utf8ToAnsi(error).c_str());
    return false;
  }
  // Reached only after the transaction has succeeded, and skipped when each row lacked an id and
  // no statement ran.
  if (wrote) db.MarkModified();
  return true;
}

// The pass over every product of the index; update lock held.
bool RankAllProducts(BaseInfoDb& db, LogBatch* log) REQUIRES(db.UpdateLock()) {
  // Works on a copy, so the set of products and their lists stays the same for the whole pass.
  auto index = db.InstrumentIndexCopy();
  // The set names each product once and makes the pass visit them in sorted order.
  std::set<std::string> products;
  for (const auto& [id, entry] : index)
    if (!entry.productId.empty()) products.insert(entry.productId);
  if (products.empty()) {
    log->Add("QVAPI消息：主力合约更新，内存索引中未查询到任何期货品种！");
    return false;
  }
  // The hours are part of the message only; this pass reads no clock.
  log->Add("QVAPI消息：开始遍历更新主力合约，总品种数量：%d，当前处于允许更新时段(15~19点)",
           static_cast<int>(products.size()));
  const char* lineFormat = GbkLiteral("QVAPI消息：更新品种【%s】主力与次主力，本品种合约列表：%s");
  for (const std::string& product : products) {
    std::string list;
    for (const auto& [id, entry] : index)
      if (entry.productId == product && !id.empty()) AppendCommaItem(&list, id);
    // This line has always been cut at 511 bytes.
    char line[512];
    // Only the log line is cut. The ranking below gets the full list.
    std::snprintf(line, sizeof line, lineFormat, product.c_str(), list.c_str());
    // The cut may fall inside a two-byte GBK character; ending the line at a whole character
    // avoids a stray half. The index is at most 511, inside the buffer.
    line[GbkPrefixLength(line, sizeof line - 1)] = '\0';
    log->AddLine(line);
    if (list.empty()) {
      log->Add("QVAPI消息：品种【%s】无有效合约，跳过当前品种主力与次主力更新！", product.c_str());
      Pause(10);
      continue;
    }
    // The result is not used: a product that fails leaves its line in the log and the next one
    // still runs. Each product has its own transaction, so earlier ones stay written.
    RankProduct(db, list.c_str(), log);
  }
  log->Add("QVAPI消息：全品种主力/次主力合约更新流程执行完毕！");
  Pause(10);
  return true;
}

}  // namespace

// Does not take the update lock itself, unlike the pass over all products. Lines gathered while
// ranking go out when log is destroyed on return.
bool CalcMainContract(BaseInfoDb& db, const char* instruments) {
  LogBatch log;
  return RankProduct(db, instruments, &log);
}

bool CalcAllMainContracts(BaseInfoDb& db) {
  if (!db.Open()) {
    WriteLogf("QVAPI消息：打开数据库失败，无法更新主力合约！");
    return false;
  }
  // Lines are written once the update lock is released: a host answering
  // one may start another pass.
  LogBatch log;
  // Must be declared after log. Locals are destroyed in reverse order, so the lock is released
  // first and the lines are written afterwards; swapping the two would write them under the lock.
  MutexLock update(&db.UpdateLock());
  return RankAllProducts(db, &log);
}

std::string GetMainInstrumentList(BaseInfoDb& db, int kind) {
  if (!EnsureBaseDbOpen(db)) {
    WriteLogf("QVAPI错误：打开数据库失败");
    return std::string();
  }
  if (kind == 1) return JoinColumn(db, "SELECT InstrumentID FROM Instruments WHERE IsMainSecond = 1;");
  if (kind == 2) return JoinColumn(db, "SELECT InstrumentID FROM Instruments WHERE IsMainSecond = 2;");
  // Any other kind gives an empty text, though the database has been opened by then.
  return std::string();
}

bool CalcNightProducts(BaseInfoDb& db) {
  if (!db.Open()) {
    WriteLogf("QVAPI消息：数据库打开失败，无法更新夜盘品种标记！");
    return false;
  }
  // Lines are written once the update lock is released.
  LogBatch log;
  MutexLock update(&db.UpdateLock());
  // One transaction: a pass that fails part-way leaves the flags as they
  // were.
  enum class Failure { kNone, kReset, kQuery, kSet } failure = Failure::kNone;
  // Owns the ids that the views in pieces point to, so it must not change while the updates run.
  std::set<std::string> traded;
  std::string error;
  bool ok = db.RunTransaction([&] {
    // Clears first, so that a product without volume in this pass ends at 0. Being inside the
    // transaction, the clearing is undone if a later step fails.
    if (!db.Run("UPDATE Products SET IsNightTradingFlag = 0;", {}, {}, &error)) {
      failure = Failure::kReset;
      return false;
    }
    bool queried = db.Run(
        "SELECT DISTINCT i.ProductID FROM MarketCache m JOIN Instruments i ON i.InstrumentID = "
        "m.InstrumentID AND i.ExchangeID = m.ExchangeID WHERE m.Volume > 0 AND i.ProductID IS NOT NULL;",
        {}, [&](const SqlRow& row) {
          traded.insert(std::string(row.Text(0)));
          return true;
        }, &error);
    if (!queried) {
      failure = Failure::kQuery;
      return false;
    }
    std::vector<std::string_view> pieces(traded.begin(), traded.end());
    for (const auto& group : InListGroups(pieces, GroupSize(db, 0))) {
      // Matches on ProductID alone: volume in SHFE "rb" also flags an "rb" row of another
      // exchange. With nothing traded, only the reset is committed.
      SqlBuilder sql("UPDATE Products SET IsNightTradingFlag = 1 WHERE ProductID IN ");
      sql.AppendInList(group.size()).Append(";");
      std::vector<SqlValue> values = TextValues(group);
      if (!db.Run(sql, values, {}, &error)) {
        failure = Failure::kSet;
        return false;
      }
    }
    return true;
  }, &error);
  if (!ok) {
    // The default case covers a failed flag update and also kNone, where the transaction failed
    // outside the steps of the callback.
    switch (failure) {
      case Failure::kQuery:
        log.Add("QVAPI消息：夜盘品种查询异常:%s", Utf8ToAnsi(error).c_str());
        break;
      case Failure::kReset:
        log.Add("QVAPI消息：全部品种重置夜盘标记失败！");
        break;
      default:
        log.Add("QVAPI消息：夜盘品种标记更新失败：%s", Utf8ToAnsi(error).c_str());
        break;
    }
    return false;
  }
  // Needed even when nothing traded, because the reset has been committed.
  db.MarkModified();
  if (traded.empty()) {
    log.Add("QVAPI消息：未查询到有成交的品种，夜盘标记更新完成");
    return true;
  }
  log.Add("QVAPI消息：夜盘品种标记更新完成，识别成交品种数量：%zu", traded.size());
  Pause(100);
  return true;
}

std::string GetNightProductList(BaseInfoDb& db) {
  if (!EnsureBaseDbOpen(db)) {
    WriteLogf("QVAPI消息：打开数据库失败，无法读取夜盘品种！");
    return std::string();
  }
  // DISTINCT matters because one ProductID can stand under several exchanges.
  return JoinColumn(db, "SELECT DISTINCT ProductID FROM Products WHERE IsNightTradingFlag = 1;");
}

std::string GetNightInstrumentList(BaseInfoDb& db, const char* products) {
  std::vector<std::string_view> pieces = SplitCommaList(products, false);
  // Asks IsOpen and not Open, so a closed database gives an empty text without a log line.
  if (pieces.empty() || !db.IsOpen()) return std::string();
  std::string list;
  // DISTINCT works only within one statement; this set removes ids that come back from a second
  // group.
  std::unordered_set<std::string> seen;
  for (const auto& group : InListGroups(pieces, GroupSize(db, 0))) {
    SqlBuilder sql("SELECT DISTINCT InstrumentID FROM Instruments WHERE ProductID IN ");
    sql.AppendInList(group.size()).Append(";");
    std::vector<SqlValue> values = TextValues(group);
    db.Run(sql, values, [&](const SqlRow& row) {
      std::string_view v = row.Text(0);
      if (!v.empty() && seen.insert(std::string(v)).second) AppendCommaItem(&list, v);
      return true;
    });
  }
  return list;
}

// The night flag is not read here. The product list passed in decides which products count, so the
// caller does the narrowing.
std::string GetNightMainList(BaseInfoDb& db, int kind, const char* products) {
  if (kind != 1 && kind != 2) return std::string();
  std::vector<std::string_view> pieces = SplitCommaList(products, false);
  if (pieces.empty() || !db.IsOpen()) return std::string();
  std::string list;
  // Reserves one parameter for kind.
  for (const auto& group : InListGroups(pieces, GroupSize(db, 1))) {
    SqlBuilder sql("SELECT InstrumentID FROM Instruments WHERE IsMainSecond = ? AND ProductID IN ");
    sql.AppendInList(group.size()).Append(";");
    std::vector<SqlValue> values;
    // Must come first: the plain ? marks are bound in order of appearance, and the one for
    // IsMainSecond stands before the IN list.
    values.push_back(SqlValue::Int(kind));
    for (std::string_view v : group) values.push_back(SqlValue::Text(v));
    db.Run(sql, values, [&](const SqlRow& row) {
      std::string_view v = row.Text(0);
      if (!v.empty()) AppendCommaItem(&list, v);
      return true;
    });
  }
  return list;
}

bool UpdateProductStatus(BaseInfoDb& db, const char* exchangeId, const char* productId, char status) {
  if (!exchangeId || !*exchangeId || !productId || !*productId) return false;
  if (!db.Open()) {
    WriteLogf("QVAPI错误：打开基础数据库FutureBase.db失败！");
    return false;
  }
  // status is a single char without a terminator, hence the explicit length of 1.
  const SqlValue values[] = {SqlValue::Text(std::string_view(&status, 1)),
                             SqlValue::Text(exchangeId), SqlValue::Text(productId)};
  std::string error;
  if (!db.Run("UPDATE Products SET ProductTradStatus = ?1 WHERE ExchangeID = ?2 AND ProductID = ?3;",
              values, {}, &error)) {
    if (!error.empty()) WriteLogf("QVAPI错误：更新产品状态SQL失败：%s", Utf8ToAnsi(error).c_str());
    return false;
  }
  db.MarkModified();
  return true;
}

const char* GetProductName(BaseInfoDb& db, const char* exchangeId, const char* productId) {
  // Two calls in one expression return the same pointer, so copy the first name before asking for
  // the second.
  thread_local char buffer[81];
  std::memset(buffer, 0, sizeof buffer);
  const char* unknown = GbkLiteral("未知品种");
  std::string name;
  if (!exchangeId || !*exchangeId || !productId || !*productId) {
    name = unknown;
  } else {
      // The separator keeps pairs apart: "AB" with "C" gives "AB|C", "A" with "BC" gives "A|BC".
      std::string key = std::string(exchangeId) + "|" + productId;
    // Looked up before opening, so a known name is served even while the database is closed.
    if (!db.CachedProductName(key, &name)) {
      if (!db.Open()) {
        name = GbkLiteral("数据库未打开");
      } else {
        const SqlValue values[] = {SqlValue::Text(exchangeId), SqlValue::Text(productId)};
        db.Run("SELECT ProductName FROM Products WHERE ExchangeID = ? AND ProductID = ? LIMIT 1;", values,
               [&](const SqlRow& row) {
                 // Converted to GBK before caching, so that a cached name needs no further
                 // conversion.
                 name = Utf8ToAnsi(row.Text(0));
                 return false;
               });
        // An unknown product may be written later: only real names are kept.
        if (name.empty())
          name = unknown;
        else
          db.CacheProductName(key, name);
      }
    }
  }
  // Cuts to 80 bytes plus the terminator: 45 two-byte characters, 90 bytes, come out as 40. The
  // cached name stays uncut.
  CopyGbkField(buffer, sizeof buffer, name);
  return buffer;
}

}  // namespace ostrevin
