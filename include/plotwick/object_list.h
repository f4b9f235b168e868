// List (kind 202): a header of column titles over text rows (cells "|",
// "text@colour", "upper/lower", an "@_key" marker ending a keyed row), with
// alternating shades, a selected row, optional row numbers and a drawn
// scroll bar. Any thread may call it: rows, view and selection change under
// the list's re-entrant lock on the caller's thread, and the GUI thread
// paints what is on screen. Texts are GBK. Rows are 1-based.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plotwick/plotwick.h"

class QWidget;
struct QuoteSnapshot;

// (list id, event, a, b); b is the address of a GBK text valid during the
// call. 513 row clicked (a: row or -1), 515 double click (a: selected row),
// both on the GUI thread; 441201 rows on screen changed (a: reason 1 append,
// 2 drag, 3 line, 0 other; b: their keys bottom row first, each followed by
// ","), on the thread whose call changed the view, inside the list's lock:
// the callback may call the list but must not wait for another thread that
// uses it, nor destroy the list.
using ListEventCallback = std::function<void(int id, int event, int a, intptr_t b)>;

struct ListCreateArgs {
  QWidget* parent = nullptr;
  int32_t id = 0;
  ListEventCallback callback;             // empty: no events
  const char* titles = "";                // "|"-separated
  const char* widths = "";                // "|"-separated pixels, -1 the rest
  int32_t headerHeight = 0;
  int32_t rowHeight = 0;
  std::optional<int32_t> keyColumn;       // 1-based cell keying rows without "@_"
  const char* emptyText = nullptr;        // null: "当前列表无记录！"
  std::optional<int32_t> rowNumbers;      // a "序号" column first
  std::optional<int32_t> lightTheme;
};

// Operations in slot order (0 and 1 are PlotwickObject's Destroy and Clone).
class ObjectList : public PlotwickObject {
 public:
  virtual intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  virtual void PushQuote(const QuoteSnapshot* quote) = 0;  // read, not kept
  virtual void Create(const ListCreateArgs& args) = 0;
  virtual bool IsCreated() = 0;
  virtual void ClearRows() = 0;
  virtual void SetColumns(const char* titles, const char* widths) = 0;  // also removes all rows
  virtual void SetRows(std::vector<std::string> rows) = 0;
  // Replaces the row this call appended earlier with the same whole key, or
  // appends and shows the end.
  virtual void UpsertRow(const char* row) = 0;
  virtual int32_t GetRowCount() = 0;
  virtual std::string GetVisibleKeys() = 0;
  virtual std::string GetSelectedText() = 0;  // as given, key included; empty: none
  virtual int32_t CopyRows(std::vector<std::string>* rows) = 0;
  virtual void SelectRow(int32_t row) = 0;
  // "@_key": the row with exactly that key; other texts: the first row
  // containing them, letters in any case.
  virtual void RemoveRow(const char* text) = 0;
  virtual void SetBounds(const RectRecord& bounds) = 0;
  virtual void SetEmptyText(const char* text) = 0;
  // "IF2501,IH2501": the quotes of these codes are routed to PushQuote, and
  // the codes are remembered ("ListViewCode" + id, section "ObjectList").
  virtual void SetViewCodes(const char* codes) = 0;
  virtual void Repaint() = 0;
  virtual void OnClick(int32_t x, int32_t y) = 0;
  virtual void NotifyDoubleClick() = 0;
  virtual void ScrollLine(int32_t direction) = 0;  // 1 up, else down
  virtual void DrawHeader() = 0;
  virtual void DrawRows() = 0;
  virtual void DrawScrollBar() = 0;
  virtual bool HitThumb(int32_t x, int32_t y) = 0;
  virtual bool HitTrack(int32_t x, int32_t y) = 0;
  virtual void BeginThumbDrag(int32_t y) = 0;
  virtual void DragThumb(int32_t y) = 0;
  virtual void PageTo(int32_t y) = 0;

 protected:
  ~ObjectList() = default;
};
