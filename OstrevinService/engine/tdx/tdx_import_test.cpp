/*
 * Runs the TDX import against a temporary data directory and a made-up TDX folder, then checks the
 * engine files, the log lines and the returned key count. The import tests share one fixture: a
 * test writes engine files first, since the import works only on instruments that already have
 * one, then TDX files, calls Import and reads the bars back through the storage calls. Stored and
 * imported bars are told apart by tick count, 17 against kTdxTickCount. A separate table test
 * covers the CZCE code rule for fixed years.
 */
#include "OstrevinService/engine/tdx/tdx_import.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/tdx/tdx_file.h"
#include "OstrevinService/engine/tdx/tdx_test_records.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/test_support/installed_data_directory.h"
#include "common/codepage.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

namespace fs = std::filesystem;
using testing::AppendDayRecord;
using testing::AppendMinuteRecord;

// Time base of the minute bars: 09:01 on the exchange clock is counted as 09:01 UTC, with no eight
// hours taken off. Day bars use CstMidnightEpoch instead, so the two must not be mixed in one
// expectation.
int64_t Wall(int y, int mo, int d, int h, int mi) { return UtcSecondsFromCivil(y, mo, d, h, mi, 0); }

// All four prices are equal, so a test that checks only close still notices a bar replaced by TDX
// prices. Turnover and open interest change are non-zero, unlike in the day bars the import adds.
KlineBar EngineBar(int64_t t, double price) {
  KlineBar b{};
  b.timestamp = t;
  b.open = b.high = b.low = b.close = price;
  b.volume = 3;
  b.turnover = 1000;
  b.openInterestDelta = -2;
  b.tickCount = 17;  // collected by the engine
  return b;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Copies the bars into a vector and frees the array the storage call handed over, so callers own
// nothing. If out is still null and n still 0 after the call, the result is empty.
std::vector<KlineBar> DayBars(const char* code) {
  KlineBar* out = nullptr;
  int32_t n = 0;
  (void)GetDayKlineData(DataDirectory(), code, 0, 0, &out, &n);  // no file reads as none
  // A negative count would put the end before the beginning, so it is taken as none.
  std::vector<KlineBar> bars(out, out + (n > 0 ? n : 0));
  delete[] out;
  return bars;
}

// Mode 0 reads the 1-minute file and 1 the 5-minute file. With a null day the tests count bars
// across the whole file, so bars filed under an unexpected day show up too.
std::vector<KlineBar> MinuteBars(const char* code, const char* day, uint8_t mode = 0) {
  KlineBar* out = nullptr;
  int32_t n = 0;
  (void)GetMinNKlineData(DataDirectory(), mode, code, day, 0, 0, &out, &n);  // no file reads as none
  std::vector<KlineBar> bars(out, out + (n > 0 ? n : 0));
  delete[] out;
  return bars;
}

// The import under both a UTC and a UTC+8 machine zone: nothing may change.
class TdxImportTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // Copied before setenv, since the pointer from getenv may no longer be valid once the variable
    // changes. hadTz_ keeps an unset TZ apart from an empty one.
    oldTz_ = old ? old : "";
    hadTz_ = old != nullptr;
    setenv("TZ", GetParam(), 1);
    tzset();
    host_.Install();
    testing::SetInstalledDataDirectory(dir_.Join("data"));
    fs::create_directories(dir_.Join("data/DayKData"));
    fs::create_directories(dir_.Join("data/Min1KData"));
    // Just the day and 1-minute folders are made here. The 5-minute test adds its own, and the
    // failure test counts on Min5KData being absent.
    fs::create_directories(tdx("vipdoc/ds/lday"));
    fs::create_directories(tdx("vipdoc/ds/minline"));
  }
  // The environment belongs to the whole process, so a zone left behind would leak into tests run
  // later.
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string tdx(const std::string& rel = "") const { return dir_.Join("tdx") + (rel.empty() ? "" : "/" + rel); }
  std::string data(const std::string& rel) const { return dir_.Join("data/" + rel); }
  int Import(bool day, bool min1, bool min5) {
    TdxImportOptions o;
    // The option takes the folder in the host's ANSI code page, so the UTF-8 path is converted
    // first; dataDir is passed as it is.
    o.tdxFolder = Utf8ToAnsi(tdx());
    o.day = day;
    o.min1 = min1;
    o.min5 = min5;
    o.dataDir = dir_.Join("data");
    return ImportTdxAll(o);
  }
  // The log is searched in the host's code page, so the UTF-8 literal is converted or a Chinese
  // phrase would not match.
  bool Logged(const char* utf8) { return host_.HasLogContaining(Utf8ToAnsi(utf8)); }

  ostrevin::testing::TempDir dir_;
  ostrevin::testing::RecordingHost host_;
  std::string oldTz_;
  bool hadTz_ = false;
};

