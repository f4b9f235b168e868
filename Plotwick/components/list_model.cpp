/*
 * Keeps the list's rows and works out which of them are on screen. The view is stored as one
 * number, last_, the 1-based bottom row; the top row, the thumb and click positions are derived
 * from it and visibleRows_. Row changes, scrolling and resizing move last_, mostly through
 * ClampView. upserted_ maps keys to 0-based positions in rows_, so whatever shifts rows must shift
 * those positions too.
 */
#include "Plotwick/components/list_model.h"

#include <algorithm>
#include <cmath>

#include "Plotwick/components/list_row_text.h"
#include "common/gbk_text.h"

namespace plotwick {

void ListModel::SetHeights(int headerHeight, int rowHeight) {
  headerHeight_ = headerHeight;
  rowHeight_ = rowHeight > 0 ? rowHeight : 1;  // a zero row height would divide by zero
  // visibleRows_ depends on both heights, so it is worked out again here.
  SetSize(width_, height_);
}

void ListModel::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  int body = bodyHeight();
  // A partly fitting row is not counted: a body of 480 with rows of 22 gives 21.
  visibleRows_ = body > 0 ? std::max(1, body / rowHeight_) : 1;
  // A bottom row above the last row that fits shows the same rows; keeping it
  // there keeps the thumb inside its track.
  if (last_ > 0) last_ = std::max(last_, std::min(visibleRows_, rowCount()));
}

ListModel::Row ListModel::MakeRow(std::string text) const {
  Row row;
  row.text = std::move(text);
  std::string_view key = ListRowKey(row.text, keyColumn_);
  if (!key.empty()) {
    // The key is kept as an offset because a view could dangle once the row's string is moved, as
    // happens when rows_ grows.
    row.keyOffset = static_cast<uint32_t>(key.data() - row.text.data());
    row.keyLength = static_cast<uint32_t>(key.size());
  }
  return row;
}

void ListModel::ClearRows() {
  rows_.clear();
  upserted_.clear();
  last_ = 0;
  selected_ = -1;
  dragging_ = false;
}

void ListModel::SetRows(std::vector<std::string> rows) {
  ClearRows();
  rows_.reserve(rows.size());
  for (std::string& text : rows) rows_.push_back(MakeRow(std::move(text)));
  // Rows set here stay out of upserted_, so a later UpsertRow with the same key appends a second
  // row.
  last_ = std::max(rowCount(), 1);
}

ListModel::Upsert ListModel::UpsertRow(std::string_view text) {
  std::string_view key = ListRowKey(text, keyColumn_);
  if (!key.empty()) {
    auto it = upserted_.find(key);
    if (it != upserted_.end()) {
      Row& row = rows_[it->second];
      // The key is the same, so only its place can move within the text.
      row.text.assign(text);
      row.keyOffset = static_cast<uint32_t>(key.data() - text.data());
      // A replaced row keeps its position, and neither the view nor changeReason_ changes. The
      // stored index is 0-based, hence the + 1.
      return OnScreen(it->second + 1) ? Upsert::kReplacedOnScreen : Upsert::kReplacedOffScreen;
    }
  }
  Row row = MakeRow(std::string(text));
  if (row.keyLength > 0) {
    row.upserted = true;
    // Must run before push_back: rowCount() is then still the 0-based index the new row will get.
    upserted_.emplace(std::string(row.key()), rowCount());
  }
  rows_.push_back(std::move(row));
  last_ = rowCount();
  changeReason_ = 1;
  return Upsert::kAppended;
}

bool ListModel::RemoveRow(std::string_view text) {
  if (text.empty()) return false;  // an empty text would match every row
  int found = -1;
  bool byKey = text.size() >= 2 && text[0] == '@' && text[1] == '_';
  for (int i = 0; i < rowCount() && found < 0; ++i) {
    if (byKey ? rows_[i].key() == text : ostrevin::GbkFindNoCase(rows_[i].text, text) != std::string_view::npos)
      found = i;
  }
  if (found < 0) return false;
  // Must come before the erase below, since the key is read from the row itself.
  if (rows_[found].upserted) upserted_.erase(upserted_.find(rows_[found].key()));
  rows_.erase(rows_.begin() + found);
  for (auto& [key, index] : upserted_)
    if (index > found) --index;
  int r = found + 1;
  if (selected_ == r) selected_ = -1;
  else if (selected_ > r) --selected_;
  last_ = std::min(last_, rowCount());
  return true;
}

int ListModel::firstRow() const { return std::max(1, last_ - visibleRows_ + 1); }

int ListModel::lastDrawnRow() const { return std::min(rowCount(), firstRow() + visibleRows_ - 1); }

