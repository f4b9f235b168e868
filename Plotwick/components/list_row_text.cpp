/*
 * Splits a list row into its key and its drawn cells. The results are views into the caller's
 * text, so that text must outlive them. One parser serves both encodings: the public functions
 * pass it the search that suits theirs, and it cuts off the key marker before splitting columns.
 */
#include "Plotwick/components/list_row_text.h"

#include "Plotwick/components/decimal.h"
#include "common/gbk_text.h"

namespace plotwick {

// A key column's cell is returned uncut, colour suffix included: column 2 of "a|b@255" gives
// "b@255".
std::string_view ListRowKey(std::string_view row, int keyColumn) {
  size_t at = ostrevin::GbkFind(row, "@_");
  if (at != std::string_view::npos) return row.substr(at);
  if (keyColumn <= 0) return {};
  std::vector<std::string_view> cells = ostrevin::GbkSplit(row, '|');
  if (cells.size() < static_cast<size_t>(keyColumn)) return {};
  return cells[keyColumn - 1];
}

std::string_view ListRowDrawnText(std::string_view row) {
  size_t at = ostrevin::GbkFind(row, "@_");
  return at == std::string_view::npos ? row : row.substr(0, at);
}

namespace {

using FindFn = size_t (*)(std::string_view text, std::string_view needle);

// A GBK trail byte can equal '|' or '@', so a bytewise search could cut a character in half.
size_t FindGbk(std::string_view text, std::string_view needle) { return ostrevin::GbkFind(text, needle); }
// In UTF-8 an ASCII byte is never part of another character.
size_t FindUtf8(std::string_view text, std::string_view needle) { return text.find(needle); }

ListCell ParseCell(std::string_view cell, FindFn find) {
  ListCell c;
  size_t at = find(cell, "@");
  std::string_view text = cell;
  if (at != std::string_view::npos) {
    c.coloured = true;
    // The colour must come off before the split at "/": otherwise "3500/3499@32768" would get
    // "3499@32768" as its lower line.
    c.colour = ParseDecimalOr0<uint32_t>(cell.substr(at + 1));
    text = cell.substr(0, at);
  }
  // Empty pieces count: "a/" is "a" over an empty line.
  size_t slash = find(text, "/");
  if (slash != std::string_view::npos) {
    c.twoLines = true;
    c.upper = text.substr(0, slash);
    std::string_view rest = text.substr(slash + 1);
    size_t next = find(rest, "/");
    c.lower = next == std::string_view::npos ? rest : rest.substr(0, next);
  } else {
    c.upper = text;
  }
  return c;
}

void ParseRow(std::string_view row, FindFn find, std::vector<ListCell>* cells) {
  cells->clear();
  size_t marker = find(row, "@_");
  std::string_view drawn = marker == std::string_view::npos ? row : row.substr(0, marker);
  // Without this return an empty row would yield one empty cell; "||" still yields three.
  if (drawn.empty()) return;
  while (true) {
    size_t bar = find(drawn, "|");
    cells->push_back(ParseCell(drawn.substr(0, bar), find));
    if (bar == std::string_view::npos) break;
    drawn.remove_prefix(bar + 1);
  }
}

}  // namespace

ListCell ParseListCell(std::string_view cell) { return ParseCell(cell, FindGbk); }

void ParseListRow(std::string_view row, std::vector<ListCell>* cells) { ParseRow(row, FindGbk, cells); }

void ParseListRowUtf8(std::string_view row, std::vector<ListCell>* cells) { ParseRow(row, FindUtf8, cells); }

}  // namespace plotwick