// The stored days, 2 and 6 January, leave one gap between them and one after; TDX offers 2, 3, 6
// and 7 January. Merged, that makes four bars, the two stored ones keeping their tick count and
// prices.
TEST_P(TdxImportTest, DayBarsFillGapsAndNeverReplaceStoredOnes) {
  const std::string path = data("DayKData/30#rb2510.day");
  int32_t placed1 = 0;
  ASSERT_TRUE(WriteDayKFile(path.c_str(), "rb2510", {}, EngineBar(CstMidnightEpoch(2025, 1, 2), 3500), &placed1).ok());
  ASSERT_EQ(placed1, 2);
  int32_t placed2 = 0;
  ASSERT_TRUE(WriteDayKFile(path.c_str(), "rb2510", {}, EngineBar(CstMidnightEpoch(2025, 1, 6), 3600), &placed2).ok());
  ASSERT_EQ(placed2, 2);
  std::vector<unsigned char> tdxDay;
  // Prices of 0.5 to 2 are far from 3500 and 3600, so a stored bar overwritten by its TDX
  // counterpart would show in close.
  for (int d : {20250102, 20250103, 20250106, 20250107}) AppendDayRecord(&tdxDay, d, {1, 2, 0.5f, 1.5f, 9});
  AppendDayRecord(&tdxDay, 20250132);  // no such date
  testing::WriteBytes(tdx("vipdoc/ds/lday/30#RB2510.day"), tdxDay);

  EXPECT_EQ(Import(true, false, false), 1);
  std::vector<KlineBar> bars = DayBars("30#rb2510");
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[0].tickCount, 17);
  EXPECT_EQ(bars[0].close, 3500);
  EXPECT_EQ(bars[1].timestamp, CstMidnightEpoch(2025, 1, 3));
  EXPECT_EQ(bars[1].tickCount, kTdxTickCount);
  EXPECT_EQ(bars[1].turnover, 0);
  EXPECT_EQ(bars[1].openInterestDelta, 0);
  EXPECT_EQ(bars[2].tickCount, 17);
  EXPECT_EQ(bars[2].close, 3600);
  EXPECT_EQ(bars[3].timestamp, CstMidnightEpoch(2025, 1, 7));
  EXPECT_TRUE(Logged("跳过无效记录1条"));

  // Everything is in now: the file is not touched again.
  std::string before = ReadAll(path);
  // The key counts as processed although no bar is added, so 1 comes back again.
  EXPECT_EQ(Import(true, false, false), 1);
  EXPECT_EQ(ReadAll(path), before);
}

