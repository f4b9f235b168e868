// The tab bar object: TabState changed by the operations and drawn by
// RenderTabs. Everything runs on the GUI thread, so the state needs no lock.
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <cstdlib>

#include "Plotwick/components/canvas.h"
#include "Plotwick/components/decimal.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/components/tab_render.h"
#include "common/gbk_text.h"
#include "common/qt/qt_text.h"
#include "plotwick/tab_group.h"
#include "plotwick/window_messages.h"

namespace plotwick {

namespace {

constexpr int kVkPreviousItem = 192;  // the key left of "1"

// Tab moves the focus before a widget sees it; the bar takes it as a key.
class TabKeyFilter final : public QObject {
 public:
  TabKeyFilter(std::function<void()> tab, QObject* parent) : QObject(parent), tab_(std::move(tab)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only a bare Tab is taken; with Shift, Ctrl or Alt it keeps its usual Qt meaning.
    if (key->key() != Qt::Key_Tab || (key->modifiers() & ~Qt::KeypadModifier)) return false;
    tab_();
    // true ends the event here: Qt neither moves the focus nor passes the key to the canvas, where
    // it could step a second time.
    return true;
  }

 private:
  std::function<void()> tab_;
};

std::string_view Text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

class TabGroupImpl final : public TabGroup {
 public:
  explicit TabGroupImpl(LibraryContext& context) : context_(context), binding_(Binding::Make(this)) {}

  // The binding is released first because the canvas may outlive this object: off the GUI thread
  // its deletion is only queued, and its lambdas still hold this. After Release they are no longer
  // run.
  void Destroy() override {
    binding_->Release();
    created_ = false;
    if (canvas_) DeleteOnGuiThread(QPointer<QWidget>(canvas_.data()));
    delete this;
  }

  // Copies the items and looks but not the widget, the callback or created_, so the copy shows
  // nothing until its own Create. It gets its own binding, as a binding is made for one object.
  PlotwickObject* Clone() override {
    auto* copy = new TabGroupImpl(context_);
    copy->state_ = state_;
    copy->id_ = id_;
    copy->linked_ = linked_;
    return copy;
  }

  intptr_t WindowProc(QWidget*, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    const int x = LParamX(lParam), y = LParamY(lParam);
    switch (message) {
      case kWmLButtonDown:
        OnClick(x, y);
        return 1;
      case kWmMouseMove:
        TakeFocusIfMovedAway(x, y);
        if (created_) OnMouseMove(x, y);
        return 1;
      case kWmSize: {
        // Sizes the bar set itself are laid out already; only a resize from
        // elsewhere (the first one of a bar made without bounds) lays out.
        const int w = LParamX(lParam), h = LParamY(lParam);
        if (!(boundsSet_ && w == setWidth_ && h == setHeight_)) SetBounds(RectRecord{0, 0, w, h});
        return 0;
      }
      case kWmKillFocus:
        state_.hover = 0;
        Repaint();
        return 1;
      case kWmKeyDown:
        OnKey(static_cast<int32_t>(wParam));
        return 1;
      default:
        return 0;
    }
  }

  void PushData(const char*, int32_t) override {}

