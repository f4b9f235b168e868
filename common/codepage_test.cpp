#include "common/codepage.h"

#include <gtest/gtest.h>

namespace ostrevin {
namespace {

TEST(Codepage, AsciiUnchangedBothWays) {
  EXPECT_EQ(AnsiToUtf8("rb2505 SHFE"), "rb2505 SHFE");
  EXPECT_EQ(Utf8ToAnsi("rb2505 SHFE"), "rb2505 SHFE");
  EXPECT_EQ(AnsiToUtf8(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(Utf8ToAnsi(""), "");
}

TEST(Codepage, ChineseRoundTrip) {
  const std::string gbk = "\xC9\xCF\xC6\xDA\xCB\xF9\xB8\xD6";  // four characters in GBK
  std::string utf8 = AnsiToUtf8(gbk);
  EXPECT_EQ(utf8.size(), 12u);
  EXPECT_EQ(utf8, "上期所钢");
  EXPECT_EQ(Utf8ToAnsi(utf8), gbk);
}

TEST(Codepage, StopsAtEmbeddedZero) {
  std::string s("ab\0cd", 5);
  EXPECT_EQ(AnsiToUtf8(std::string_view(s)), "ab");
  EXPECT_EQ(Utf8ToAnsi(std::string_view(s)), "ab");
}

TEST(Codepage, UnconvertibleBecomesQuestionMarkAndGoesOn) {
  EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a?b");   // emoji has no GBK form
  EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a?b");                // invalid UTF-8 byte
  EXPECT_EQ(AnsiToUtf8("a\x81" "\x20" "b"), "a? b");         // lead byte without a valid trail
  EXPECT_EQ(AnsiToUtf8("x\xC9"), "x?");                      // cut in the middle of a character
}

TEST(Codepage, GbkPrefixNeverSplitsACharacter) {
  const std::string gbk = "a\xC9\xCF\xC6\xDA";
  EXPECT_EQ(GbkPrefixLength(gbk, 5), 5u);
  EXPECT_EQ(GbkPrefixLength(gbk, 4), 3u);
  EXPECT_EQ(GbkPrefixLength(gbk, 2), 1u);
  EXPECT_EQ(GbkPrefixLength("\x81\x5C" "c", 2), 2u);  // 0x5C trail byte belongs to its lead
}

TEST(Codepage, LiteralIsInternedGbk) {
  const char* a = GbkLiteral("未知");
  EXPECT_EQ(a, GbkLiteral("未知"));
  EXPECT_EQ(std::string(a), "\xCE\xB4\xD6\xAA");
}

}  // namespace
}  // namespace ostrevin
