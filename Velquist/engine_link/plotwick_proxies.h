// Do-nothing objects for the program's component variables: every variable
// holds one until the library's object arrives, and for ever when the
// library is missing. Every operation does nothing: numbers 0, truths
// false, texts "", a zero item span, null widgets. Destroy deletes the
// proxy; Clone makes another.
#pragma once

#include "plotwick/object_list.h"
#include "plotwick/object_status.h"
#include "plotwick/tab_group.h"

namespace velquist {

// Holds no data, so several threads may be inside its calls at once without disturbing each other.
// Only Destroy must not overlap another call, which is why PlotwickVariable keeps replaced proxies
// until its own Destroy.
class TabGroupProxy final : public TabGroup {
 public:
  // Valid only for an object made with new, and the pointer is dead afterwards. PlotwickVariable
  // and Clone both create proxies that way.
  void Destroy() override { delete this; }
  // The caller owns the new proxy and must end it with Destroy.
  PlotwickObject* Clone() override { return new TabGroupProxy(); }
  intptr_t WindowProc(QWidget*, uint32_t, uintptr_t, intptr_t) override { return 0; }
  void PushData(const char*, int32_t) override {}
  // The arguments are dropped, callback included, so no selection is ever reported and IsCreated()
  // stays false afterwards.
  void Create(const TabGroupCreateArgs&) override {}
  QWidget* GetHandle() override { return nullptr; }
  void SetSubItems(int32_t, const char*, const char*) override {}
  // The value-initialised span has size 0, so a caller laying something out over an item gets no
  // extent.
  TabItemSpan GetItemSpan(int32_t) override { return TabItemSpan{}; }
  void SetItemData(int32_t, int32_t) override {}
  // An empty std::string, not a null pointer, so callers can use the result without a check.
  std::string GetItemText(int32_t) override { return std::string(); }
  int32_t GetItemValue(int32_t) override { return 0; }
  int32_t SetItemText(int32_t, const char*) override { return 0; }
  void AppendItems(const char*, const char*) override {}
  int32_t GetSelected() override { return 0; }
  int32_t GetItemCount() override { return 0; }
  void ClearItems() override {}
  void SelectItem(int32_t) override {}
  void Refresh() override {}
  bool IsCreated() override { return false; }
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

 private:
  // Private, so a proxy cannot be a local variable or be deleted from outside; Destroy is the one
  // way to end it.
  ~TabGroupProxy() = default;
};

// Its one member is constant, so concurrent calls are as harmless here as on the tab group proxy.
class ObjectStatusProxy final : public ObjectStatus {
 public:
  void Destroy() override { delete this; }
  PlotwickObject* Clone() override { return new ObjectStatusProxy(); }
  void TimerProc() override {}
  void Repaint() override {}
  // A null widget tells the caller that no status bar was made; the same answer comes on every
  // call.
  QWidget* Create(const StatusCreateArgs&) override { return nullptr; }
  void SetMessage(const char*, uint32_t) override {}
  // Callers dereference this result, so it must point at something: it gives the address of none_,
  // whose value is null. The address is good only while this proxy lives.
  QWidget* const* GetHandleAddress() override { return &none_; }
  void SetBounds(const RectRecord&) override {}
  bool IsCreated() override { return false; }

 private:
  ~ObjectStatusProxy() = default;
  QWidget* const none_ = nullptr;
};

// Keeps no rows: whatever is sent through SetRows or UpsertRow, GetRowCount() still answers 0.
class ObjectListProxy final : public ObjectList {
 public:
  void Destroy() override { delete this; }
  PlotwickObject* Clone() override { return new ObjectListProxy(); }
  intptr_t WindowProc(QWidget*, uint32_t, uintptr_t, intptr_t) override { return 0; }
  void PushQuote(const QuoteSnapshot*) override {}
  void Create(const ListCreateArgs&) override {}
  bool IsCreated() override { return false; }
  void ClearRows() override {}
  void SetColumns(const char*, const char*) override {}
  // The vector arrives by value and is discarded on return.
  void SetRows(std::vector<std::string>) override {}
  void UpsertRow(const char*) override {}
  int32_t GetRowCount() override { return 0; }
  std::string GetVisibleKeys() override { return std::string(); }
  std::string GetSelectedText() override { return std::string(); }
  // Returns 0 copied rows and does not touch the caller's vector, not even to clear it, so callers
  // must go by the count.
  int32_t CopyRows(std::vector<std::string>*) override { return 0; }
  void SelectRow(int32_t) override {}
  void RemoveRow(const char*) override {}
  void SetBounds(const RectRecord&) override {}
  void SetEmptyText(const char*) override {}
  void SetViewCodes(const char*) override {}
  void Repaint() override {}
  void OnClick(int32_t, int32_t) override {}
  void NotifyDoubleClick() override {}
  void ScrollLine(int32_t) override {}
  void DrawHeader() override {}
  void DrawRows() override {}
  void DrawScrollBar() override {}
  // False for every point, so a mouse handler that asks first does not start a drag.
  bool HitThumb(int32_t, int32_t) override { return false; }
  bool HitTrack(int32_t, int32_t) override { return false; }
  void BeginThumbDrag(int32_t) override {}
  void DragThumb(int32_t) override {}
  void PageTo(int32_t) override {}

 private:
  ~ObjectListProxy() = default;
};

}  // namespace velquist
