// What every data-file reader answers for the same kinds of damage: the
// status's code and the file's path, and a line for each failure but the
// quiet ones; nothing is logged by the reader itself.
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/storage_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/storage_test_util.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

using testing::Bytes;

// Ties one kind of data file to what the damage cases need: its path, the offsets to damage, and a
// callback that reads it back and reports the number of records.
struct Reader {
  const char* name;
  std::string path;
  // Used to cut a file one byte short of its header, and also to tell the minute file from the
  // other three kinds.
  size_t headerBytes;
  size_t recordSizeAt;  // offset of the record size field
  // The width differs by kind: four bytes in the common header at 154, a single byte in the minute
  // header at 145.
  size_t recordSizeWidth;
  std::function<StorageStatus(int32_t* found)> read;
};

class StorageStatusTest : public testing::StorageTest {
 protected:
  // One good file of each kind with two records, and its reader.
  std::vector<Reader> Readers() {
    std::vector<Reader> readers;
    // The file is stored under the key "30#rb2605", while the callbacks ask for plain "rb2605", so
    // each read also has to resolve the code to this same path.
    const std::string tick = BuildDataFilePath(DataDirectory(), "tick", "30#rb2605", "20260105", true).path;
    int32_t count = 0;
    EXPECT_TRUE(WriteTickFile(tick.c_str(), std::vector<TickRecord>{testing::Tick(1), testing::Tick(2)}, &count,
                              "rb2605", "20260105")
                    .ok());
    // The count is an input as well as an output here: 0 asks for all ticks, where a positive
    // value would limit the read. A failed read leaves the array null, so the delete[] needs no
    // check.
    readers.push_back({"tick", tick, 186, 154, 4, [](int32_t* found) {
                         TickRecord* out = nullptr;
                         *found = 0;
                         StorageStatus st = ReadTickFile(DataDirectory(), "rb2605", "20260105", found, &out);
                         delete[] out;
                         return st;
                       }});
    const std::string sec5 = BuildDataFilePath(DataDirectory(), "sec5", "30#rb2605", "20260105", true).path;
    EXPECT_TRUE(WriteSec5File(sec5.c_str(), "rb2605", "20260105", std::vector<KlineBar>{testing::Bar(5)},
                              testing::Bar(10), &count)
                    .ok());
    readers.push_back({"sec5", sec5, 186, 154, 4, [](int32_t* found) {
                         KlineBar* out = nullptr;
                         *found = 0;
                         StorageStatus st = ReadSec5File(DataDirectory(), "rb2605", "20260105", found, &out);
                         delete[] out;
                         return st;
                       }});
    const std::string day = BuildDataFilePath(DataDirectory(), "dayk", "30#rb2605", "", true).path;
    // Each call adds one bar, so two trading days give the two records that the closing check
    // expects.
    for (int d : {5, 6})
      EXPECT_TRUE(WriteDayKFile(day.c_str(), "rb2605", {}, testing::Bar(CstMidnightEpoch(2026, 1, d))).ok());
    readers.push_back({"day", day, 186, 154, 4, [](int32_t* found) {
                         KlineBar* out = nullptr;
                         StorageStatus st = GetDayKlineData(DataDirectory(), "rb2605", 0, 0, &out, found);
                         delete[] out;
                         return st;
                       }});
    const std::string min1 = BuildDataFilePath(DataDirectory(), "min1k", "30#rb2605", "", true).path;
    EXPECT_TRUE(WriteMinKFile(min1.c_str(), "rb2605", "20260105", std::vector<KlineBar>{testing::Bar(60)},
                              testing::Bar(120), 0)
                    .ok());
    // The minute file has its own header layout, hence a different header length and a different
    // place for the record size.
    readers.push_back({"min1", min1, kMinuteFileHeaderBytes, 145, 1, [](int32_t* found) {
                         KlineBar* out = nullptr;
                         StorageStatus st = GetMinNKlineData(DataDirectory(), 0, "rb2605", "", 0, 0, &out, found);
                         delete[] out;
                         return st;
                       }});
    return readers;
  }
};