int ListModel::ClampView(long long last) const {
  int n = rowCount();
  // With 100 rows and 20 visible, the bottom row stays within 20..100, so the screen is full.
  if (n <= visibleRows_) return n;
  return static_cast<int>(std::clamp<long long>(last, visibleRows_, n));
}

bool ListModel::ScrollLine(int direction) {
  int moved = ClampView(direction == 1 ? last_ - 1LL : last_ + 1LL);
  if (moved == last_) return false;
  last_ = moved;
  changeReason_ = 3;
  return true;
}

ListModel::Thumb ListModel::thumb() const {
  int n = rowCount(), v = visibleRows_, body = bodyHeight();
  Thumb t;
  if (v > 0 && v < n) {
    // With a body of 400, 100 rows and 20 visible, the height is 80. At last_ 60 the top lies 40 *
    // 320 / 80 = 160 below the header.
    t.height = std::max(20, static_cast<int>(static_cast<long long>(body) * v / n));
    t.top = static_cast<int>(headerHeight_ + static_cast<double>(last_ - v) * (body - t.height) / (n - v));
  } else {
    // When everything fits, the thumb has a fixed place and HitThumb refuses it.
    t.top = headerHeight_ + 2;
    t.height = body / 5;
  }
  return t;
}

bool ListModel::HitThumb(int x, int y) const {
  if (visibleRows_ >= rowCount()) return false;
  Thumb t = thumb();
  return x >= width_ - kScrollBarWidth && x <= width_ && y >= t.top && y <= t.top + t.height;
}

bool ListModel::HitTrack(int x, int y) const {
  return x >= width_ - kScrollBarWidth && x <= width_ && y >= headerHeight_ && y <= headerHeight_ + bodyHeight();
}

void ListModel::BeginThumbDrag(int y) {
  dragging_ = true;
  // Remembers where on the thumb it was grabbed, so it does not jump to the pointer.
  grabOffset_ = y - thumb().top;
}

bool ListModel::DragThumb(int y) {
  int n = rowCount(), v = visibleRows_;
  if (v >= n) {
    dragging_ = false;
    return false;
  }
  Thumb t = thumb();
  int d = bodyHeight() - t.height;
  if (d <= 0) return false;
  int top = std::clamp(y - grabOffset_, headerHeight_, headerHeight_ + d);
  // The reverse of thumb(): 160 pixels down a travel of 320 gives 0.5, and 20 + floor(80 * 0.5)
  // puts the bottom row back at 60.
  float f = static_cast<float>(top - headerHeight_) / static_cast<float>(d);
  int moved = ClampView(v + static_cast<long long>(std::floor(static_cast<float>(n - v) * f)));
  if (moved == last_) return false;
  last_ = moved;
  changeReason_ = 2;
  return true;
}

bool ListModel::PageTo(int y) {
  int n = rowCount();
  if (visibleRows_ >= n || bodyHeight() <= 0) return false;
  // The clicked height picks the bottom row: halfway down the body with 100 rows gives 50. The
  // result is true even if the view was already there.
  double at = std::floor(static_cast<double>(n) * (y - headerHeight_) / bodyHeight());
  last_ = ClampView(static_cast<long long>(std::clamp(at, -1.0, static_cast<double>(n) + 1)));
  return true;
}

// The view points into the row's own text, so it must not be kept across a change of the rows.
std::string_view ListModel::selectedText() const {
  return selected_ >= 1 && selected_ <= rowCount() ? std::string_view(rows_[selected_ - 1].text) : std::string_view();
}

void ListModel::SelectRow(int r) {
  if (r < 1 || r > rowCount()) {
    selected_ = -1;
    return;
  }
  selected_ = r;
  // Row 50 with 20 visible gives a bottom row of 69. Near the end the clamp wins: row 95 of 100
  // shows 81 to 100, so it is not the top row.
  if (!OnScreen(r)) last_ = ClampView(static_cast<long long>(r) + visibleRows_ - 1);
}

int ListModel::ClickAt(int y) {
  if (y < headerHeight_) {
    selected_ = -1;
    return 0;
  }
  // With a header of 20 and rows of 22, y = 65 gives 45 / 22 = 2, the third row on screen.
  int r = firstRow() + (y - headerHeight_) / rowHeight_;
  selected_ = (r >= 1 && r <= lastDrawnRow()) ? r : -1;
  return selected_;
}

bool ListModel::RefreshVisibleKeys() {
  std::string keys;
  for (int r = firstRow(), end = lastDrawnRow(); r <= end; ++r) {
    std::string_view key = rows_[r - 1].key();
    if (!key.empty()) {
      // The comma goes in front first and the key before it, so rows A then B build "A," and then
      // "B,A,".
      keys.insert(0, 1, ',');
      keys.insert(0, key);
    }
  }
  if (keys == visibleKeys_) return false;
  visibleKeys_ = std::move(keys);
  return true;
}

}  // namespace plotwick
