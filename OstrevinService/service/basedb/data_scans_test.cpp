/*
 * Builds a tree of one-byte files and look-alike folders under a temporary data directory and
 * checks what the listings report from it. The fixture also writes one instrument and builds the
 * index, so that a plain InstrumentID can be turned into the key used in the file names. Each test
 * hands the returned count and array to Days or Keys, which free the array and give text to
 * compare, so an array can be read only once.
 */
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/service/basedb/data_scans.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/test_support/installed_data_directory.h"

namespace ostrevin::testing {
namespace {

namespace fs = std::filesystem;

// Day list as text ("d1,d2,"), checking the 9-byte entries.
std::string Days(int32_t n, char* array) {
  // Takes ownership before any check, so the array is released with delete[] on both returns. The
  // caller's pointer dangles afterwards until the next listing call overwrites it.
  std::unique_ptr<char[]> owned(array);
  if (n == 0) {
    EXPECT_EQ(array, nullptr);
    return "";
  }
  // The length comes from the count because no terminator follows: 2 days give 18 bytes.
  return std::string(array, static_cast<size_t>(n) * 9);
}

// Key list as text, checking the terminator.
std::string Keys(int32_t n, char* array) {
  std::unique_ptr<char[]> owned(array);
  if (n == 0) {
    EXPECT_EQ(array, nullptr);
    return "";
  }
  // Reads up to the zero byte, so a missing terminator would run past the array. Two keys such as
  // "29#m2505,30#rb2505," hold two commas, which must equal n.
  std::string text(array);
  EXPECT_EQ(text.back(), ',');
  EXPECT_EQ(static_cast<int32_t>(std::count(text.begin(), text.end(), ',')), n);
  return text;
}

class DataScansTest : public BaseDbTest {
 protected:
  void SetUp() override {
    BaseDbTest::SetUp();
    ASSERT_TRUE(Db().Open());
    auto i = MakeInstrument("SHFE", "rb2505", "rb", "x");
    ASSERT_TRUE(Db().WriteInstrument(i));
    // Must follow the write: the index is what turns "rb2505" into "30#rb2505", the name the files
    // below carry.
    ASSERT_TRUE(Db().BuildInstrumentIndex());
    // Created in an order unlike the sorted one.
    for (const char* f : {"QuoteData/abcdefgh/30#rb2505.tick", "QuoteData/20250102/30#rb2505.tick",
                          "QuoteData/202501030/30#rb2505.tick", "QuoteData/20250101/0#xx2505.tick",
                          "QuoteData/20250102/29#m2505.tick", "QuoteData/20250102/.tick",
                          "QuoteData/20250102/28#AP505.TICK", "QuoteData/20250102/30#ag2506.sec5",
                          "QuoteData/20250102/bad\"key.tick", "QuoteData/20250102/ctl\x01key.tick",
                          "Sec5KData/20250102/30#rb2505.sec5", "Sec5KData/2025010x/30#rb2505.sec5",
                          "DayKData/30#rb2505.day", "DayKData/29#m2505.day", "DayKData/old.day.bak",
                          "Min1KData/30#rb2505.min1", "Min5KData/47#IF2506.min5"})
      Touch(f);
    // Folders with matching extensions; the expected lists lack them, so only files may count.
    fs::create_directories(dataDir_ + "/QuoteData/20250102/dir.tick");
    fs::create_directories(dataDir_ + "/DayKData/sub.day");
    fs::create_directories(dataDir_ + "/QuoteData/20250103");  // a day without that instrument
  }
  void Touch(const std::string& relative) {
    fs::path p = fs::path(dataDir_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
};

TEST_F(DataScansTest, DaysOfOneInstrument) {
  char* out = nullptr;
  int32_t n = ListTickDays(DataDirectory(), "rb2505", &out);
  // "abcdefgh" counts because the length alone is tested here, while the nine-character
  // "202501030" drops out. Letters sort after digits bytewise.
  EXPECT_EQ(Days(n, out), "20250102,abcdefgh,");
  n = ListTickDays(DataDirectory(), "30#rb2505", &out);  // a StateKey as the readers take it
  EXPECT_EQ(Days(n, out), "20250102,abcdefgh,");
  n = ListTickDays(DataDirectory(), "xx2505", &out);  // unknown to the index: market number 0
  EXPECT_EQ(Days(n, out), "20250101,");
  n = ListSec5Days(DataDirectory(), "rb2505", &out);
  EXPECT_EQ(Days(n, out), "20250102,2025010x,");
  for (const char* refused : {"", "../rb2505", "a\\b", "c:rb", "rb\"2505"}) {
    // A non-null dummy that must never be dereferenced or freed; it proves that a refusal still
    // resets the pointer.
    out = reinterpret_cast<char*>(1);
    EXPECT_EQ(ListTickDays(DataDirectory(), refused, &out), 0) << refused;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(ListTickDays(DataDirectory(), nullptr, &out), 0);
}

TEST_F(DataScansTest, DayFoldersAreEightDigits) {
  char* out = nullptr;
  int32_t n = ListDataDays(DataDirectory(), true, &out);
  // 20250103 is empty and still listed, since this listing looks at folder names and not at their
  // files.
  EXPECT_EQ(Days(n, out), "20250101,20250102,20250103,");
  n = ListDataDays(DataDirectory(), false, &out);
  EXPECT_EQ(Days(n, out), "20250102,");
}

TEST_F(DataScansTest, KeysOfOneDayAndOfBarFiles) {
  char* out = nullptr;
  int32_t n = ListDayInstruments(DataDirectory(), true, "20250102", &out);
  EXPECT_EQ(n, 2);
  // The empty key, the upper-case extension, the .sec5 file, the quote and control-byte names and
  // the folder all drop out, leaving two.
  EXPECT_EQ(Keys(n, out), "29#m2505,30#rb2505,");
  n = ListDayInstruments(DataDirectory(), false, "20250102", &out);
  EXPECT_EQ(Keys(n, out), "30#rb2505,");
  EXPECT_EQ(ListDayInstruments(DataDirectory(), true, "2025010", &out), 0);
  EXPECT_EQ(ListDayInstruments(DataDirectory(), true, "20259999", &out), 0);  // no such folder
  n = ListKlineInstruments(DataDirectory(), "day", &out);
  EXPECT_EQ(Keys(n, out), "29#m2505,30#rb2505,");
  n = ListKlineInstruments(DataDirectory(), "min1", &out);
  EXPECT_EQ(Keys(n, out), "30#rb2505,");
  n = ListKlineInstruments(DataDirectory(), "min5", &out);
  EXPECT_EQ(Keys(n, out), "47#IF2506,");
  EXPECT_EQ(ListKlineInstruments(DataDirectory(), "Day", &out), 0);
  EXPECT_EQ(ListKlineInstruments(DataDirectory(), nullptr, &out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST_F(DataScansTest, MissingDataRootGivesNothing) {
  // The fixture's files stay where they were, so zero entries show that the listings follow the
  // directory passed in.
  testing::SetInstalledDataDirectory(tmp_.Join("elsewhere"));
  char* out = nullptr;
  EXPECT_EQ(ListDataDays(DataDirectory(), true, &out), 0);
  EXPECT_EQ(ListKlineInstruments(DataDirectory(), "day", &out), 0);
  EXPECT_EQ(ListTickDays(DataDirectory(), "rb2505", &out), 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace ostrevin::testing
