// A tab-bar double for tests: Create selects the remembered item (or 1),
// SelectItem calls back for items in range, as the library's bar does.
#pragma once

#include <atomic>
#include <string>

#include "plotwick/tab_group.h"

namespace velquist::testing {

// Lets tests switch tabs without a window: Create stores the callback, and SelectItem calls it for
// the first selection as well as for later ones. Items count from 1; drawing, mouse and key calls
// do nothing. There is no lock, so one thread at a time may use it.
class RecordingTabGroup final : public TabGroup {
 public:
  explicit RecordingTabGroup(int remembered = 0) : remembered_(remembered) {}
  void Destroy() override {}
  PlotwickObject* Clone() override { return nullptr; }
  intptr_t WindowProc(QWidget*, uint32_t, uintptr_t, intptr_t) override { return 0; }
  void PushData(const char*, int32_t) override {}
  void Create(const TabGroupCreateArgs& a) override {
    created = true;
    id = a.id;
    callback = a.callback;
    names = a.names;
    // One item more than there are bars: "A|B|C" has two bars and gives 3, and an empty text still
    // counts as one item.
    count = 1;
    for (char c : names) count += c == '|';
    // Must come last, since it needs count for the range check and callback for the notice, which
    // arrives before Create returns. A remembered item beyond count selects nothing.
    SelectItem(remembered_ > 0 ? remembered_ : 1);
  }
  QWidget* GetHandle() override { return nullptr; }
  void SetSubItems(int32_t, const char*, const char*) override {}
  TabItemSpan GetItemSpan(int32_t) override { return {}; }
  void SetItemData(int32_t, int32_t) override {}
  std::string GetItemText(int32_t) override { return {}; }
  int32_t GetItemValue(int32_t) override { return 0; }
  int32_t SetItemText(int32_t, const char*) override { return 0; }
  void AppendItems(const char*, const char*) override {}
  int32_t GetSelected() override { return selected; }
  int32_t GetItemCount() override { return count; }
  void ClearItems() override {}
  void SelectItem(int32_t item) override {
    if (item < 1 || item > count) return;
    // Stored before the callback, so a handler that asks GetSelected sees the new item. Choosing
    // the current item again calls back again.
    selected = item;
    if (callback) callback(id, item);
  }
  void Refresh() override {}
  bool IsCreated() override { return created; }
  void SetBounds(const RectRecord&) override {}
  void AddLinkedObject(int32_t) override {}
  void SetItemFlags(int32_t, std::optional<int32_t>, std::optional<int32_t>) override {}
  void SetItems(const char*) override {}
  void Repaint() override {}
  void DrawSizedItems() override {}
  void DrawSubItems(int32_t) override {}
  void DrawItems() override {}
  int32_t OnClick(int32_t, int32_t) override { return 0; }
  int32_t OnKey(int32_t) override { return 0; }
  void OnItemSelected(int32_t) override {}
  int32_t OnMouseMove(int32_t, int32_t) override { return 0; }

  bool created = false;
  int id = 0, count = 0, selected = 0;
  std::string names;
  TabSelectCallback callback;

 private:
  int remembered_;
};

}  // namespace velquist::testing
