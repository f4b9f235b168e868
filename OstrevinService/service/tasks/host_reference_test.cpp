// A host on the engine object, as the desktop program drives it: the trader
// front's reference data into FutureBase.db (logging in on
// EventTdFrontConnected), main contracts and night flags from the cached
// snapshots, the contract lists, and a TDX import, then DeleteDataClass.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/tdx/tdx_import.h"
#include "OstrevinService/engine/tdx/tdx_test_records.h"
#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/object/service_object.h"
#include "OstrevinService/service/tasks/task_threads.h"
#include "common/cst_clock.h"
#include "ctp/sim_front.h"
#include "ostrevin/ostrevin_service.h"

extern "C" OstrevinService* CreateDataClass();
extern "C" void DeleteDataClass(OstrevinService* object);

namespace ostrevin {
namespace {

using testing::RecordedEvent;

// Atomic because the task threads read the clock while the test thread sets it.
std::atomic<int64_t> g_nowMs{0};
int64_t FakeNow() { return g_nowMs.load(); }

OstrevinService* g_engine = nullptr;

// Polls for at most 5000 times 2 ms, about 10 s. A count of 0 means the task bodies have returned,
// so their results can be checked.
bool WaitTasksIdle() {
  for (int i = 0; i < 5000; ++i) {
    if (EngineOf(g_engine).tasks().threads.RunningCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Walks through one whole host session in order. Each stage feeds the next: the downloaded
// instruments make the index, the cached snapshots are ranked into main contracts and night flags,
// and the import needs the instrument SR505 to be known.
TEST(HostReferenceData, DownloadRankImportAndTeardown) {
  testing::TempDir dir;
  testing::RecordingHost host;
  simfront::SimFrontConfig c;
  // There is no quote front in this test; the snapshots that quotes would bring are written
  // straight into the database further down.
  c.enable_md = false;
  c.require_authenticate = true;
  simfront::SimFront front(c);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;
  auto waitLog = [&](const char* utf8) {
    std::string needle = Utf8ToAnsi(utf8);
    return host.WaitFor([&](const std::vector<RecordedEvent>& events) {
      for (const RecordedEvent& e : events)
        if (e.code == EventLogText && e.text.find(needle) != std::string::npos) return true;
      return false;
    });
  };

  g_engine = CreateDataClass();
  std::filesystem::create_directories(dir.Join("ApiConData"));
  ASSERT_GT(g_engine->Init(dir.Join("ApiConData").c_str(), dir.Join("data").c_str(), host.callback()), 0);
  // The desktop program's receiver: log in when the trader front is ready.
  host.onEvent = [](const RecordedEvent& e) {
    // The login has to come from here, as ConnectTrade returns before the front is ready for one.
    if (e.code == EventTdFrontConnected && e.a == 1) g_engine->LoginTrade("simnow", false);
  };
  ASSERT_EQ(g_engine->ConnectTrade(front.td_address().c_str(), "simnow_client_test", "0000000000000000", "9999",
                                   "000001", dir.Join("ApiConData/").c_str()),
            0);
  ASSERT_TRUE(host.WaitForCount(EventTdLogin, 1));
  EXPECT_EQ(g_engine->QueryExchanges(), 0);
  EXPECT_EQ(g_engine->QueryProducts(false), 0);
  EXPECT_EQ(g_engine->QueryInstruments(false), 0);
  // The query calls return at once. The index that GetProductInstruments reads is complete only
  // after this log line.
  ASSERT_TRUE(waitLog("合约索引构建完成"));
  EXPECT_TRUE(std::filesystem::exists(dir.Join("FutureBase.db")));
  std::string sr = g_engine->GetProductInstruments("SR");
  EXPECT_NE(sr.find("SR505"), std::string::npos) << sr;

  // Snapshots the quote workers would have cached.
  std::vector<QuoteSnapshot> cached = {testing::MakeSnapshot("CZCE", "SR503", 900, 1000),
                                       testing::MakeSnapshot("CZCE", "SR505", 800, 5000)};
  // The two rows disagree on purpose: SR503 leads in the first number, 900 to 800, and SR505 in
  // the second, 5000 to 1000. The expectations below want SR505 as kind 1 and SR503 as kind 2, so
  // the second number has to decide.
  ASSERT_TRUE(upMarketCacheDB(EngineOf(g_engine).baseDb(), cached));
  SetNowSourceForTest(&FakeNow);
  // 15:30 lies in the main-contract window of hours 15 to 18. The epoch value is in seconds and
  // the clock in milliseconds, hence the factor.
  g_nowMs = (CstMidnightEpoch(2025, 1, 6) + 15 * 3600 + 30 * 60) * 1000;
  EXPECT_EQ(g_engine->UpdateMainContracts(), 1);
  // The task reads the hour on its own thread, so the clock may move on only after it has ended.
  ASSERT_TRUE(WaitTasksIdle());
  // 21:30 passes the night window's first test, hour 21 or later.
  g_nowMs = (CstMidnightEpoch(2025, 1, 6) + 21 * 3600 + 30 * 60) * 1000;
  EXPECT_EQ(g_engine->UpdateNightProducts(), 1);
  ASSERT_TRUE(WaitTasksIdle());
  // Back to the real clock before the import, because the TDX file name below is built from the
  // current year.
  SetNowSourceForTest(nullptr);
  EXPECT_STREQ(g_engine->GetMainContracts(1), "SR505");
  EXPECT_STREQ(g_engine->GetMainContracts(2), "SR503");
  EXPECT_STREQ(g_engine->GetNightProducts(), "SR");
  EXPECT_STREQ(g_engine->GetNightMainContracts(1), "SR505");
  std::string night = g_engine->GetNightInstruments();
  EXPECT_NE(night.find("SR503"), std::string::npos) << night;

  // A TDX tree merged into the day file the engine keeps for SR505.
  std::filesystem::create_directories(dir.Join("data/DayKData"));
  KlineBar own{};
  own.timestamp = CstMidnightEpoch(2025, 1, 2);
  own.open = own.high = own.low = own.close = 6000;
  // A tick count of 9 marks the engine's own bar, so that it can be told from an imported one
  // after the merge.
  own.tickCount = 9;
  int32_t placed14 = 0;
  ASSERT_TRUE(WriteDayKFile(dir.Join("data/DayKData/28#SR505.day").c_str(), "SR505", {}, own, &placed14).ok());
  ASSERT_EQ(placed14, 2);
  std::filesystem::create_directories(dir.Join("tdx/vipdoc/ds/lday"));
  std::vector<unsigned char> tdx;
  // 2 January collides with the bar already stored, 3 January is new: one record tests the
  // overlap, the other the append.
  ostrevin::testing::AppendDayRecord(&tdx, 20250102);
  ostrevin::testing::AppendDayRecord(&tdx, 20250103);
  // SR505 is SR2505 in TDX (the decade comes from the current year).
  std::string name = "28#" + TdxCode("SR505", true, CstNow().year) + ".day";
  ostrevin::testing::WriteBytes(dir.Join("tdx/vipdoc/ds/lday/" + name), tdx);
  // All three periods are requested though only a day file exists; the missing minute data must
  // not keep the day import from finishing.
  EXPECT_EQ(g_engine->ImportTdxKlines(Utf8ToAnsi(dir.Join("tdx")).c_str(), true, true, true), 0);
  ASSERT_TRUE(waitLog("通达信K线数据导入任务执行完毕"));
  KlineBar* bars = nullptr;
  int32_t found = 0;
  ASSERT_TRUE(GetDayKlineData(DataDirectory(), "28#SR505", 0, 0, &bars, &found).ok());
  // Two bars and not three: the shared day is merged into one.
  ASSERT_EQ(found, 2);
  // The engine's own bar of 2 January survives the import, while the bar of 3 January carries the
  // count that came with the TDX record.
  EXPECT_EQ(bars[0].tickCount, 9);
  EXPECT_EQ(bars[1].tickCount, 88088);
  delete[] bars;

  // The engine goes while the host and the folder still exist, since both are locals it has been
  // using. The receiver refers to g_engine and is removed before that pointer is cleared.
  DeleteDataClass(g_engine);  // no callback arrives after it
  host.onEvent = nullptr;
  g_engine = nullptr;
  for (const std::string& line : host.Logs()) EXPECT_EQ(line.find("simnow,"), std::string::npos);
}

}  // namespace
}  // namespace ostrevin