  void Create(const TabGroupCreateArgs& args) override {
    if (!context_.started() || created_ || !args.parent) return;
    auto* canvas = new PwCanvas(binding_, args.parent);
    canvas_ = canvas;
    RaiseWindow(canvas);

    id_ = args.id;
    callback_ = args.callback;
    state_.background = args.backgroundColor.value_or(0);
    state_.lineColour = args.lineColor.value_or(0x808080);
    state_.textColour = args.textColor.value_or(0);
    state_.selectedTextColour = args.selectedTextColor.value_or(0);
    // Falls back to the selected colour, so that one must be set first.
    state_.hoverTextColour = args.hoverTextColor.value_or(state_.selectedTextColour);
    state_.itemHeight = args.itemHeight.value_or(22);
    canvas->SetBackground(state_.background);

    std::string_view names = Text(args.names), sizes = Text(args.sizes);
    // Without names the items already in the state stay, such as those a clone brought along.
    if (!names.empty()) {
      state_.items = MakeTabItems(names, 1, state_.textColour, state_.selectedTextColour);
      if (!sizes.empty()) {
        state_.sized = true;
        std::vector<int32_t> s = ParseTabNumbers(sizes, state_.items.size());
        for (size_t i = 0; i < s.size(); ++i) state_.items[i].size = s[i];
      }
      // labels holds the QString form of items at the same index. Items added to or removed from
      // one vector must be matched in the other, or the indexing drifts apart.
      state_.labels = MakeTabLabels(state_.items);
    }
    state_.underline = args.underline.value_or(0) != 0;
    state_.markerSide = args.markerSide.value_or(0);
    state_.vertical = args.vertical.value_or(0) != 0;
    state_.verticalText = args.verticalText.value_or(0) != 0;
    state_.fontPoints = args.fontSize ? *args.fontSize : context_.tab_font().size;

    canvas->SetRenderer([this](QSize size) {
      ImageCanvas picture(size, state_.background);
      RenderTabs(state_, picture);
      return picture.TakeImage();
    });
    canvas->SetWindowProc([this](QWidget* w, uint32_t m, uintptr_t wp, intptr_t lp) { return WindowProc(w, m, wp, lp); });
    // The filter belongs to the canvas and can outlive this object, so it holds its own reference
    // to the binding and touches this only inside Call.
    std::shared_ptr<Binding> binding = binding_;
    canvas->installEventFilter(new TabKeyFilter(
        [binding, this] { binding->Call([this] { OnKey(kVkTab); }); }, canvas));
    // SetBounds does nothing until this is set. Without bounds the first kWmSize does the layout.
    created_ = true;
    if (args.bounds) SetBounds(*args.bounds);
    canvas->show();

    int saved = ParseInt32Or0(context_.ReadObjectSetting("NowID" + std::to_string(id_), "TabGroup"));
    // A saved number beyond the items stays selected: nothing highlighted, no callback.
    state_.selected = saved == 0 ? 1 : saved;
    // Saves the number again and runs the callback, so the owner hears of the first selection
    // during Create.
    SelectItem(state_.selected);
  }

  QWidget* GetHandle() override { return canvas_.data(); }

  void SetSubItems(int32_t item, const char* texts, const char* colors) override {
    if (!InRange(item)) return;
    TabItem& it = state_.items[item - 1];
    // Cleared before the empty check, so empty texts remove the sub-items.
    it.subTexts.clear();
    it.subColours.clear();
    state_.labels[item - 1].subTexts.clear();
    std::string_view t = Text(texts);
    if (t.empty()) return;
    std::vector<std::string_view> pieces = ostrevin::GbkSplit(t, '|');
    std::vector<int32_t> colours = ParseTabNumbers(Text(colors), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      uint32_t c = static_cast<uint32_t>(colours[i]);
      it.subTexts.emplace_back(pieces[i]);
      // A colour equal to the background would not be visible, so the text colour takes its place;
      // with background 0 that includes colour 0.
      it.subColours.push_back(c == state_.background ? state_.textColour : c);
      state_.labels[item - 1].subTexts.push_back(ostrevin::GbkToQString(pieces[i]));
    }
    // Shown by the next repaint.
  }

  // With sized items the second number is the given size; otherwise it is the y at which the
  // item's last itemHeight pixels begin: y2 74 with itemHeight 22 gives 52.
  TabItemSpan GetItemSpan(int32_t item) override {
    if (!InRange(item)) return {};
    const TabItem& it = state_.items[item - 1];
    if (state_.sized) return {it.rect.y1, it.size};
    return {it.rect.y1, it.rect.y2 - state_.itemHeight};
  }

  void SetItemData(int32_t item, int32_t value) override {
    if (InRange(item)) state_.items[item - 1].userData = value;
  }

  std::string GetItemText(int32_t item) override { return InRange(item) ? state_.items[item - 1].name : std::string(); }

  int32_t GetItemValue(int32_t item) override { return InRange(item) ? state_.items[item - 1].value : 0; }

  // Writes both the GBK name and its QString label; the new text shows at the next repaint.
  int32_t SetItemText(int32_t item, const char* text) override {
    if (!InRange(item)) return 0;
    state_.items[item - 1].name = std::string(Text(text));
    state_.labels[item - 1].name = ostrevin::GbkToQString(Text(text));
    return 1;
  }

