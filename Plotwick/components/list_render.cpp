/*
 * Paints one frame of the list from a ListRenderState, back to front: background and header, then
 * either the empty-list text or the rows with the scroll bar over them. The helpers share the
 * canvas, whose pen, font and text colour carry over from one to the next, so their order matters.
 * Each row is cut at its key marker, converted from GBK to UTF-8 and split into cells, which are
 * matched to the column widths by index.
 */
#include "Plotwick/components/list_render.h"

#include <QString>

#include "Plotwick/components/canvas.h"
#include "Plotwick/components/list_model.h"
#include "Plotwick/components/list_row_text.h"
#include "common/codepage.h"
#include "common/qt/colorref.h"

namespace plotwick {

namespace {

using ostrevin::Rgb;

const QString kFace = QStringLiteral("微软雅黑");
QString View(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

void DrawHeader(const ListRenderState& s, Canvas& c) {
  const ListColours& k = s.colours;
  int w = c.width(), h = c.height();
  c.FillRect(0, 0, w, h, s.everEmpty ? k.emptyBackground : k.background);
  c.FillRect(0, 0, w, s.headerHeight, k.headerFill);
  c.SetPen(k.headerLine);
  c.Line(0, 0, 0, h);
  c.SetFont(kFace, 9, /*bold=*/true);
  c.SetTextColor(k.headerText);
  int th = c.TextExtent(QStringLiteral("表")).height();
  int x = 0;
  for (size_t i = 0; i < s.titles.size(); ++i) {
    int width = i < s.widths.size() ? s.widths[i] : 0;
    c.TextOut(x + 5, (s.headerHeight - th) / 2, s.titles[i]);
    bool last = i + 1 == s.titles.size();
    // A width of -1 on the last column leaves it open to the right edge, so it gets no separator.
    if (!(last && width == -1)) c.Line(x + width, 0, x + width, s.headerHeight);
    x += width;
  }
  c.Line(0, s.headerHeight, w, s.headerHeight);
}

// Sets no font or colour: the text uses the bold face and header colour that DrawHeader left on
// the canvas.
void DrawEmpty(const ListRenderState& s, Canvas& c) {
  QSize size = c.TextExtent(s.emptyText);
  c.TextOut((c.width() - size.width()) / 2, (c.height() - s.headerHeight - size.height()) / 2, s.emptyText);
}

void DrawRows(const ListRenderState& s, Canvas& c) {
  const ListColours& k = s.colours;
  int w = c.width();
  c.SetFont(kFace, 9, /*bold=*/false);
  int th = c.TextExtent(QStringLiteral("表")).height();
  int rh = s.rowHeight;
  int y = s.headerHeight;
  std::vector<ListCell> cells;
  for (size_t i = 0; i < s.rows.size(); ++i) {
    int r = s.firstRow + static_cast<int>(i);
    bool selected = r == s.selectedRow;
    // i counts from the top of the screen, so an unselected top row gets oddFill whatever its
    // number, and the stripes stay put while scrolling.
    uint32_t fill = selected ? k.selectedFill : (i % 2 == 0 ? k.oddFill : k.evenFill);
    c.FillRect(0, y, w, y + rh, fill);
    // The row is converted once; in UTF-8 its markers are plain bytes.
    std::string utf8 = ostrevin::AnsiToUtf8(ListRowDrawnText(s.rows[i]));
    // The cells are views into utf8, and into number below; both must live until the row is drawn.
    ParseListRowUtf8(utf8, &cells);
    std::string number = std::to_string(r);
    // Shifts the row's own cells right by one, so widths must already start with a number column.
    if (s.rowNumbers) cells.insert(cells.begin(), ListCell{number, {}, false, false, 0});
    int x = 0;
    for (size_t j = 0; j < s.widths.size(); ++j) {
      if (j < cells.size()) {
        const ListCell& cell = cells[j];
        // A cell's own colour wins even over the selection, and only its low 24 bits count:
        // 16777471 draws as 255.
        c.SetTextColor(cell.coloured ? (cell.colour & 0xFFFFFF) : (selected ? k.selectedCellText : k.cellText));
        if (cell.twoLines) {
          // Each line is centred in its half of the row: with rh 40 and th 12 they start at y + 4
          // and y + 24.
          c.TextOut(x + 5, y + (rh / 2 - th) / 2, View(cell.upper));
          c.TextOut(x + 5, y + rh / 2 + (rh / 2 - th) / 2, View(cell.lower));
        } else {
          c.TextOut(x + 5, y + (rh - th) / 2, View(cell.upper));
        }
      }
      bool last = j + 1 == s.widths.size();
      if (!(last && s.widths[j] == -1)) {
        c.SetPen(k.grid);
        c.Line(x + s.widths[j], y, x + s.widths[j], y + rh);
      }
      x += s.widths[j];
    }
    c.SetPen(fill);
    c.Line(0, y + rh, w, y + rh);
    y += rh;
  }
  if (s.lastRowOnScreen) {
    c.SetPen(k.grid);
    c.Line(0, y, w, y);
  }
  c.SetPen(k.grid);
  c.Line(0, 0, 0, c.height());
  c.Line(0, c.height() - 1, w, c.height() - 1);
}

void DrawScrollBar(const ListRenderState& s, Canvas& c) {
  const ListColours& k = s.colours;
  int w = c.width(), h = c.height();
  int left = w - ListModel::kScrollBarWidth;
  c.SetPen(k.scrollPen);
  c.SetBrush(k.trackFill);
  c.Rectangle(left, s.headerHeight, w, h);
  c.SetBrush(s.dragging ? k.thumbFillDragging : k.thumbFill);
  c.RoundRect(left + 1, s.thumbTop + 1, w - 2, s.thumbTop + s.thumbHeight - 2, 3, 3);
  c.SetPen(k.grid);
  c.Line(0, h - 1, w, h - 1);
}

}  // namespace

ListColours DarkListColours() {
  // The values fill ListColours by position and share one type, so a swapped pair still compiles;
  // a new field needs its place in both palettes.
  return {Rgb(0, 0, 0),       Rgb(64, 64, 64),    Rgb(220, 220, 220), Rgb(128, 128, 128), Rgb(0, 0, 0),
          Rgb(32, 32, 32),    Rgb(0, 80, 160),    Rgb(223, 186, 9),   Rgb(255, 255, 255), Rgb(96, 96, 96),
          Rgb(28, 28, 28),    Rgb(68, 68, 68),    Rgb(28, 28, 28),    Rgb(68, 68, 68),    Rgb(88, 88, 88)};
}

ListColours LightListColours() {
  return {Rgb(255, 255, 255), Rgb(218, 218, 218), Rgb(16, 16, 16),    Rgb(96, 96, 96),    Rgb(255, 255, 255),
          Rgb(220, 220, 220), Rgb(156, 156, 156), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(96, 96, 96),
          Rgb(218, 218, 218), Rgb(168, 168, 168), Rgb(228, 228, 228), Rgb(168, 168, 168), Rgb(188, 188, 188)};
}

void RenderList(const ListRenderState& s, Canvas& c) {
  DrawHeader(s, c);
  if (s.empty) {
    DrawEmpty(s, c);
    return;
  }
  DrawRows(s, c);
  DrawScrollBar(s, c);
}

}  // namespace plotwick
