// A recording libPlotwick.so; see recording_plotwick.h.
#include "Velquist/testing/recording_plotwick.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plotwick/object_list.h"
#include "plotwick/object_status.h"
#include "plotwick/tab_group.h"

// C linkage keeps the names unmangled so dlsym can find them, and default visibility exports them
// even if the library is built with hidden symbols.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The mutex, the log text and the list map are allocated once and not freed, so calls made during
// process exit still find them alive. This mutex guards both the log and Lists().
std::mutex& LogMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
std::string& LogText() {
  static std::string* s = new std::string();
  return *s;
}
std::atomic<int> g_live{0};
// One counter serves all kinds: a tab group made first is TabGroup#1 and a list made next is
// ObjectList#2.
std::atomic<int> g_next{1};

// Takes LogMutex, which is not recursive, so a caller must not hold it. The file is written under
// the same lock, which keeps lines in the order of the memory log, and is closed after each line
// so that a reader sees it at once. If it can't be opened, the line is still in memory.
void Log(const std::string& line) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogText() += line;
  LogText() += '\n';
  if (const char* path = std::getenv("RECORDING_PLOTWICK_LOG")) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
}

// A null text is logged as <null>, which keeps it distinct from an empty one.
std::string T(const char* s) { return s ? s : "<null>"; }
std::string N(long long v) { return std::to_string(v); }

class ListStub;
// Maps a list id to the list last created with it; read and changed under LogMutex.
std::map<int, ListStub*>& Lists() {
  static auto* m = new std::map<int, ListStub*>();
  return *m;
}

// Names "Kind#n" and logs its operations.
struct Named {
  // Counts the object as live. The matching decrement is in each stub's Destroy, not in a
  // destructor, so a new stub kind must do it there too.
  explicit Named(const char* kind) : name(std::string(kind) + "#" + N(g_next.fetch_add(1))) { g_live++; }
  void Op(const std::string& op, const std::string& args = "") const { Log(name + "." + op + "(" + args + ")"); }
  std::string name;
};

// Logs its calls and keeps just enough state to answer for the item count and the selection. The
// destructor is private, so Destroy is the way to end an object, and nothing may touch it
// afterwards.
class TabStub final : public TabGroup, Named {
 public:
  TabStub() : Named("TabGroup") {}
  void Destroy() override {
    Op("Destroy");
    g_live--;
    delete this;
  }
  // The clone is a fresh stub with its own number and none of this one's state: it is not created,
  // has no items and adds to the live count.
  PlotwickObject* Clone() override {
    Op("Clone");
    return new TabStub();
  }
  intptr_t WindowProc(QWidget*, uint32_t m, uintptr_t, intptr_t) override {
    Op("WindowProc", N(m));
    return 0;
  }
  void PushData(const char* t, int32_t f) override { Op("PushData", T(t) + "," + N(f)); }
  void Create(const TabGroupCreateArgs& a) override {
    Op("Create", N(a.id) + "," + T(a.names) + "," + T(a.sizes));
    id_ = a.id;
    callback_ = a.callback;
    count_ = 1;
    // Items are separated by '|', so the count is one more than the separators: "A|B|C" gives 3.
    // Null or empty names give 1.
    for (const char* p = a.names; p && *p; ++p) count_ += *p == '|';
    created_ = true;
    // Comes last because Select needs the id, callback and count set above. The callback thus
    // fires for item 1 before Create returns.
    Select(1);
  }
  QWidget* GetHandle() override { return nullptr; }
  void SetSubItems(int32_t i, const char* t, const char* c) override { Op("SetSubItems", N(i) + "," + T(t) + "," + T(c)); }
  TabItemSpan GetItemSpan(int32_t) override { return TabItemSpan{}; }
  void SetItemData(int32_t i, int32_t v) override { Op("SetItemData", N(i) + "," + N(v)); }
  std::string GetItemText(int32_t) override { return std::string(); }
  int32_t GetItemValue(int32_t) override { return 0; }
  int32_t SetItemText(int32_t i, const char* t) override {
    Op("SetItemText", N(i) + "," + T(t));
    return 0;
  }
  // Logged only: the count stays as Create set it, here and in ClearItems and SetItems.
  void AppendItems(const char* n, const char* v) override { Op("AppendItems", T(n) + "," + T(v)); }
  int32_t GetSelected() override { return selected_; }
  int32_t GetItemCount() override { return count_; }
  void ClearItems() override { Op("ClearItems"); }
  void SelectItem(int32_t item) override {
    Op("SelectItem", N(item));
    Select(item);
  }
  void Refresh() override { Op("Refresh"); }
  bool IsCreated() override { return created_; }
  void SetBounds(const RectRecord& r) override {
    Op("SetBounds", N(r.left) + "," + N(r.top) + "," + N(r.width) + "," + N(r.height));
  }
  void AddLinkedObject(int32_t v) override { Op("AddLinkedObject", N(v)); }
  void SetItemFlags(int32_t i, std::optional<int32_t>, std::optional<int32_t>) override { Op("SetItemFlags", N(i)); }
  void SetItems(const char* n) override { Op("SetItems", T(n)); }
  void Repaint() override { Op("Repaint"); }
  void DrawSizedItems() override {}
  void DrawSubItems(int32_t) override {}
  void DrawItems() override {}
  int32_t OnClick(int32_t, int32_t) override { return 0; }
  int32_t OnKey(int32_t) override { return 0; }
  void OnItemSelected(int32_t) override {}
  int32_t OnMouseMove(int32_t, int32_t) override { return 0; }

