#include "Plotwick/components/list_row_text.h"

#include "Plotwick/components/decimal.h"
#include "common/gbk_text.h"

namespace plotwick {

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

ListCell ParseListCell(std::string_view cell) {
  ListCell c;
  size_t at = ostrevin::GbkFind(cell, "@");
  std::string_view text = cell;
  if (at != std::string_view::npos) {
    c.coloured = true;
    c.colour = ParseDecimalOr0<uint32_t>(cell.substr(at + 1));
    text = cell.substr(0, at);
  }
  // Empty pieces count: "a/" is "a" over an empty line.
  size_t slash = ostrevin::GbkFind(text, "/");
  if (slash != std::string_view::npos) {
    c.twoLines = true;
    c.upper = text.substr(0, slash);
    std::string_view rest = text.substr(slash + 1);
    size_t next = ostrevin::GbkFind(rest, "/");
    c.lower = next == std::string_view::npos ? rest : rest.substr(0, next);
  } else {
    c.upper = text;
  }
  return c;
}

void ParseListRow(std::string_view row, std::vector<ListCell>* cells) {
  cells->clear();
  std::string_view drawn = ListRowDrawnText(row);
  if (drawn.empty()) return;
  for (std::string_view piece : ostrevin::GbkSplit(drawn, '|')) cells->push_back(ParseListCell(piece));
}

}  // namespace plotwick
