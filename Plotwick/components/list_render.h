// Pure drawing of the list: everything the picture needs is copied into a
// ListRenderState under the list's lock, then drawn without it.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace plotwick {

class Canvas;

struct ListColours {
  uint32_t background, headerFill, headerText, headerLine, oddFill, evenFill, selectedFill, cellText,
      selectedCellText, grid, emptyBackground, scrollPen, trackFill, thumbFill, thumbFillDragging;
};
ListColours DarkListColours();
ListColours LightListColours();

struct ListRenderState {
  int width = 0, height = 0;
  int headerHeight = 0, rowHeight = 1;
  std::vector<QString> titles;
  std::vector<int32_t> widths;
  bool rowNumbers = false;
  int firstRow = 1;                 // number of rows[0] in the whole list
  std::vector<std::string> rows;    // GBK texts of the rows on screen, converted when drawn
  bool lastRowOnScreen = false;     // rows.back() is the list's last row
  int selectedRow = -1;
  bool empty = true;                // the list has no rows at all
  bool everEmpty = false;           // an empty list was drawn: clears use its colour
  QString emptyText;
  int thumbTop = 0, thumbHeight = 0;
  bool dragging = false;
  ListColours colours = DarkListColours();
};

void RenderList(const ListRenderState& state, Canvas& canvas);

}  // namespace plotwick