 private:
  ~TabStub() = default;
  // Items are numbered from 1, and a number outside 1 to count_ changes nothing and raises no
  // callback, though SelectItem has logged it by then. The selection is stored first, so a
  // callback that asks GetSelected gets the new item. Selecting the current item again calls back
  // again.
  void Select(int item) {
    if (item < 1 || item > count_) return;
    selected_ = item;
    if (callback_) callback_(id_, item);
  }
  int id_ = 0;
  int count_ = 0;
  int selected_ = 0;
  bool created_ = false;
  TabSelectCallback callback_;
};

class StatusStub final : public ObjectStatus, Named {
 public:
  StatusStub() : Named("ObjectStatus") {}
  void Destroy() override {
    Op("Destroy");
    g_live--;
    delete this;
  }
  PlotwickObject* Clone() override {
    Op("Clone");
    return new StatusStub();
  }
  void TimerProc() override {}
  void Repaint() override { Op("Repaint"); }
  QWidget* Create(const StatusCreateArgs& a) override {
    // A missing text colour is logged as 0, the same as an explicit 0.
    Op("Create", N(a.clock) + "," + N(a.textColor.value_or(0)));
    created_ = true;
    return nullptr;
  }
  void SetMessage(const char* t, uint32_t c) override { Op("SetMessage", T(t) + "," + N(c)); }
  // The returned address is not null but the handle stored there is; it points into this object
  // and is valid until Destroy.
  QWidget* const* GetHandleAddress() override { return &none_; }
  void SetBounds(const RectRecord& r) override {
    Op("SetBounds", N(r.left) + "," + N(r.top) + "," + N(r.width) + "," + N(r.height));
  }
  bool IsCreated() override { return created_; }

 private:
  ~StatusStub() = default;
  std::atomic<bool> created_{false};
  QWidget* const none_ = nullptr;
};

// Takes the key from the last "@_" to the end, marker included: "a|b@_k1" gives "@_k1". A row
// without the marker has an empty key.
std::string KeyOf(const std::string& row) {
  size_t p = row.rfind("@_");
  return p == std::string::npos ? std::string() : row.substr(p);
}