// Runs each damage case against each reader from the same good bytes, then restores the file and
// reads it once more.
TEST_F(StorageStatusTest, EveryReaderNamesWhatFailedAndTheFile) {
  for (const Reader& r : Readers()) {
    SCOPED_TRACE(r.name);
    const Bytes good = testing::ReadAll(r.path);
    // Guards the slices below, which step back one byte from the header's end and from the file's
    // end.
    ASSERT_GT(good.size(), r.headerBytes);
    // The file ends inside the last record: what the file holds whole is
    // read (the minute files keep a day's block whole or leave the day out).
    Bytes cutRecord(good.begin(), good.end() - 1);
    // With its last byte cut, the tick file is 186 + 2 * 110 - 1 = 405 bytes and still holds one
    // whole record, so the read is ok with 1. The minute reader drops the incomplete block and
    // answers kTruncated with 0.
    const bool minute = r.headerBytes == kMinuteFileHeaderBytes;
    struct Case {
      const char* name;
      // Captures the loop's locals by reference, so the cases must not outlive this pass over the
      // reader.
      std::function<void()> make;
      StorageCode code;
      int32_t found;
      bool damaged;
      bool line;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(r.path); }, StorageCode::kMissing, 0, false, true},
        {"empty", [&] { testing::WriteAll(r.path, Bytes()); }, StorageCode::kShortHeader, 0, true, true},
        {"short header", [&] { testing::WriteAll(r.path, Bytes(good.begin(), good.begin() + r.headerBytes - 1)); },
         StorageCode::kShortHeader, 0, true, true},
        {"foreign magic", [&] { testing::WriteAll(r.path, testing::With(good, 2, 'Q', 1)); },
         StorageCode::kForeignMagic, 0, true, true},
        {"record size", [&] { testing::WriteAll(r.path, testing::With(good, r.recordSizeAt, 63, r.recordSizeWidth)); },
         StorageCode::kRecordSize, 0, true, true},
        {"cut inside a record", [&] { testing::WriteAll(r.path, cutRecord); },
         minute ? StorageCode::kTruncated : StorageCode::kOk, minute ? 0 : 1, false, minute},
        {"a folder at its path",
         [&] {
           // A directory can't be created while a plain file has the name. The reader must answer
           // kIoError here, neither kMissing nor damage.
           std::filesystem::remove(r.path);
           std::filesystem::create_directory(r.path);
         },
         StorageCode::kIoError, 0, false, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.make();
      // Cleared after the damage is made, so any log line found later comes from the read itself.
      host_.Clear();
      // A count of -1 is no valid answer, so a day or minute reader that left it untouched would
      // fail the check. The tick and sec5 callbacks set it to 0 themselves.
      int32_t found = -1;
      // Kept in last_ because Lines() takes its text from there.
      last_ = r.read(&found);
      EXPECT_EQ(last_.code(), c.code) << last_.ToString();
      EXPECT_EQ(found, c.found);
      if (c.code != StorageCode::kOk) {
        EXPECT_EQ(last_.path(), r.path);
        EXPECT_EQ(last_.damaged(), c.damaged);
        EXPECT_EQ(!Lines().empty(), c.line);
      }
      EXPECT_TRUE(Logs().empty());
      // remove_all also takes away the directory of the last case, which would otherwise block the
      // rewrite below.
      std::filesystem::remove_all(r.path);
    }
    // Reading the restored bytes shows that the failures came from the damage and not from the
    // setup, and that no earlier read left the file unusable.
    testing::WriteAll(r.path, good);
    int32_t found = 0;
    EXPECT_TRUE(r.read(&found).ok());
    EXPECT_EQ(found, 2);
  }
}

}  // namespace
}  // namespace ostrevin