TEST_P(TdxImportTest, NightAndDaySessionsLandOnOneTradingDayBesideTheEnginesBars) {
  const std::string path = data("Min1KData/30#rb2510.min1");
  // The engine collected Monday night's first minute and Tuesday's first
  // minute of trading day 20250107 (wall clock counted as UTC).
  std::vector<KlineBar> closed = {EngineBar(Wall(2025, 1, 6, 21, 1), 3500)};
  int32_t placed3 = 0;
  ASSERT_TRUE(WriteMinKFile(path.c_str(), "rb2510", "20250107", closed, EngineBar(Wall(2025, 1, 7, 9, 1), 3510), 0, &placed3).ok());
  ASSERT_EQ(placed3, 1);
  // TDX dates the night minutes with their trading day, and its file ends
  // with Tuesday night, whose day session is still to come.
  std::vector<unsigned char> lc1;
  // These night minutes carry 7 January but were traded on the evening of the 6th. The import has
  // to date 21:02 back to the 6th, while 21:01 finds the stored bar by its time of day.
  for (int m : {1, 2}) AppendMinuteRecord(&lc1, 2025, 1, 7, 21, m);
  for (int m : {1, 2}) AppendMinuteRecord(&lc1, 2025, 1, 7, 9, m);
  for (int m : {1, 2, 3}) AppendMinuteRecord(&lc1, 2025, 1, 8, 21, m);
  testing::WriteBytes(tdx("vipdoc/ds/minline/30#RB2510.lc1"), lc1);

  EXPECT_EQ(Import(false, true, false), 1);
  std::vector<KlineBar> bars = MinuteBars("30#rb2510", "20250107");
  // Four TDX minutes meet two stored ones: 21:01 and 09:01 stay the engine's, 21:02 and 09:02 are
  // added. In timestamp order the night of the 6th comes before the morning of the 7th.
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[0].timestamp, Wall(2025, 1, 6, 21, 1));
  EXPECT_EQ(bars[0].tickCount, 17);
  EXPECT_EQ(bars[1].timestamp, Wall(2025, 1, 6, 21, 2));
  EXPECT_EQ(bars[1].tickCount, kTdxTickCount);
  EXPECT_EQ(bars[2].timestamp, Wall(2025, 1, 7, 9, 1));
  EXPECT_EQ(bars[2].tickCount, 17);
  EXPECT_EQ(bars[3].timestamp, Wall(2025, 1, 7, 9, 2));
  EXPECT_EQ(bars[3].tickCount, kTdxTickCount);
  // The trailing night is neither filed under 19700101 nor under its date.
  EXPECT_EQ(MinuteBars("30#rb2510", nullptr).size(), 4u);
  EXPECT_TRUE(Logged("3根夜盘K线尚无对应的日盘交易日"));
  EXPECT_TRUE(Logged("交易日:20250107周期：min1k当日新增记录：2。"));

  // A second run finds the day complete.
  host_.Clear();
  // The log was cleared just before, so the line about the skipped day can come from this run
  // alone.
  EXPECT_EQ(Import(false, true, false), 1);
  EXPECT_TRUE(Logged("合约[rb2510]交易日:20250107索引记录数与TDX一致，跳过。"));
  EXPECT_EQ(MinuteBars("30#rb2510", nullptr).size(), 4u);
}

// The engine holds 09:05 and TDX brings 09:05, 09:10 and 09:15, so two bars are added and the
// first keeps its tick count of 17.
TEST_P(TdxImportTest, FiveMinuteBarsGoToTheFiveMinuteFile) {
  fs::create_directories(data("Min5KData"));
  fs::create_directories(tdx("vipdoc/ds/fzline"));
  const std::string path = data("Min5KData/29#m2505.min5");
  int32_t placed4 = 0;
  ASSERT_TRUE(WriteMinKFile(path.c_str(), "m2505", "20250106", {}, EngineBar(Wall(2025, 1, 6, 9, 5), 3000), 1, &placed4).ok());
  ASSERT_EQ(placed4, 1);
  std::vector<unsigned char> lc5;
  for (int m : {5, 10, 15}) AppendMinuteRecord(&lc5, 2025, 1, 6, 9, m);
  testing::WriteBytes(tdx("vipdoc/ds/fzline/29#M2505.lc5"), lc5);
  EXPECT_EQ(Import(false, false, true), 1);
  std::vector<KlineBar> bars = MinuteBars("29#m2505", "20250106", 1);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].tickCount, 17);
  EXPECT_EQ(bars[2].timestamp, Wall(2025, 1, 6, 9, 15));
  EXPECT_EQ(bars[2].tickCount, kTdxTickCount);
}

