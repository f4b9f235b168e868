#include "common/ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/codepage.h"

namespace ostrevin {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ini_file_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/Plotwick.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Put(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string Get() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_, path_;
};

TEST_F(IniFileTest, MissingFileReadsEmptyAndWriteCreatesIt) {
  IniFile ini(path_);
  EXPECT_EQ(ini.Read("TabGroup", "NowID100"), "");
  ASSERT_TRUE(ini.Write("TabGroup", "NowID100", "3"));
  EXPECT_EQ(ini.Read("TabGroup", "NowID100"), "3");
  EXPECT_EQ(Get(), "[TabGroup]\nNowID100=3\n");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(IniFileTest, NamesIgnoreCaseValuesAreRawAndLineEndsEitherWay) {
  Put("; note\r\n[Other]\r\nkey=other\r\n[ tabgroup ]\r\n  NOWID1 =  a=b \"q\" \r\nx=1\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.Read("TabGroup", "nowid1"), "  a=b \"q\" ");
  EXPECT_EQ(ini.Read("Other", "KEY"), "other");
  EXPECT_EQ(ini.Read("TabGroup", "key"), "");
  EXPECT_EQ(ini.Read("Missing", "x"), "");
  // A write keeps the file's CRLF ends, the other lines and the key's place.
  ASSERT_TRUE(ini.Write("TABGROUP", "NowId1", "2"));
  ASSERT_TRUE(ini.Write("tabgroup", "y", "9"));
  EXPECT_EQ(Get(), "; note\r\n[Other]\r\nkey=other\r\n[ tabgroup ]\r\nNowId1=2\r\nx=1\r\ny=9\r\n");
}

TEST_F(IniFileTest, ValuesKeepTheirBlanksWhateverTheLineEnd) {
  // A flag written by hand as "1 " must not read as "1"; only the line end
  // is not part of a value.
  struct Case {
    const char* line;
    const char* value;
  };
  const Case cases[] = {
      {"k=1 ", "1 "}, {"k= 1", " 1"}, {"k = 1", " 1"}, {" k =1", "1"}, {"k=\t1\t", "\t1\t"},
      {"k=", ""},     {"k= ", " "},
  };
  IniFile ini(path_);
  for (const Case& c : cases) {
    for (const char* eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::string(c.line) + (eol[0] == '\r' ? " CRLF" : " LF"));
      Put(std::string("[S]") + eol + c.line + eol + "after=x" + eol);
      EXPECT_EQ(ini.Read("S", "K"), c.value);
      EXPECT_EQ(ini.Read("S", "after"), "x");
      Put(std::string("[S]") + eol + c.line);  // last line without an end
      EXPECT_EQ(ini.Read("S", "K"), c.value);
    }
  }
  // What is written comes back byte for byte, and other lines keep theirs.
  Put("[S]\nk=1 \n");
  ASSERT_TRUE(ini.Write("S", "j", " 0 "));
  EXPECT_EQ(ini.Read("S", "j"), " 0 ");
  EXPECT_EQ(ini.Read("S", "k"), "1 ");
  EXPECT_EQ(Get(), "[S]\nk=1 \nj= 0 \n");
}

TEST_F(IniFileTest, GbkAtTheInterfaceUtf8OnDiskGbkFileRead) {
  const std::string codeGbk = Utf8ToAnsi("螺纹钢2501");
  const std::string sectionGbk = Utf8ToAnsi("行情");
  IniFile ini(path_);
  ASSERT_TRUE(ini.Write(sectionGbk, "MarketCode1", codeGbk));
  EXPECT_EQ(Get(), "[行情]\nMarketCode1=螺纹钢2501\n");
  EXPECT_EQ(ini.Read(sectionGbk, "marketcode1"), codeGbk);

  // A file written in GBK by an older tool reads the same and becomes UTF-8
  // on the next write.
  Put(Utf8ToAnsi("[行情]\r\nMarketCode1=铁矿石\r\n"));
  EXPECT_EQ(ini.Read(sectionGbk, "MarketCode1"), Utf8ToAnsi("铁矿石"));
  ASSERT_TRUE(ini.Write(sectionGbk, "MarketCode2", "x"));
  EXPECT_EQ(Get(), "[行情]\r\nMarketCode1=铁矿石\r\nMarketCode2=x\r\n");
}

TEST_F(IniFileTest, InputCannotAddLinesOrBreakNames) {
  IniFile ini(path_);
  ASSERT_TRUE(ini.Write("A", "k", "v\r\n[B]\nevil=1"));
  EXPECT_EQ(ini.Read("B", "evil"), "");
  EXPECT_EQ(ini.Read("A", "k"), "v  [B] evil=1");
  EXPECT_FALSE(ini.Write("A]", "k", "v"));
  EXPECT_FALSE(ini.Write("A", "k=x", "v"));
  EXPECT_FALSE(ini.Write("A", "k\n", "v"));
  EXPECT_FALSE(ini.Write("", "k", "v"));
  EXPECT_FALSE(ini.Write("A", "", "v"));
  EXPECT_EQ(Get(), "[A]\nk=v  [B] evil=1\n");
}

TEST_F(IniFileTest, UnwritableFolderFailsAndLeavesNothing) {
  IniFile ini(dir_ + "/no/such/folder/Plotwick.ini");
  EXPECT_FALSE(ini.Write("A", "k", "v"));
  EXPECT_EQ(ini.Read("A", "k"), "");
}

TEST_F(IniFileTest, FourWritersLoseNothing) {
  // Each thread has its own object, as separate processes would: only the
  // folder lock keeps their read-modify-write cycles apart.
  constexpr int kWriters = 4, kKeys = 50;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      IniFile ini(path_);
      for (int k = 0; k < kKeys; ++k)
        ASSERT_TRUE(ini.Write("S" + std::to_string(w % 2), "K" + std::to_string(w) + "_" + std::to_string(k),
                              std::to_string(k)));
    });
  }
  for (auto& t : threads) t.join();
  IniFile ini(path_);
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(ini.Read("S" + std::to_string(w % 2), "K" + std::to_string(w) + "_" + std::to_string(k)),
                std::to_string(k));
}

}  // namespace
}  // namespace ostrevin
