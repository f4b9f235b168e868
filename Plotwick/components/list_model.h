// The data side of the list, free of windows and locks: rows and their keys,
// the view (which rows are on screen), the selection, the scroll-bar
// geometry and the keys of the rows on screen. The list object holds its
// lock around every call. Rows are 1-based, as hosts count them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plotwick {

class ListModel {
 public:
  struct Row {
    std::string text;
    uint32_t keyOffset = 0;  // the row's key is text.substr(keyOffset, keyLength)
    uint32_t keyLength = 0;  // 0: no key
    bool upserted = false;   // appended by UpsertRow with a key (indexed by it)
    std::string_view key() const { return std::string_view(text).substr(keyOffset, keyLength); }
  };

  enum class Upsert { kAppended, kReplacedOnScreen, kReplacedOffScreen };

  struct Thumb {
    int top = 0;
    int height = 0;
  };

  static constexpr int kScrollBarWidth = 16;

  explicit ListModel(int keyColumn = 0) : keyColumn_(keyColumn) {}

  // The cell that keys rows without an "@_" marker; for rows added later.
  void set_key_column(int keyColumn) { keyColumn_ = keyColumn; }

  // --- geometry
  // A row height of 0 or less counts 1.
  void SetHeights(int headerHeight, int rowHeight);
  // The list's area; visibleRows = floor(body / rowHeight), at least 1.
  void SetSize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  int headerHeight() const { return headerHeight_; }
  int rowHeight() const { return rowHeight_; }
  int bodyHeight() const { return height_ - headerHeight_; }
  int visibleRows() const { return visibleRows_; }
  int lastVisibleRow() const { return last_; }

  // --- rows
  int rowCount() const { return static_cast<int>(rows_.size()); }
  const Row& row(int r) const { return rows_[r - 1]; }
  // Removes every row; the view and the selection go with them.
  void ClearRows();
  // Replaces the rows; the view shows the end; the selection is cleared.
  // These rows are never the target of UpsertRow.
  void SetRows(std::vector<std::string> rows);
  // Replaces the row UpsertRow appended with the same whole key (case
  // sensitive), else appends and moves the view to the end (reason 1).
  Upsert UpsertRow(std::string_view text);
  // A text starting "@_" removes the first row whose key is exactly that
  // text; any other non-empty text the first row containing it, letters
  // compared without regard to case. False when nothing matched.
  bool RemoveRow(std::string_view text);

  // --- view
  int firstRow() const;      // top row on screen (1 when there are no rows)
  int lastDrawnRow() const;  // bottom row on screen, 0 when none
  bool OnScreen(int r) const { return r >= firstRow() && r <= lastDrawnRow(); }
  // Up one row for direction 1, else down one; true when the view moved.
  bool ScrollLine(int direction);
  // Moves the view to the track position y; false when the list fits.
  bool PageTo(int y);
  bool HitThumb(int x, int y) const;
  bool HitTrack(int x, int y) const;
  void BeginThumbDrag(int y);
  // True when the view moved.
  bool DragThumb(int y);
  void EndThumbDrag() { dragging_ = false; }
  bool dragging() const { return dragging_; }
  Thumb thumb() const;

  // --- selection (follows its row)
  int selectedRow() const { return selected_; }
  std::string_view selectedText() const;
  // Out of range clears the selection; a row off screen becomes the top row.
  void SelectRow(int r);
  // A click at y: in the header clears the selection and gives 0; else
  // selects the row drawn there (-1 when none) and gives that number.
  int ClickAt(int y);

  // --- visible keys: the keys of the rows on screen, bottom row first, each
  // followed by ",". Recomputed by RefreshVisibleKeys (true when changed).
  bool RefreshVisibleKeys();
  const std::string& visibleKeys() const { return visibleKeys_; }
  // Why the view last changed: 1 append, 2 drag, 3 line; 0 otherwise.
  int changeReason() const { return changeReason_; }
  void ResetChangeReason() { changeReason_ = 0; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  Row MakeRow(std::string text) const;
  int ClampView(long long last) const;  // into visibleRows..rowCount (rowCount when it fits)

  int keyColumn_;
  int width_ = 0, height_ = 0;
  int headerHeight_ = 0, rowHeight_ = 1;
  int visibleRows_ = 1;
  int last_ = 0;
  int selected_ = -1;
  bool dragging_ = false;
  int grabOffset_ = 0;
  int changeReason_ = 0;
  std::vector<Row> rows_;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> upserted_;  // key -> 0-based index
  std::string visibleKeys_;
};

}  // namespace plotwick