TEST_P(TdxImportTest, SourceFilesAreFoundByCodeAndWithoutRegardToCase) {
  // CZCE gets its decade digit; market 28 is CZCE without the index. The
  // folder was copied from Windows in other letter cases.
  fs::remove_all(tdx("vipdoc"));
  // The lower-case tree from SetUp has to be gone by now: exact names are tried first, so it would
  // win and lead to folders without any TDX file.
  fs::create_directories(tdx("VipDoc/DS/LDay"));
  std::vector<unsigned char> rec;
  AppendDayRecord(&rec, 20250102);
  testing::WriteBytes(tdx("VipDoc/DS/LDay/28#ma2509.DAY"), rec);
  testing::WriteBytes(tdx("VipDoc/DS/LDay/30#RB2510.day"), rec);
  int32_t placed5 = 0;
  ASSERT_TRUE(WriteDayKFile(data("DayKData/28#MA509.day").c_str(), "MA509", {},
                          EngineBar(CstMidnightEpoch(2024, 12, 31), 1), &placed5).ok());
  ASSERT_EQ(placed5, 2);
  int32_t placed6 = 0;
  ASSERT_TRUE(WriteDayKFile(data("DayKData/30#rb2510.day").c_str(), "rb2510", {},
                          EngineBar(CstMidnightEpoch(2024, 12, 31), 1), &placed6).ok());
  ASSERT_EQ(placed6, 2);
  std::ofstream(data("DayKData/30#rb2511.day.tmp")) << "not a day file";
  std::ofstream(data("DayKData/notes.txt")) << "not a day file";

  // The .tmp and .txt files must not be taken for instruments. The .tmp file names rb2511, used
  // nowhere else here, so any log line about it would give it away.
  EXPECT_EQ(Import(true, false, false), 2);
  EXPECT_EQ(DayBars("28#MA509").size(), 2u);
  EXPECT_EQ(DayBars("30#rb2510").size(), 2u);
  EXPECT_FALSE(Logged("30#rb2511"));
  EXPECT_FALSE(Logged("notes"));
}