  void AppendItems(const char* names, const char* values) override {
    std::string_view n = Text(names);
    if (n.empty()) return;
    std::vector<TabItem> added = MakeTabItems(n, GetItemCount() + 1, state_.textColour, state_.selectedTextColour);
    std::vector<int32_t> v = ParseTabNumbers(Text(values), added.size());
    for (size_t i = 0; i < added.size(); ++i) added[i].value = v[i];
    std::vector<TabLabels> labels = MakeTabLabels(added);
    state_.items.insert(state_.items.end(), added.begin(), added.end());
    state_.labels.insert(state_.labels.end(), labels.begin(), labels.end());
    // Side by side whatever the layout flags, from x 3.
    LayoutHorizontal(&state_.items, 3, 0, state_.width, state_.height);
    Repaint();
  }

  int32_t GetSelected() override { return state_.selected; }
  int32_t GetItemCount() override { return static_cast<int32_t>(state_.items.size()); }

  void ClearItems() override {
    state_.items.clear();
    state_.labels.clear();
    state_.selected = 0;
    Repaint();
  }

  // Unlike OnClick it skips neither marked items nor the item already selected, so each call with
  // a valid number saves and notifies. The callback comes last and finds the new selection in
  // place.
  void SelectItem(int32_t item) override {
    if (!InRange(item)) return;
    state_.selected = item;
    context_.WriteObjectSetting("NowID" + std::to_string(id_), std::to_string(item), "TabGroup");
    if (!state_.items[item - 1].marked) Repaint();
    OnItemSelected(item);
    Notify(item);
  }

  void Refresh() override { Repaint(); }
  bool IsCreated() override { return created_ && canvas_; }

  void SetBounds(const RectRecord& r) override {
    if (!IsCreated()) return;
    // Recorded before setGeometry, which can send kWmSize straight back in: WindowProc then sees
    // the size it already knows and does not lay out again.
    boundsSet_ = true;
    setWidth_ = r.width;
    setHeight_ = r.height;
    state_.left = r.left;
    state_.top = r.top;
    canvas_->setGeometry(r.left, r.top, r.width, r.height);
    // Item rectangles are the bar's own coordinates: where the bar sits in
    // its parent (r.top) does not move them.
    if (!state_.items.empty()) {
      if (state_.sized) LayoutSized(&state_.items, 0, r.width, r.height, state_.itemHeight);
      else if (state_.vertical || state_.verticalText)
        state_.pitch = LayoutVertical(&state_.items, r.width, r.height, state_.itemHeight);
      else LayoutHorizontal(&state_.items, 2, 0, r.width, r.height);
    }
    state_.width = r.width;
    state_.height = r.height;
    Repaint();
  }

  void AddLinkedObject(int32_t value) override { linked_.push_back(value); }

  void SetItemFlags(int32_t item, std::optional<int32_t> reselect, std::optional<int32_t> second) override {
    if (!InRange(item)) return;
    state_.items[item - 1].reselect = reselect.value_or(0);
    state_.items[item - 1].secondFlag = second.value_or(0);
  }

  void SetItems(const char* names) override {
    std::string_view n = Text(names);
    if (n.empty()) return;
    // The selection is left as it was. Before Create, SetBounds returns at once and the items wait
    // without a layout.
    state_.items = MakeTabItems(n, 1, state_.textColour, state_.selectedTextColour);
    state_.labels = MakeTabLabels(state_.items);
    // Laid out where the bar is (its bounds are (0, 0, w, h) of itself).
    SetBounds(RectRecord{state_.left, state_.top, state_.width, state_.height});
  }

  // Renders at once instead of queueing, so the new picture is in place when the call returns;
  // before Create it does nothing.
  void Repaint() override {
    if (IsCreated()) canvas_->RenderNow();
  }

  void DrawSizedItems() override { Repaint(); }
  void DrawSubItems(int32_t) override { Repaint(); }
  void DrawItems() override { Repaint(); }

  // Returns 0 only outside the bar or while its width is 0, as before a layout; a click inside
  // that changes nothing still returns 1.
  int32_t OnClick(int32_t x, int32_t y) override {
    if (x < 0 || x > state_.width || y < 0 || y > state_.height || state_.width == 0) return 0;
    int i = HitTabItem(state_.items, state_.sized, x, y);
    if (i == 0) return 1;
    const TabItem& item = state_.items[i - 1];
    if (item.marked) return 1;
    // A nonzero reselect lets a click on the selected item run the callback again.
    if (i == state_.selected && item.reselect == 0) return 1;
    state_.selected = i;
    state_.hover = 0;
    context_.WriteObjectSetting("NowID" + std::to_string(id_), std::to_string(i), "TabGroup");
    Repaint();
    Notify(i);
    return 1;
  }