// Holds real rows so that callers can read back what they stored. mu_ guards the rows, callback
// and id, while LogMutex guards the map of lists; the two are taken one after the other, not
// nested.
class ListStub final : public ObjectList, Named {
 public:
  ListStub() : Named("ObjectList") {}
  void Destroy() override {
    Op("Destroy");
    {
      std::lock_guard<std::mutex> lock(LogMutex());
      // Searches by pointer and not by id, because Create may have registered this list under
      // several ids, and another list may since have taken over one of them. This precedes the
      // delete so that later lookups can't find a dead list.
      for (auto it = Lists().begin(); it != Lists().end();) it = it->second == this ? Lists().erase(it) : std::next(it);
    }
    g_live--;
    delete this;
  }
  PlotwickObject* Clone() override {
    Op("Clone");
    return new ListStub();
  }
  intptr_t WindowProc(QWidget*, uint32_t m, uintptr_t, intptr_t) override {
    Op("WindowProc", N(m));
    return 0;
  }
  void PushQuote(const QuoteSnapshot*) override { Op("PushQuote"); }
  void Create(const ListCreateArgs& a) override {
    // Logged before any lock is taken, since Log locks LogMutex itself. Absent optional values
    // appear as -1.
    Op("Create", N(a.id) + "," + T(a.titles) + "," + T(a.widths) + "," + N(a.headerHeight) + "," +
                     N(a.rowHeight) + "," + N(a.keyColumn.value_or(-1)) + "," + T(a.emptyText) + "," +
                     N(a.rowNumbers.value_or(-1)) + "," + N(a.lightTheme.value_or(-1)));
    {
      std::lock_guard<std::mutex> lock(mu_);
      callback_ = a.callback;
      id_ = a.id;
    }
    std::lock_guard<std::mutex> lock(LogMutex());
    // A later Create with the same id replaces this entry, so events for the id then go to the
    // newer list.
    Lists()[a.id] = this;
    created_ = true;
  }
  bool IsCreated() override { return created_; }
  void ClearRows() override {
    Op("ClearRows");
    std::lock_guard<std::mutex> lock(mu_);
    rows_.clear();
  }
  void SetColumns(const char* t, const char* w) override {
    Op("SetColumns", T(t) + "," + T(w));
    std::lock_guard<std::mutex> lock(mu_);
    // New columns drop the rows, which were laid out for the old ones.
    rows_.clear();
  }
  void SetRows(std::vector<std::string> rows) override {
    // Only the number of rows is logged, not their text.
    Op("SetRows", N(static_cast<long long>(rows.size())));
    std::lock_guard<std::mutex> lock(mu_);
    rows_ = std::move(rows);
  }
  // Replaces the first row with the same key in place, or else appends. With rows "x@_k1" and
  // "y@_k2", "z@_k1" takes the first position and the count stays 2. A row without a key is
  // appended even if an equal one is there.
  void UpsertRow(const char* row) override {
    Op("UpsertRow", T(row));
    std::string r = T(row), key = KeyOf(r);
    std::lock_guard<std::mutex> lock(mu_);
    for (std::string& old : rows_) {
      if (!key.empty() && KeyOf(old) == key) {
        old = r;
        return;
      }
    }
    rows_.push_back(r);
  }
  int32_t GetRowCount() override {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int32_t>(rows_.size());
  }
  std::string GetVisibleKeys() override { return std::string(); }
  std::string GetSelectedText() override { return std::string(); }
  int32_t CopyRows(std::vector<std::string>* rows) override {
    std::lock_guard<std::mutex> lock(mu_);
    // A null pointer is allowed and asks for the count alone.
    if (rows) *rows = rows_;
    return static_cast<int32_t>(rows_.size());
  }
  void SelectRow(int32_t r) override { Op("SelectRow", N(r)); }
  void RemoveRow(const char* text) override {
    Op("RemoveRow", T(text));
    std::string t = T(text);
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
      // Text starting with "@_" must equal the whole key, so "@_k1" leaves "x@_k12" alone, whereas
      // plain "k1" matches it as a substring. Only the first hit is removed; empty text matches
      // any row, so it removes the first.
      bool hit = t.rfind("@_", 0) == 0 ? KeyOf(*it) == t : it->find(t) != std::string::npos;
      if (hit) {
        rows_.erase(it);
        return;
      }
    }
  }
  void SetBounds(const RectRecord& r) override {
    Op("SetBounds", N(r.left) + "," + N(r.top) + "," + N(r.width) + "," + N(r.height));
  }
  void SetEmptyText(const char* t) override { Op("SetEmptyText", T(t)); }
  void SetViewCodes(const char* c) override { Op("SetViewCodes", T(c)); }
  void Repaint() override { Op("Repaint"); }
  void OnClick(int32_t, int32_t) override {}
  void NotifyDoubleClick() override {}
  void ScrollLine(int32_t d) override { Op("ScrollLine", N(d)); }
  void DrawHeader() override {}
  void DrawRows() override {}
  void DrawScrollBar() override {}
  bool HitThumb(int32_t, int32_t) override { return false; }
  bool HitTrack(int32_t, int32_t) override { return false; }
  void BeginThumbDrag(int32_t) override {}
  void DragThumb(int32_t) override {}
  void PageTo(int32_t y) override { Op("PageTo", N(y)); }

  // Copies the callback and id under mu_ and calls after releasing it, so the callback may use
  // this list's methods, which lock mu_ too. Null text is passed as an empty string. The result is
  // 1 when a callback was called, 0 when none is set.
  int Raise(int event, int a, const char* text) {
    ListEventCallback cb;
    int id;
    {
      std::lock_guard<std::mutex> lock(mu_);
      cb = callback_;
      id = id_;
    }
    if (!cb) return 0;
    cb(id, event, a, reinterpret_cast<intptr_t>(text ? text : ""));
    return 1;
  }

 private:
  ~ListStub() = default;
  std::mutex mu_;
  std::vector<std::string> rows_;
  ListEventCallback callback_;
  int id_ = 0;
  std::atomic<bool> created_{false};
};

}  // namespace

