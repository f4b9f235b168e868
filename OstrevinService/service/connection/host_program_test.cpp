// A host built the way a new user builds one: the library loaded with
// dlopen, the object from CreateDataClass, Init, ConnectMarket to the
// simulated front, Subscribe, a wait, DeleteDataClass. Afterwards the data
// folder holds complete tick, 5-second, minute and day files and
// FutureBase.db's MarketCache the last snapshot of every instrument.
#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/test_support/test_host_events.h"
#include "ctp/sim_front.h"
#include "ostrevin/ostrevin_service.h"

namespace ostrevin {
namespace {

std::string LibraryPath() {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "libOstrevin.so";
  self[n] = '\0';
  return (std::filesystem::path(self).parent_path() / "libOstrevin.so").string();
}

TEST(HostProgram, LeavesCompleteFilesAndMarketCacheAfterDeleteDataClass) {
  testing::TempDir dir;
  testing::RecordingHost host;
  simfront::SimFrontConfig c;
  c.enable_td = false;
  c.push_rate = 20;
  c.start_time = "09:00:59";  // the pushes cross 09:01:00
  simfront::SimFront front(c);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;

  void* lib = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  auto create = reinterpret_cast<OstrevinService* (*)()>(::dlsym(lib, "CreateDataClass"));
  auto destroy = reinterpret_cast<void (*)(OstrevinService*)>(::dlsym(lib, "DeleteDataClass"));
  ASSERT_TRUE(create && destroy);
  OstrevinService* engine = create();
  engine->SetStorageOptions(true, true, true, true, true, true);
  engine->SetTickFlushSeconds(1);
  engine->SetKlineFlushSeconds(1);
  ASSERT_GT(engine->Init(dir.Join("ApiConData").c_str(), dir.Join("data").c_str(), host.callback()), 0);
  ASSERT_EQ(engine->ConnectMarket(front.md_address().c_str(), true), 0);
  ASSERT_TRUE(host.WaitFor([](const std::vector<testing::RecordedEvent>& ev) {
    for (const auto& e : ev)
      if (e.code == EventMdLogin && e.a == 1) return true;
    return false;
  }));
  std::vector<std::string> ids = {"rb2505", "cu2505", "m2505", "SR505"};
  std::vector<char*> p;
  for (std::string& id : ids) p.push_back(id.data());
  ASSERT_EQ(engine->Subscribe(p.data(), static_cast<int>(p.size()), true), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  destroy(engine);
  ::dlclose(lib);

  // Read back with this binary's own copy of the file readers.
  testing::TestHostEvents reader;
  reader.dataRoot().Set(dir.Join("data_Sim"));
  const std::map<std::string, std::string> keys = {
      {"rb2505", "30#rb2505"}, {"cu2505", "30#cu2505"}, {"m2505", "29#m2505"}, {"SR505", "28#SR505"}};
  std::map<std::string, int64_t> lastVolume;
  for (const auto& [id, key] : keys) {
    int32_t n = 0;
    TickRecord* ticks = nullptr;
    (void)ReadTickFile(DataDirectory(), key.c_str(), "20250102", &n, &ticks);  // no file reads as none
    ASSERT_GT(n, 20) << key;
    lastVolume[id] = ticks[n - 1].volume;
    delete[] ticks;
    int32_t n5 = 0;
    KlineBar* bars = nullptr;
    (void)ReadSec5File(DataDirectory(), key.c_str(), "20250102", &n5, &bars);  // no file reads as none
    EXPECT_GE(n5, 2) << key;
    delete[] bars;
    bars = nullptr;
    int32_t found = 0;
    (void)GetMinNKlineData(DataDirectory(), 0, key.c_str(), "20250102", 0, 0, &bars, &found);  // no file reads as none
    EXPECT_GE(found, 2) << key;  // 09:01 and 09:02
    delete[] bars;
    bars = nullptr;
    (void)GetDayKlineData(DataDirectory(), key.c_str(), 0, 0, &bars, &found);  // no file reads as none
    EXPECT_EQ(found, 1) << key;
    if (bars) {
      EXPECT_EQ(int64_t{bars[0].volume}, lastVolume[id]) << key;
    }
    delete[] bars;
  }

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir.Join("FutureBase.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT InstrumentID, Volume FROM MarketCache;", -1, &st, nullptr), SQLITE_OK);
  std::map<std::string, int64_t> cached;
  while (sqlite3_step(st) == SQLITE_ROW)
    cached[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_int64(st, 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(cached, lastVolume);  // the last snapshot of every instrument
}

}  // namespace
}  // namespace ostrevin