TEST_P(TdxImportTest, FailuresAndNothingToDo) {
  // No period asked.
  EXPECT_EQ(Import(false, false, false), 0);
  EXPECT_TRUE(Logged("未勾选任何导入周期"));
  {
    TdxImportOptions o;
    EXPECT_EQ(ImportTdxAll(o), 0);
    o.tdxFolder = Utf8ToAnsi(tdx("missing"));
    // With a period chosen, the missing folder is what stops this run, not the missing period as
    // in the call before.
    o.day = true;
    EXPECT_EQ(ImportTdxAll(o), 0);
    EXPECT_TRUE(Logged("通达信目录不存在"));
  }

  // A damaged engine file is left alone and its key not counted; a TDX
  // file of 100 bytes adds nothing but its key counts; Min5KData is absent.
  std::ofstream(data("DayKData/30#rb2510.day"), std::ios::binary) << std::string(300, 'x');
  std::vector<unsigned char> rec;
  AppendDayRecord(&rec, 20250102);
  testing::WriteBytes(tdx("vipdoc/ds/lday/30#RB2510.day"), rec);
  int32_t placed7 = 0;
  ASSERT_TRUE(WriteDayKFile(data("DayKData/30#cu2510.day").c_str(), "cu2510", {},
                          EngineBar(CstMidnightEpoch(2024, 12, 31), 1), &placed7).ok());
  ASSERT_EQ(placed7, 2);
  testing::WriteBytes(tdx("vipdoc/ds/lday/30#CU2510.day"), std::vector<unsigned char>(100, 7));
  std::string damaged = ReadAll(data("DayKData/30#rb2510.day"));
  // A header that counts more bars than the file holds.
  const std::string cut = data("DayKData/30#al2510.day");
  int32_t placed8 = 0;
  ASSERT_TRUE(WriteDayKFile(cut.c_str(), "al2510", {}, EngineBar(CstMidnightEpoch(2024, 12, 31), 1), &placed8).ok());
  ASSERT_EQ(placed8, 2);
  {
    // Opened for reading as well as writing because out alone would empty the file, and the header
    // has to stay valid apart from its count.
    std::fstream f(cut, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(158);
    // Least significant byte first: 0x000f4240 is 1,000,000. ReadStoredDayBars compares such a
    // count with the file size and reports kTruncated before it allocates.
    const unsigned char count[4] = {0x40, 0x42, 0x0f, 0x00};  // 1,000,000
    f.write(reinterpret_cast<const char*>(count), 4);
  }
  testing::WriteBytes(tdx("vipdoc/ds/lday/30#AL2510.day"), rec);
  std::string overcounted = ReadAll(cut);

  host_.Clear();
  // Of the three day keys only cu2510 counts: rb2510 has no valid header and al2510 claims too
  // many bars. The 5-minute period is asked for as well, and its absent directory must not spoil
  // the day import.
  EXPECT_EQ(Import(true, false, true), 1);
  EXPECT_EQ(ReadAll(data("DayKData/30#rb2510.day")), damaged);
  EXPECT_EQ(ReadAll(cut), overcounted);
  EXPECT_TRUE(Logged("读取目标文件失败"));
  EXPECT_TRUE(Logged("目录不存在，跳过"));
  EXPECT_TRUE(Logged("成功处理合约标识：30#cu2510。"));
  EXPECT_EQ(DayBars("30#cu2510").size(), 1u);
}

TEST_P(TdxImportTest, ARefusedTargetPathIsLoggedAndItsKeyNotCounted) {
  // A key whose engine path reaches 260 bytes: the file exists, yet no path
  // is built for it.
  const size_t fixed = data("DayKData/").size() + std::string("30#.day").size();
  // Keeps the subtraction below from wrapping around and leaves more than 60 characters for the
  // made-up id.
  ASSERT_LT(fixed, 200u);
  // Fills the path up to exactly 260 bytes: if the fixed part takes 60, the id gets 200 letters.
  const std::string id(260 - fixed, 'a');
  // An empty file is enough, since the key has to be found in the directory but its path is
  // refused before any read.
  std::ofstream(data("DayKData/30#" + id + ".day")) << "";
  std::vector<unsigned char> rec;
  AppendDayRecord(&rec, 20250102);
  testing::WriteBytes(tdx("vipdoc/ds/lday/30#" + id + ".day"), rec);

  EXPECT_EQ(Import(true, false, false), 0);
  EXPECT_TRUE(Logged("QVAPI错误：生成数据文件路径失败：文件路径超长"));
  // The import's own line repeats the reason, in the log's text like the rest.
  EXPECT_TRUE(Logged("QVAPI错误：通达信K线数据导入，生成目标路径异常：文件路径超长。"));
}

// The zone names cannot serve as test names, as GoogleTest accepts no slash there, so the index
// picks a plain word.
INSTANTIATE_TEST_SUITE_P(Zones, TdxImportTest, ::testing::Values("UTC", "Asia/Shanghai"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Utc" : "Shanghai"); });

// The year window runs from eight years back to next year. In 2026 that is 2018 to 2027, so 807
// becomes 1807 and 709 becomes 2709; in 2029 it ends at 2030, so 001 becomes 3001. SR509C5000 has
// seven digits once its letters are moved to the front and gets no decade digit.
TEST(TdxCodeTest, CzceGetsTheDecadeOnlyForThreeDigits) {
  struct Case {
    const char* id;
    bool czce;
    int year;
    const char* code;
  } cases[] = {
      {"MA509", true, 2026, "MA2509"}, {"MA509", true, 2029, "MA2509"}, {"MA001", true, 2029, "MA3001"},
      {"MA807", true, 2026, "MA1807"}, {"MA709", true, 2026, "MA2709"}, {"MA2509", true, 2026, "MA2509"},
      {"SR509C5000", true, 2026, "SRC5095000"}, {"ma-509", true, 2026, "ma2509"}, {"rb2510", false, 2026, "rb2510"},
  };
  for (const Case& c : cases) EXPECT_EQ(TdxCode(c.id, c.czce, c.year), c.code) << c.id << " " << c.year;
}

}  // namespace
}  // namespace ostrevin
