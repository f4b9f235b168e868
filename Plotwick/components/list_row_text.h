// The row format of the list: cells separated by "|"; a cell "text@colour"
// is drawn in that colour (a decimal COLORREF); a cell "upper/lower" is drawn
// on two lines; an "@_key" marker ends the row, names it and is not drawn.
// Every separator is found on GBK character starts only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace plotwick {

struct ListCell {
  std::string_view upper;  // the whole text, or the first line of a two-line cell
  std::string_view lower;  // the second line
  bool twoLines = false;
  bool coloured = false;   // colour holds the cell's own colour
  uint32_t colour = 0;     // COLORREF; a colour that is not a number is 0 (black)
};

// The row's key: from its first "@_" to the end ("@_" included); without a
// marker the text of cell keyColumn (1-based) when keyColumn > 0 and the row
// has that cell; else empty (no key).
std::string_view ListRowKey(std::string_view row, int keyColumn);

// What is drawn of a row: the text before its first "@_".
std::string_view ListRowDrawnText(std::string_view row);

ListCell ParseListCell(std::string_view cell);

// The drawn cells of a row, in column order, replacing the contents of cells.
void ParseListRow(std::string_view row, std::vector<ListCell>* cells);

// The same for the row after its conversion to UTF-8, where the markers can
// be found bytewise (drawing converts a row once, then splits it).
void ParseListRowUtf8(std::string_view row, std::vector<ListCell>* cells);

}  // namespace plotwick
