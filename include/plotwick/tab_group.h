// Tab bar (kind 201): a self-drawn bar of named items, one of them selected,
// laid out side by side, one under the other, as columns of vertical text or
// as stacked sections of given heights. The selection is remembered in
// Plotwick.ini ("NowID" + id, section "TabGroup") and reported to the host.
// GUI thread only. Item numbers are 1-based; a number outside 1..count makes
// an operation do nothing and return its "none" value. Texts are GBK.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "plotwick/plotwick.h"

class QWidget;

// Called after every selection with (bar id, item), on the GUI thread.
using TabSelectCallback = std::function<void(int id, int item)>;

struct TabGroupCreateArgs {
  QWidget* parent = nullptr;
  int32_t id = 0;
  TabSelectCallback callback;              // empty: none
  const char* names = "";                  // "a|b*|c": "*" marks an item (never clicked)
  std::optional<RectRecord> bounds;        // none: laid out at the first resize
  const char* sizes = "";                  // "|" pixel sizes, -1 the rest; non-empty: sized sections
  std::optional<int32_t> underline;        // mark the selection by a bar, no frame
  std::optional<int32_t> itemHeight;       // 22
  std::optional<int32_t> fontSize;         // points of "微软雅黑"; none: the library's 10-point font
  std::optional<uint32_t> backgroundColor; // 0
  std::optional<uint32_t> lineColor;       // RGB(128,128,128); also fills the selected item
  std::optional<uint32_t> textColor;       // 0
  std::optional<uint32_t> selectedTextColor;  // 0
  std::optional<uint32_t> hoverTextColor;  // the selected text colour
  std::optional<int32_t> markerSide;       // 1: top / left; else bottom / right
  std::optional<int32_t> vertical;         // items one under the other
  std::optional<int32_t> verticalText;     // columns of characters
};

struct TabItemSpan {
  int32_t top = 0;
  int32_t size = 0;
};

// Operations in slot order (0 and 1 are PlotwickObject's Destroy and Clone).
class TabGroup : public PlotwickObject {
 public:
  // 2: the surface's events as Win32 messages; 1 = consumed.
  virtual intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  virtual void PushData(const char* text, int32_t flag) = 0;  // no effect
  virtual void Create(const TabGroupCreateArgs& args) = 0;
  virtual QWidget* GetHandle() = 0;  // null once the window is gone
  // "|"-separated texts and decimal colours drawn after the item.
  virtual void SetSubItems(int32_t item, const char* texts, const char* colors) = 0;
  // (y1, y2 - item height); a sized section: (top, size); (0, 0) out of range.
  virtual TabItemSpan GetItemSpan(int32_t item) = 0;
  virtual void SetItemData(int32_t item, int32_t value) = 0;
  virtual std::string GetItemText(int32_t item) = 0;
  virtual int32_t GetItemValue(int32_t item) = 0;
  virtual int32_t SetItemText(int32_t item, const char* text) = 0;  // 1 replaced, 0 out of range
  virtual void AppendItems(const char* names, const char* values) = 0;
  virtual int32_t GetSelected() = 0;  // may be a saved number beyond the count
  virtual int32_t GetItemCount() = 0;
  virtual void ClearItems() = 0;
  virtual void SelectItem(int32_t item) = 0;
  virtual void Refresh() = 0;
  virtual bool IsCreated() = 0;
  virtual void SetBounds(const RectRecord& bounds) = 0;
  virtual void AddLinkedObject(int32_t value) = 0;
  // Reselect flag and a second flag (omitted: 0).
  virtual void SetItemFlags(int32_t item, std::optional<int32_t> reselect, std::optional<int32_t> second) = 0;
  virtual void SetItems(const char* names) = 0;  // empty: no change
  virtual void Repaint() = 0;
  virtual void DrawSizedItems() = 0;
  virtual void DrawSubItems(int32_t item) = 0;
  virtual void DrawItems() = 0;
  virtual int32_t OnClick(int32_t x, int32_t y) = 0;      // 0 outside the bounds
  virtual int32_t OnKey(int32_t virtualKey) = 0;          // 0 for keys it does not use
  virtual void OnItemSelected(int32_t item) = 0;          // hook run by SelectItem
  virtual int32_t OnMouseMove(int32_t x, int32_t y) = 0;  // 0 outside the hover area

 protected:
  ~TabGroup() = default;
};
