// An engine killed with SIGKILL after a main-contract update told the host
// it was done: the next start finds the main contracts and MarketCache rows
// no older than the base database's save interval.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/main_contracts.h"
#include "OstrevinService/service/connection/connection.h"
#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/object/service_object.h"
#include "OstrevinService/test_support/child_process.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/test_support/installed_data_directory.h"
#include "common/codepage.h"
#include "common/cst_clock.h"
#include "ctp/sim_front.h"
#include "ostrevin/ostrevin_service.h"

extern "C" OstrevinService* CreateDataClass();
extern "C" void DeleteDataClass(OstrevinService* object);

namespace ostrevin {
namespace {

using testing::RecordedEvent;

// Shared by both processes: the child saves its base database at this interval, and the parent
// derives its last wait before the kill from it.
constexpr int kSaveIntervalMs = 300;
const char* const kIds[] = {"SR503", "SR505", "CF505", "MA505", "m2505", "m2509", "cu2505", "cu2509"};

// The child's clock: 15:30 CST (inside the main-contract window), moving.
std::atomic<int64_t> g_startMs{0};
// Milliseconds since the epoch: 15:30:00 on 2025-01-02 plus the steady time passed since
// g_startMs. 2500 ms after the start it reads 15:30:02.5. g_startMs has to be set before this is
// installed as the clock, or the steady clock's whole value would be added.
int64_t ClosingTime() {
  const int64_t since = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count() -
                        g_startMs.load();
  return (CstMidnightEpoch(2025, 1, 2) + 15 * 3600 + 30 * 60) * 1000 + since;
}

OstrevinService* g_engine = nullptr;

// The process that gets killed. In an ordinary test run the environment variable is absent and the
// test skips itself; CrashSave starts it with the variable set. It downloads the reference data,
// subscribes, updates the main contracts, reports them and then loops until the signal comes.
TEST(CrashSaveChild, CollectsUpdatesMainContractsAndRunsOn) {
  const char* dir = std::getenv(testing::kChildEnv);
  if (!dir) GTEST_SKIP() << "the body of a child process of CrashSave";
  const std::string root = dir;
  g_startMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
  SetNowSourceForTest(&ClosingTime);
  // Short worker periods, so that several flushes and saves fall within the few seconds the test
  // lasts.
  WorkerTimings w;
  w.tickFlushMs = 200;
  w.tickWaitMs = 100;
  w.klineFlushMs = 300;
  w.sec5WaitMs = 50;
  w.cacheWriterPollMs = 10;
  w.baseDbSaveMs = kSaveIntervalMs;

  testing::RecordingHost host;
  auto waitLog = [&](const char* utf8) {
    // Log texts reach the host in the ANSI code page, so the UTF-8 literal is converted before the
    // search.
    const std::string needle = Utf8ToAnsi(utf8);
    return host.WaitFor(
        [&](const std::vector<RecordedEvent>& events) {
          for (const RecordedEvent& e : events)
            if (e.code == EventLogText && e.text.find(needle) != std::string::npos) return true;
          return false;
        },
        60000);
  };
  g_engine = CreateDataClass();
  ConnectionTimings ct;
  ct.subscribePauseMs = 0;
  SetConnectionTimingsForTest(EngineOf(g_engine).connection(), ct);
  SetWorkerTimingsForTest(EngineOf(g_engine).state().live, w);
  Settings& s = EngineOf(g_engine).state().settings;
  // The parent compares MarketCache rows with tick files after the kill, so both kinds of storage
  // must be switched on here.
  s.cacheAll = true;
  s.storeTicks = s.storeMarketCacheDb = true;
  std::filesystem::create_directories(root + "/flow");
  ASSERT_GT(g_engine->Init((root + "/flow").c_str(), (root + "/data").c_str(), host.callback()), 0);
  // The login is sent from the event callback once the trader front reports itself connected.
  // ConnectTrade returning 0 does not mean logged in, which is why EventTdLogin is awaited
  // separately.
  host.onEvent = [](const RecordedEvent& e) {
    if (e.code == EventTdFrontConnected && e.a == 1) g_engine->LoginTrade("simnow", false);
  };
  ASSERT_EQ(g_engine->ConnectTrade(std::getenv("CRASH_TD"), "simnow_client_test", "0000000000000000", "9999", "000001",
                                   (root + "/flow/").c_str()),
            0);
  ASSERT_TRUE(host.WaitForCount(EventTdLogin, 1, 60000));
  EXPECT_EQ(g_engine->QueryExchanges(), 0);
  EXPECT_EQ(g_engine->QueryProducts(false), 0);
  EXPECT_EQ(g_engine->QueryInstruments(false), 0);
  // The queries above only return that they were accepted; this log line tells that the instrument
  // index is built. Subscribing waits for it.
  ASSERT_TRUE(waitLog("合约索引构建完成"));

  ASSERT_EQ(g_engine->ConnectMarket(std::getenv("CRASH_MD"), true), 0);
  ASSERT_TRUE(host.WaitForCount(EventMdLogin, 1, 60000));
  std::vector<std::string> ids(std::begin(kIds), std::end(kIds));
  std::vector<char*> p;
  // Subscribe takes mutable char pointers, so the constants are copied into strings first. The
  // pointers refer to the strings' own storage, and ids must not change while they are in use.
  for (std::string& id : ids) p.push_back(id.data());
  ASSERT_EQ(g_engine->Subscribe(p.data(), static_cast<int>(p.size()), true), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // MarketCache rows to rank

  ASSERT_EQ(g_engine->UpdateMainContracts(), 1);
  // MainContractThread writes this line after SaveIfModified, so by the time the parent hears
  // "updated" the save call has returned.
  ASSERT_TRUE(waitLog("主力/次主力合约更新完成"));
  testing::Report("updated", g_engine->GetMainContracts(1));
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // collecting until killed
}

// Identifies the file behind a path; 0 means it could not be examined. A save that renames a new
// file into place changes the number, which is how the parent notices it.
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Reads the digits at fixed places of "HH:MM:SS": "15:30:05" gives 54000 + 1800 + 5 = 55805. A
// text shorter than 8 characters gives -1.
int SecondOfDay(const std::string& hhmmss) {
  if (hhmmss.size() < 8) return -1;
  auto two = [&](int at) { return (hhmmss[at] - '0') * 10 + (hhmmss[at + 1] - '0'); };
  return two(0) * 3600 + two(3) * 60 + two(6);
}

// The parent side: it runs the simulated front, starts the child, kills it during collection and
// opens the same folder again to see what survived on disk.
TEST(CrashSave, KilledAfterMainContractUpdateKeepsItAndRecentSnapshots) {
  testing::TempDir dir;
  simfront::SimFrontConfig c;
  c.require_authenticate = true;
  c.push_rate = 20;
  simfront::SimFront front(c);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;
  testing::ChildProcess child;
  // The child learns the folder and both front addresses from its environment.
  ASSERT_TRUE(child.Start("CrashSaveChild.*", dir.path(),
                          {{"CRASH_MD", front.md_address()}, {"CRASH_TD", front.td_address()}}));
  std::string mains;
  ASSERT_TRUE(child.WaitFor("updated", 120000, &mains));
  EXPECT_FALSE(mains.empty());
  // Collection goes on; a periodic save follows (a new file renamed in).
  const std::string dbPath = dir.Join("FutureBase.db");
  const ino_t atUpdate = InodeOf(dbPath);
  // Waits up to 3000 times 10 ms, about 30 s, for the database file to be replaced. Running out of
  // time is no failure by itself; the comparisons below decide.
  for (int i = 0; i < 3000 && InodeOf(dbPath) == atUpdate; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Two more intervals, 600 ms, so the kill lands in the middle of running collection and not just
  // behind the awaited save.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kSaveIntervalMs));
  // SIGKILL cannot be caught, so no destructor, shutdown path or final save runs in the child.
  child.Kill(SIGKILL);
  const int status = child.Wait();
  // Makes sure the child died of the kill. One that had ended earlier through a failed assertion
  // would prove nothing about a crash.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // The next start on the same folder, with the instrument index behind the
  // keys as a new engine object installs it.
  testing::RecordingHost host;
  host.Install();
  BaseInfoDb db;
  const InstrumentExchangeLookup lookup{&LookupInstrumentExchange, &db};
  SetInstrumentExchangeLookup(&lookup);
  testing::SetInstalledDataDirectory(dir.Join("data_Sim"));
  ASSERT_TRUE(EnsureBaseDbOpen(db));
  const std::string loadedMains = GetMainInstrumentList(db, 1);
  // The list the child reported while alive must come back unchanged from the file.
  EXPECT_EQ(loadedMains, mains);
  std::map<std::string, int> cachedAt;  // instrument -> second of day of its MarketCache row
  ASSERT_TRUE(db.Run("SELECT InstrumentID, UpdateTime FROM MarketCache;", {}, [&](const SqlRow& row) {
    cachedAt[std::string(row.Text(0))] = SecondOfDay(std::string(row.Text(1)));
    return true;
  }));
  // Starts at 0, so a row newer than the last tick counts as no lag. A tick at second 55805 over a
  // row at 55803 gives 2. A row whose time was too short to read holds -1 and yields a lag one
  // above the tick's second.
  int worstLag = 0;
  for (const char* id : kIds) {
    SCOPED_TRACE(id);
    // A missing row fails the test but the loop goes on, so that one run names all the instruments
    // concerned.
    if (!cachedAt.count(id)) {
      ADD_FAILURE() << "no MarketCache row";
      continue;
    }
    // One record is asked for, and last[0] is used below as the newest tick of that day.
    int32_t n = 1;
    TickRecord* last = nullptr;
    ASSERT_TRUE(ReadTickFile(DataDirectory(), id, "20250102", &n, &last).ok());
    const int tickAt = static_cast<int>(last[0].timestamp % kSecondsPerDay);
    // The array from ReadTickFile belongs to the caller.
    delete[] last;
    // Quote time moves with the pushes, so the lag is in the engine's terms.
    worstLag = std::max(worstLag, tickAt - cachedAt[id]);
  }
  // The save interval, the tick files' own flush and a loaded machine's slack.
  EXPECT_LE(worstLag, 5);
  std::printf("crash: main contracts \"%s\" of \"%s\"; MarketCache rows %zu of %zu, newest tick %d s ahead\n",
              loadedMains.c_str(), mains.c_str(), cachedAt.size(), std::size(kIds), worstLag);
  // The lookup holds a pointer to the local db and is itself a local, so it is withdrawn before
  // either goes.
  ClearInstrumentExchangeLookup(&lookup);
  db.Close();
  testing::SetInstalledDataDirectory("");
}

}  // namespace
}  // namespace ostrevin
