#include "common/gbk_text.h"

#include <gtest/gtest.h>

namespace ostrevin {
namespace {

// 東 is 96 7C and 園 is 88 40: their trail bytes are '|' and '@'.
const std::string kDong = "\x96\x7C";
const std::string kYuan = "\x88\x40";

TEST(GbkText, SplitOnlyAtCharacterStarts) {
  struct Case { std::string text; std::vector<std::string> pieces; };
  const Case cases[] = {
      {"", {""}},
      {"a|b||c|", {"a", "b", "", "c", ""}},
      {kDong + "|x", {kDong, "x"}},
      {"a" + kDong + kDong + "|" + kDong, {"a" + kDong + kDong, kDong}},
      {"\x81", {"\x81"}},  // a lone lead byte at the end is a byte of its own
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (std::string_view p : GbkSplit(c.text, '|')) got.emplace_back(p);
    EXPECT_EQ(got, c.pieces) << c.text;
  }
}

TEST(GbkText, FindSkipsTrailBytes) {
  EXPECT_EQ(GbkFind(kYuan + "_x", "@_"), std::string_view::npos);
  EXPECT_EQ(GbkFind(kYuan + "@_x", "@_"), 2u);
  EXPECT_EQ(GbkFind("ab@c@d", "@", 3), 4u);
  EXPECT_EQ(GbkFind("abc", ""), 0u);
  // A needle's letter must not match the trail of a two-byte character.
  EXPECT_EQ(GbkFindNoCase("\xB0" "A" "x", "ax"), std::string_view::npos);
  EXPECT_EQ(GbkFindNoCase("xx@_CU2501c", "@_cu2501C"), 2u);
  EXPECT_EQ(GbkFindNoCase(kYuan + "ab", kYuan + "AB"), 0u);
}

TEST(GbkText, CountsAndCutsWholeCharacters) {
  const std::string s = "a" + kDong + "b" + kYuan;
  EXPECT_EQ(GbkCharCount(s), 4u);
  EXPECT_EQ(GbkCharsLength(s, 0), 0u);
  EXPECT_EQ(GbkCharsLength(s, 2), 3u);
  EXPECT_EQ(GbkCharsLength(s, 4), 6u);
  EXPECT_EQ(GbkCharsLength(s, 9), 6u);
}

}  // namespace
}  // namespace ostrevin