STUB_EXPORT int Create_Plotwick(int value, const char* folder) {
  Log("Create_Plotwick(" + N(value) + "," + T(folder) + ")");
  return 4242;
}

STUB_EXPORT int Stop_Plotwick() {
  Log("Stop_Plotwick()");
  return 1;
}

// Reads the old value of *variable, so it must hold null or a live object on entry. An unknown
// kind is logged but leaves the variable and its object as they were.
STUB_EXPORT void NewCreate_Object(PlotwickObject** variable, int kind) {
  Log("NewCreate_Object(" + N(kind) + ")");
  if (!variable) return;
  // The casts give the branches one common type, which the conditional needs as the stub classes
  // are unrelated to each other.
  PlotwickObject* made = kind == kKindTabGroup      ? static_cast<PlotwickObject*>(new TabStub())
                         : kind == kKindObjectStatus ? static_cast<PlotwickObject*>(new StatusStub())
                         : kind == kKindObjectList   ? static_cast<PlotwickObject*>(new ListStub())
                                                     : nullptr;
  if (!made) return;
  // The new object is stored before the old one is destroyed, so the variable doesn't point to a
  // deleted object. In the log, the old object's Destroy follows the NewCreate_Object line.
  PlotwickObject* old = *variable;
  *variable = made;
  if (old) old->Destroy();
}

STUB_EXPORT const char* GetPlotwickVersion() { return "recording"; }

// Records the payload's size but does not read the payload.
STUB_EXPORT int PostPlotwickMessage(int threadId, uint32_t message, const char* code, const void*, size_t size) {
  Log("PostPlotwickMessage(" + N(threadId) + "," + N(message) + "," + T(code) + "," + N(static_cast<long long>(size)) + ")");
  return 0;
}

// Clears only the log text: live objects, registered lists and the numbering carry on, so names
// after a reset don't start at 1 again.
STUB_EXPORT void RecordingPlotwick_Reset() {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogText().clear();
}

// Returns a snapshot that later logging doesn't change; the next call overwrites it.
STUB_EXPORT const char* RecordingPlotwick_CallLog() {
  static std::string* copy = new std::string();
  std::lock_guard<std::mutex> lock(LogMutex());
  *copy = LogText();
  return copy->c_str();
}

// Clones count too, so a test that expects 0 must have destroyed them as well.
STUB_EXPORT int RecordingPlotwick_LiveObjects() { return g_live.load(); }

STUB_EXPORT int RecordingPlotwick_ListEvent(int listId, int event, int a, const char* text) {
  ListStub* list = nullptr;
  {
    // The lock covers only the lookup. Raise runs after it is released because the callback may
    // call methods that log, which would deadlock on LogMutex. An unknown id gives 0, as does a
    // list without a callback.
    std::lock_guard<std::mutex> lock(LogMutex());
    auto it = Lists().find(listId);
    if (it != Lists().end()) list = it->second;
  }
  return list ? list->Raise(event, a, text) : 0;
}
