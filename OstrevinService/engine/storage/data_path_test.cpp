/*
 * Checks path building and the header layout against a temporary data directory supplied by the
 * StorageTest fixture. The path tests compare complete paths, the refusal texts and the length
 * limit on both sides of its boundary. They pass DataDirectory() as the root, so a test that needs
 * another root installs it first. The last test covers reader keys and sends a header through the
 * encoder, checking the bytes with a separate helper as well as with the matching decoder.
 */
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/data_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "OstrevinService/engine/storage/storage_test_util.h"
#include "OstrevinService/test_support/installed_data_directory.h"

namespace ostrevin {
namespace {

using testing::StorageTest;
namespace fs = std::filesystem;

class DataPathTest : public StorageTest {};

TEST_F(DataPathTest, KindsFoldersAndExtensions) {
  const std::string root = dir_.path() + "/data";
  struct Case {
    const char* type;
    const char* key;
    const char* day;
    std::string want;
  } cases[] = {
      {"tick", "30#rb2605", "20260105", root + "/QuoteData/20260105/30#rb2605.tick"},
      {"sec5", "30#rb2605", "20260105", root + "/Sec5KData/20260105/30#rb2605.sec5"},
      {"min1k", "30#rb2605", "", root + "/Min1KData/30#rb2605.min1"},
      {"min5k", "30#rb2605", "20260105", root + "/Min5KData/30#rb2605.min5"},
      {"dayk", "30#rb2605", "", root + "/DayKData/30#rb2605.day"},
      {"dayk", "", "", root + "/DayKData"},
      {"tick", "", "20260105", root + "/QuoteData/20260105"},
  };
  // The min5k row passes a day and expects none in the path, since only tick and sec5 use it. The
  // rows with an empty key expect the bare folder.
  for (const Case& c : cases) EXPECT_EQ(BuildDataFilePath(DataDirectory(), c.type, c.key, c.day, false).path, c.want) << c.type;
  // A trailing separator of the data directory is not doubled.
  testing::SetInstalledDataDirectory(root + "/");
  EXPECT_EQ(BuildDataFilePath(DataDirectory(), "dayk", "30#rb2605", "", false).path, root + "/DayKData/30#rb2605.day");
}

TEST_F(DataPathTest, RefusalsAreStatusesWithTheirLine) {
  // Each text needs to be only a part of the line, so the path-character cases can share the
  // common prefix. "2026/105" has eight characters but not eight digits, which shows that length
  // alone is not enough.
  struct Case {
    const char* type;
    const char* key;
    const char* day;
    const char* text;
  } cases[] = {
      {"", "k", "20260105", "dataType不能为空"},
      {"Tick", "k", "20260105", "非法dataType，仅支持tick/sec5/min1k/min5k/dayk"},
      {"DAYK", "k", "", "非法dataType"},
      {"tick", "k", "", "tick类型数据必须传入有效交易日YYYYMMDD，不允许空"},
      {"sec5", "k", "2026010", "sec5类型数据必须传入有效交易日YYYYMMDD，不允许空"},
      {"tick", "k", "2026/105", "tick类型数据必须传入有效交易日"},
      {"tick", "k", "../../../x", "tick类型数据必须传入有效交易日"},
      {"dayk", "..", "", "生成数据文件路径失败"},
      {"dayk", ".", "", "生成数据文件路径失败"},
      {"dayk", "a\\b", "", "生成数据文件路径失败"},
      {"dayk", "../etc", "", "生成数据文件路径失败"},
      {"min1k", "c:x", "", "生成数据文件路径失败"},
  };
  for (const Case& c : cases) {
    // Clearing the recorded log per case makes the Logs() check below speak for this call alone.
    host_.Clear();
    const DataFilePath r = BuildDataFilePath(DataDirectory(), c.type, c.key, c.day, false);
    EXPECT_EQ(r.status.code(), StorageCode::kInvalidArgument) << c.type << " " << c.key;
    EXPECT_TRUE(r.path.empty());
    const std::string line = AnsiToUtf8(r.status.line());
    // rfind with position 0 can match only at the start, so this asserts a prefix.
    EXPECT_EQ(line.rfind("QVAPI错误：生成数据文件路径失败：", 0), 0u) << line;
    EXPECT_NE(line.find(c.text), std::string::npos) << line;
    EXPECT_EQ(line, "QVAPI错误：生成数据文件路径失败：" + DataPathRefusalReason(r.status));
    EXPECT_TRUE(Logs().empty()) << "the caller writes the line";
  }
  EXPECT_EQ(DataPathRefusalReason(BuildDataFilePath(DataDirectory(), "tick", "k", "", false).status),
            "tick类型数据必须传入有效交易日YYYYMMDD，不允许空");
}

TEST_F(DataPathTest, CreatesFoldersAndLimitsTheLength) {
  // An empty key with createFolders set returns the folder itself, which must exist by then.
  std::string folder = BuildDataFilePath(DataDirectory(), "tick", "", "20260105", true).path;
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(BuildDataFilePath(DataDirectory(), "min1k", "30#rb2605", "", true).status.ok());
  EXPECT_TRUE(fs::is_directory(dir_.path() + "/data/Min1KData"));

  // Total length: root + "/DayKData/" + key + ".day".
  const std::string root = dir_.path() + "/data";
  // The 4 is the length of ".day"; what remains up to 259 or 260 bytes is filled by the key.
  const size_t fixed = root.size() + std::string("/DayKData/").size() + 4;
  std::string key259(259 - fixed, 'k'), key260(260 - fixed, 'k');
  // 259 bytes is the longest path accepted and 260 the shortest refused, so the two keys differ by
  // a single character.
  EXPECT_EQ(BuildDataFilePath(DataDirectory(), "dayk", key259.c_str(), "", false).path.size(), 259u);
  EXPECT_EQ(DataPathRefusalReason(BuildDataFilePath(DataDirectory(), "dayk", key260.c_str(), "", true).status), "文件路径超长");
  EXPECT_TRUE(fs::is_directory(root + "/DayKData"));  // folders come before the length check

  // A Chinese key counts as GBK (two bytes a character), not as UTF-8.
  std::string wide;
  for (size_t i = 0; i < key259.size() / 2; ++i) wide += "螺";
  // The character takes three bytes in UTF-8 and two in GBK, so the GBK path stays within 259
  // bytes. This assertion makes sure the UTF-8 path does reach 260; otherwise the next check would
  // pass under either way of counting.
  ASSERT_GE(fixed + wide.size(), 260u);
  EXPECT_TRUE(BuildDataFilePath(DataDirectory(), "dayk", Utf8ToAnsi(wide).c_str(), "", false).status.ok());

  // Together with "/QuoteData/20260105" this adds 270 bytes to root, so the folder alone is too
  // long and the refusal is the one for the root directory.
  testing::SetInstalledDataDirectory(root + "/" + std::string(250, 'r'));
  EXPECT_EQ(DataPathRefusalReason(BuildDataFilePath(DataDirectory(), "tick", "", "20260105", false).status), "根目录路径超长");
}

TEST_F(DataPathTest, ReaderKeysAndHeaderLayout) {
  std::string instrument;
  // The exchange part is supplied by MakeStateKey: "rb2605" gets 30, while "zz999" further down
  // gets 0.
  EXPECT_EQ(ResolveReaderKey("rb2605", &instrument), "30#rb2605");
  EXPECT_EQ(instrument, "rb2605");
  EXPECT_EQ(ResolveReaderKey("30#rb2605", &instrument), "30#rb2605");
  EXPECT_EQ(instrument, "rb2605");
  EXPECT_EQ(ResolveReaderKey("zz999", &instrument), "0#zz999");

  DataFileHeader h = MakeDataFileHeader(kSec5Magic, "rb2605", "20260105", 64);
  // All bytes of the value differ, so a swapped or shifted byte cannot go unnoticed.
  h.recordCount = 0x01020304;
  h.lastWriteTime = 0x1122334455667788;
  uint8_t raw[kDataFileHeaderBytes];
  EncodeDataFileHeader(h, raw);
  testing::Bytes b(raw, raw + sizeof raw);
  testing::DecodedHeader d = testing::DecodeHeader(b);
  EXPECT_EQ(d.magic, "V202604_S5Kline");
  EXPECT_EQ(d.key, "rb2605");
  EXPECT_EQ(d.tradingDay, "20260105");
  EXPECT_EQ(d.recordSize, 64);
  EXPECT_EQ(d.recordCount, 0x01020304);
  EXPECT_EQ(d.lastWrite, 0x1122334455667788);
  EXPECT_TRUE(d.reservedZero);
  EXPECT_EQ(b[158], 0x04);  // little-endian
  DataFileHeader back = DecodeDataFileHeader(raw);
  // Comparing raw memory works because the struct is packed and MakeDataFileHeader zeroed it,
  // leaving no undefined bytes.
  EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
}

}  // namespace
}  // namespace ostrevin
