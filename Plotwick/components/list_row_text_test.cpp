#include "Plotwick/components/list_row_text.h"

#include <gtest/gtest.h>

#include <string>

namespace plotwick {
namespace {

// Cells as "upper" or "upper/lower", with "#colour " in front of a coloured
// one, joined by " | ".
std::string Describe(std::string_view row) {
  std::vector<ListCell> cells;
  ParseListRow(row, &cells);
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += " | ";
    if (cells[i].coloured) out += "#" + std::to_string(cells[i].colour) + " ";
    out += cells[i].upper;
    if (cells[i].twoLines) out += "/" + std::string(cells[i].lower);
  }
  return out;
}

const std::string kDong = "\x96\x7C";  // 東: its trail byte is '|'
const std::string kYuan = "\x88\x40";  // 園: its trail byte is '@'

TEST(ListRowText, CellsColoursAndTwoLines) {
  struct Case { std::string row; std::string cells; };
  const Case cases[] = {
      {"a|b|c", "a | b | c"},
      {"up@255|plain", "#255 up | plain"},
      {"3500/3499", "3500/3499"},
      {"3500/3499@32768", "#32768 3500/3499"},      // colour taken off first, then two lines
      {"x@red", "#0 x"},                            // not a number: black
      {"x@12ab", "#0 x"},
      {"x@", "#0 x"},
      {"a/", "a/"},                                 // an empty lower line still counts
      {"a/b/c", "a/b"},                             // only the first two pieces
      {"||", " |  | "},
      {"", ""},
      {kDong + "|" + kYuan + "@255", kDong + " | #255 " + kYuan},
      {kYuan + kDong + "/" + kDong, kYuan + kDong + "/" + kDong},
      {"cu2501|100@_cu2501", "cu2501 | 100"},       // the key marker is not drawn
      {"a@255|b@_k|c", "#255 a | b"},               // the marker ends the row
      {kYuan + "_x|y", kYuan + "_x | y"},           // 園 then "_" is no marker
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.row), c.cells) << c.row;
}

TEST(ListRowText, Utf8FormParsesAsTheGbkForm) {
  // 東 in UTF-8 is E6 9D B1: no ASCII bytes inside it either.
  std::vector<ListCell> cells;
  ParseListRowUtf8("東|a/b@255|x@_k", &cells);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].upper, "東");
  EXPECT_EQ(cells[1].lower, "b");
  EXPECT_EQ(cells[1].colour, 255u);
  EXPECT_EQ(cells[2].upper, "x");
}

TEST(ListRowText, Keys) {
  struct Case { std::string row; int keyColumn; std::string key; };
  const Case cases[] = {
      {"a|b@_cu2501", 0, "@_cu2501"},
      {"a|b@_cu2501", 2, "@_cu2501"},        // the marker wins over the column
      {"a|b@_x@_y", 0, "@_x@_y"},            // from the first marker to the end
      {"a|b|c", 0, ""},
      {"a|b|c", 2, "b"},
      {"a|b|c", 4, ""},                       // fewer cells than the key column
      {"a|b|c", -1, ""},
      {kDong + "|b", 2, "b"},                 // 東's trail is no separator
      {kYuan + "_x", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ListRowKey(c.row, c.keyColumn), c.key) << c.row;
}

}  // namespace
}  // namespace plotwick
