// A list double for tests: keeps keyed rows as the list does (whole,
// case-sensitive "@_" keys; RemoveRow of an "@_" text removes that exact
// key) and counts the calls. Thread-safe.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plotwick/object_list.h"

namespace velquist::testing {

// Stands in for the list window so that tests can read what the program sent to it. The
// row-changing calls edit one vector under one mutex, while painting, scrolling and mouse calls do
// nothing. Tests read back through Rows() and Row(), which copy under the lock, or straight from
// the public fields. Destroy does nothing, so the records stay readable afterwards and the
// object's owner still has to free it.
class RecordingList final : public ObjectList {
 public:
  void Destroy() override {}
  PlotwickObject* Clone() override { return nullptr; }
  intptr_t WindowProc(QWidget*, uint32_t, uintptr_t, intptr_t) override { return 0; }
  void PushQuote(const QuoteSnapshot*) override {}
  void Create(const ListCreateArgs& a) override {
    std::lock_guard<std::mutex> l(m);
    created = true;
    callback = a.callback;
    id = a.id;
  }
  bool IsCreated() override { return created; }
  void ClearRows() override {
    std::lock_guard<std::mutex> l(m);
    rows.clear();
    ++clears;
  }
  // New columns drop the rows, but this does not add to clears, which counts ClearRows calls
  // alone. Neither text may be null, as both are assigned to std::string.
  void SetColumns(const char* t, const char* w) override {
    std::lock_guard<std::mutex> l(m);
    titles = t;
    widths = w;
    rows.clear();
  }
  void SetRows(std::vector<std::string> r) override {
    std::lock_guard<std::mutex> l(m);
    rows = std::move(r);
    ++setRowsCalls;
  }
  void UpsertRow(const char* row) override {
    std::lock_guard<std::mutex> l(m);
    ++upserts;
    std::string text = row;
    // The key is the tail from the last "@_", so "3456@_jm2701" has the key "@_jm2701". A row with
    // the same tail is replaced where it stands and keeps its position; a text without a key is
    // appended even when an equal row exists.
    size_t at = text.rfind("@_");
    std::string key = at == std::string::npos ? std::string() : text.substr(at);
    for (auto& r : rows) {
      size_t k = r.rfind("@_");
      if (!key.empty() && k != std::string::npos && r.substr(k) == key) {
        r = text;
        return;
      }
    }
    rows.push_back(text);
  }
  int32_t GetRowCount() override {
    std::lock_guard<std::mutex> l(m);
    return static_cast<int32_t>(rows.size());
  }
  std::string GetVisibleKeys() override { return {}; }
  std::string GetSelectedText() override {
    std::lock_guard<std::mutex> l(m);
    return selected;
  }
  int32_t CopyRows(std::vector<std::string>* out) override {
    std::lock_guard<std::mutex> l(m);
    *out = rows;
    return static_cast<int32_t>(rows.size());
  }
  void SelectRow(int32_t) override {}
  void RemoveRow(const char* text) override {
    std::lock_guard<std::mutex> l(m);
    std::string key = text;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      size_t k = it->rfind("@_");
      // The compared tail starts with "@_", so the argument must too: "@_jm2701" finds its row,
      // "jm2701" finds none.
      if (k != std::string::npos && it->substr(k) == key) {
        rows.erase(it);
        return;
      }
    }
  }
  void SetBounds(const RectRecord& b) override {
    std::lock_guard<std::mutex> l(m);
    bounds = b;
  }
  void SetEmptyText(const char* t) override {
    std::lock_guard<std::mutex> l(m);
    emptyText = t;
  }
  void SetViewCodes(const char*) override {}
  void Repaint() override {}
  void OnClick(int32_t, int32_t) override {}
  void NotifyDoubleClick() override {}
  void ScrollLine(int32_t) override {}
  void DrawHeader() override {}
  void DrawRows() override {}
  void DrawScrollBar() override {}
  bool HitThumb(int32_t, int32_t) override { return false; }
  bool HitTrack(int32_t, int32_t) override { return false; }
  void BeginThumbDrag(int32_t) override {}
  void DragThumb(int32_t) override {}
  void PageTo(int32_t) override {}

  std::vector<std::string> Rows() {
    std::lock_guard<std::mutex> l(m);
    return rows;
  }
  // The row with key "@_" + code, or "".
  std::string Row(const std::string& code) {
    std::lock_guard<std::mutex> l(m);
    for (auto& r : rows) {
      size_t k = r.rfind("@_");
      if (k != std::string::npos && r.substr(k + 2) == code) return r;
    }
    return {};
  }

  // Not recursive: a method that holds it must not call another one that locks.
  std::mutex m;
  std::atomic<bool> created{false};
  ListEventCallback callback;
  int id = 0;
  std::vector<std::string> rows;
  std::string selected, titles, widths, emptyText;
  RectRecord bounds{};
  std::atomic<int> upserts{0};
  // Changed under m but plain integers, so a test that reads them directly must do so when no
  // other thread is calling the list.
  int clears = 0, setRowsCalls = 0;
};

}  // namespace velquist::testing