  // Wraps at both ends: with 3 items, back from 1 gives 0 and so 3, forward from 3 gives 4 and so
  // 1. On an empty bar the key is still consumed, but SelectItem rejects the number.
  int32_t OnKey(int32_t key) override {
    const bool vertical = state_.vertical;
    const int n = GetItemCount();
    int next;
    if (key == kVkPreviousItem || (vertical && key == kVkUp) || (!vertical && key == kVkLeft)) {
      next = state_.selected - 1;
      if (next <= 0) next = n;
    } else if (key == kVkTab || (vertical && key == kVkDown) || (!vertical && key == kVkRight)) {
      next = state_.selected + 1;
      if (next > n) next = 1;
    } else {
      return 0;
    }
    SelectItem(next);
    return 1;
  }

  void OnItemSelected(int32_t) override {}

  int32_t OnMouseMove(int32_t x, int32_t y) override {
    // The bounds are strict: in a bar 100 wide, x 3 to 97 counts as inside, or 3 to 95 when
    // vertical.
    const int right = state_.width - (state_.vertical ? 4 : 2);
    const bool inside = 2 < x && x < right && 2 < y && y < state_.height - 2;
    if (!inside) {
      if (state_.hover != 0) {
        state_.hover = 0;
        Repaint();
      }
      return 0;
    }
    if (state_.hover == 0) {
      int i = HitTabItem(state_.items, state_.sized, x, y);
      if (i != 0) {
        state_.hover = i;
        // Over the selected item the hover is only remembered; no repaint follows.
        if (i != state_.selected) Repaint();
      }
      return 1;
    }
    const TabRect& r = state_.items[state_.hover - 1].rect;
    // In a sized layout y2 is a height, otherwise the bottom edge: sized y1 30 and y2 20 give a
    // bottom of 50.
    int bottom = state_.sized ? r.y1 + r.y2 : r.y2;
    if (!(r.x1 < x && x < r.x2 && r.y1 < y && y < bottom)) {
      state_.hover = 0;  // the next move finds the new item
      Repaint();
    }
    return 1;
  }

 private:
  ~TabGroupImpl() = default;

  // Item numbers start at 1 and 0 means none, so the vectors are indexed with item - 1.
  bool InRange(int item) const { return item >= 1 && item <= static_cast<int>(state_.items.size()); }

  // Called after the new selection is stored, so GetSelected inside the callback already returns
  // it.
  void Notify(int item) {
    if (!callback_) return;
    binding_->Call([&] { callback_(id_, item); });
  }

  // The bar takes the keyboard focus when the pointer comes from far enough
  // away, so that keys reach OnKey without a click.
  void TakeFocusIfMovedAway(int x, int y) {
    if (!canvas_ || canvas_->hasFocus()) return;
    const QPoint screen = canvas_->mapToGlobal(QPoint(x, y));
    // Both axes must have moved since the focus was last taken here: 300 across and 5 down is not
    // enough, 11 and 10 is.
    if (std::abs(screen.x() - lastMouse_.x()) > 10 && std::abs(screen.y() - lastMouse_.y()) >= 10) {
      lastMouse_ = screen;
      canvas_->setFocus(Qt::MouseFocusReason);
    }
  }

  LibraryContext& context_;
  const std::shared_ptr<Binding> binding_;
  TabState state_;
  int id_ = 0;
  TabSelectCallback callback_;
  std::vector<int32_t> linked_;
  bool created_ = false;
  bool boundsSet_ = false;
  int setWidth_ = 0, setHeight_ = 0;
  QPoint lastMouse_{0, 0};
  // The Qt parent may delete the widget first; the pointer then turns null and IsCreated turns
  // false.
  QPointer<PwCanvas> canvas_;
};

}  // namespace

// The caller gets an object without a widget: Create makes that, and since the destructor is
// private the object ends through Destroy.
PlotwickObject* NewTabGroup(LibraryContext& context) { return new TabGroupImpl(context); }

}  // namespace plotwick
