// A process killed with SIGKILL in the middle of saving FutureBase.db
// leaves the last completely saved file: readable, whole, not older than
// the last save that returned.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/test_support/child_process.h"
#include "OstrevinService/test_support/test_host_events.h"

namespace ostrevin {
namespace {

constexpr int kRows = 20000;  // a save of tens of milliseconds: kills land inside one

TEST(BaseDbCrashChild, SavesGrowingVersionsUntilKilled) {
  const char* dir = std::getenv(testing::kChildEnv);
  if (!dir) GTEST_SKIP() << "the body of a child process of BaseDbCrash";
  testing::TestHostEvents events;
  events.dataRoot().Set(std::string(dir) + "/data");
  BaseInfoDb db;
  ASSERT_TRUE(EnsureBaseDbOpen(db));
  std::vector<QuoteSnapshot> rows;
  for (int i = 0; i < kRows; ++i) rows.push_back(testing::MakeSnapshot("SHFE", testing::Numbered("f", i).c_str(), i, i));
  ASSERT_TRUE(upMarketCacheDB(db, rows));
  for (int v = 1;; ++v) {
    QuoteSnapshot mark = testing::MakeSnapshot("SHFE", "version", v, v);
    ASSERT_TRUE(upMarketCacheDB(db, &mark, 1));
    if (db.SaveToFile()) testing::Report("saved", std::to_string(v));
  }
}

int64_t QueryInt(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

std::string QuickCheck(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  std::string v = "no answer";
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return v;
}

TEST(BaseDbCrash, KillDuringASaveLeavesTheLastCompleteFile) {
  // Kill moments spread over a save's length.
  for (int delayMs : {0, 7, 19}) {
    SCOPED_TRACE(delayMs);
    testing::TempDir tmp;
    testing::ChildProcess child;
    ASSERT_TRUE(child.Start("BaseDbCrashChild.SavesGrowingVersionsUntilKilled", tmp.path()));
    std::string v;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(child.WaitFor("saved", 120000, &v));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    child.Kill(SIGKILL);
    while (child.WaitFor("saved", 500, &v)) {
    }
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const int64_t lastSaved = std::stoll(v);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(tmp.Join("FutureBase.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(QuickCheck(db), "ok");
    EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM MarketCache WHERE InstrumentID LIKE 'f%';"), kRows);
    const int64_t version = QueryInt(db, "SELECT Volume FROM MarketCache WHERE InstrumentID = 'version';");
    // The save that was running may have been renamed into place already.
    EXPECT_TRUE(version == lastSaved || version == lastSaved + 1) << version << " after " << lastSaved;
    sqlite3_close(db);
  }
}

}  // namespace
}  // namespace ostrevin
