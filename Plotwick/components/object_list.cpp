// The list object: ListModel under a re-entrant lock, drawn by RenderList
// on the GUI thread from a copy of the rows on screen.
//
// Threads: any thread may call the operations that change rows, view or
// selection. They run on the caller's thread under drawLock_, and so does
// the visible-keys event they cause. Pixels come from one coalesced render
// on the GUI thread, at most kMaxPaintsPerSecond a second, which copies
// what is on screen under drawLock_ and draws the copy without it. Widgets
// are touched on the GUI thread only.
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "Plotwick/components/canvas.h"
#include "Plotwick/components/decimal.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/components/list_model.h"
#include "Plotwick/components/list_render.h"
#include "Plotwick/components/pw_canvas.h"
#include "common/gbk_text.h"
#include "common/qt/colorref.h"
#include "common/qt/qt_text.h"
#include "common/qt/window_util.h"
#include "ostrevin/records.h"
#include "plotwick/object_list.h"
#include "plotwick/window_messages.h"

namespace plotwick {

namespace {

constexpr int kMaxPaintsPerSecond = 60;
constexpr auto kPaintInterval = std::chrono::microseconds(1000000 / kMaxPaintsPerSecond);

// Reports the canvas being shown or hidden (also when an ancestor is):
// Qt has no window procedure message for it.
class ShowWatcher final : public QObject {
 public:
  ShowWatcher(std::function<void(bool)> changed, QObject* parent)
      : QObject(parent), changed_(std::move(changed)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) changed_(true);
    else if (event->type() == QEvent::Hide) changed_(false);
    return false;
  }

 private:
  std::function<void(bool)> changed_;
};

std::vector<int32_t> ParseWidths(std::string_view text) {
  std::vector<int32_t> widths;
  if (text.empty()) return widths;
  for (std::string_view w : ostrevin::GbkSplit(text, '|')) widths.push_back(ParseInt32Or0(w));
  return widths;
}

std::vector<QString> ParseTitles(std::string_view text) {
  std::vector<QString> titles;
  if (text.empty()) return titles;
  for (std::string_view t : ostrevin::GbkSplit(text, '|')) titles.push_back(ostrevin::GbkToQString(t));
  return titles;
}

std::string_view Text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

class ObjectListImpl final : public ObjectList {
 public:
  explicit ObjectListImpl(LibraryContext& context) : context_(context), binding_(Binding::Make(this)) {}

  void Destroy() override {
    binding_->Release();  // no render, event or quote runs into us from here on
    context_.dispatch().RemoveAll(binding_.get());
    created_.store(false);
    { std::lock_guard<std::recursive_mutex> drain(drawLock_); }  // an operation still running ends first
    if (canvas_) DeleteOnGuiThread(QPointer<QWidget>(canvas_.data()));
    delete this;
  }

  PlotwickObject* Clone() override {
    auto* copy = new ObjectListImpl(context_);
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    copy->model_ = model_;
    copy->titles_ = titles_;
    copy->widths_ = widths_;
    copy->emptyText_ = emptyText_;
    copy->id_ = id_;
    copy->rowNumbers_ = rowNumbers_;
    copy->colours_ = colours_;
    return copy;
  }

  intptr_t WindowProc(QWidget*, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    const int x = LParamX(lParam), y = LParamY(lParam);
    switch (message) {
      case kWmKillFocus:
      case kWmLButtonUp: {
        std::lock_guard<std::recursive_mutex> hold(drawLock_);
        if (model_.dragging()) {
          model_.EndThumbDrag();
          RequestPaint();  // the thumb loses its dragging shade
        }
        return 1;
      }
      case kWmMouseMove: {
        std::lock_guard<std::recursive_mutex> hold(drawLock_);
        if (model_.dragging()) DragThumb(y);
        return 1;
      }
      case kWmLButtonDown:
        if (HitThumb(x, y)) BeginThumbDrag(y);
        else if (HitTrack(x, y)) PageTo(y);
        else OnClick(x, y);
        return 1;
      case kWmLButtonDblClk:
        NotifyDoubleClick();
        return 1;
      case kWmMouseWheel: {
        const int delta = WheelDelta(wParam);
        bool inside = canvas_ && x >= 0 && y >= 0 && x <= canvas_->width() && y <= canvas_->height();
        if (inside && IsCreated()) {
          // One row per message, however far the wheel turned.
          if (delta > 0) ScrollLine(1);
          else if (delta < 0) ScrollLine(2);
        }
        return 1;
      }
      default:
        return 0;
    }
  }

  void PushQuote(const QuoteSnapshot* quote) override {
    if (!quote) return;
    std::lock_guard<std::mutex> hold(quoteLock_);
    std::memcpy(&lastQuote_, quote, sizeof lastQuote_);  // read, never shown
  }

  void Create(const ListCreateArgs& args) override {
    if (!context_.started() || created_.load() || !args.parent) return;
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    id_ = args.id;
    callback_ = args.callback;
    rowNumbers_ = args.rowNumbers.value_or(0) != 0;
    bool light = args.lightTheme.value_or(0) != 0;
    colours_ = light ? LightListColours() : DarkListColours();
    model_.set_key_column(args.keyColumn.value_or(0));
    emptyText_ = args.emptyText ? ostrevin::GbkToQString(args.emptyText) : QStringLiteral("当前列表无记录！");
    SetColumnTexts(Text(args.titles), Text(args.widths), "40|");

    int width = 0, height = 0;
    ostrevin::GetClientSize(args.parent, &width, &height);
    model_.SetHeights(args.headerHeight, args.rowHeight);
    model_.SetSize(width, height);

    auto* canvas = new PwCanvas(binding_, args.parent);
    canvas_ = canvas;
    canvas->SetBackground(colours_.background);
    canvas->setGeometry(0, 0, width, height);
    canvas->SetRenderer([this](QSize size) { return Render(size); });
    canvas->SetWindowProc([this](QWidget* w, uint32_t m, uintptr_t wp, intptr_t lp) { return WindowProc(w, m, wp, lp); });
    std::shared_ptr<Binding> binding = binding_;
    canvas->installEventFilter(new ShowWatcher(
        [binding, this](bool shown) { binding->Call([&] { OnShown(shown); }); }, canvas));
    QObject::connect(canvas, &QObject::destroyed, [binding, this] {
      binding->Call([&] { created_.store(false); });
    });
    RaiseWindow(canvas);
    canvas->show();
    shown_.store(canvas->isVisible());

    std::string key = context_.ReadObjectSetting("ListViewCode" + std::to_string(id_), "ObjectList");
    context_.dispatch().Register(binding_, key, [this](const QuoteSnapshot* q) { PushQuote(q); });
    created_.store(true);
    Repaint();
  }

  bool IsCreated() override { return created_.load(); }

  void ClearRows() override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    model_.ClearRows();
    Repaint();
  }

  void SetColumns(const char* titles, const char* widths) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    SetColumnTexts(Text(titles), Text(widths), "42|");
    model_.ClearRows();
    Repaint();
  }

  void SetRows(std::vector<std::string> rows) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    model_.SetRows(std::move(rows));
    Repaint();
  }

  void UpsertRow(const char* row) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    switch (model_.UpsertRow(Text(row))) {
      case ListModel::Upsert::kAppended: Repaint(); break;
      case ListModel::Upsert::kReplacedOnScreen: RequestPaintIfCreated(); break;  // same key: same visible keys
      case ListModel::Upsert::kReplacedOffScreen: break;
    }
  }

  int32_t GetRowCount() override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    return model_.rowCount();
  }

  std::string GetVisibleKeys() override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    return model_.visibleKeys();
  }

  std::string GetSelectedText() override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    return std::string(model_.selectedText());
  }

  int32_t CopyRows(std::vector<std::string>* rows) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    if (rows) {
      rows->clear();
      rows->reserve(model_.rowCount());
      for (int r = 1; r <= model_.rowCount(); ++r) rows->push_back(model_.row(r).text);
    }
    return model_.rowCount();
  }

  void SelectRow(int32_t row) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    model_.SelectRow(row);
    Repaint();
  }

  void RemoveRow(const char* text) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    if (model_.RemoveRow(Text(text))) Repaint();
  }

  void SetBounds(const RectRecord& bounds) override {
    if (!created_.load() || !canvas_) return;
    canvas_->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    model_.SetSize(bounds.width, bounds.height);
    Repaint();
  }

  void SetEmptyText(const char* text) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    emptyText_ = ostrevin::GbkToQString(Text(text));
    Repaint();
  }

  void SetViewCodes(const char* codes) override {
    std::string key = "@" + std::string(Text(codes));
    for (char& c : key)
      if (c == ',') c = '@';
    context_.WriteObjectSetting("ListViewCode" + std::to_string(id_), key, "ObjectList");
    context_.dispatch().RewriteKey(binding_.get(), key);
  }

  void Repaint() override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    if (!created_.load()) return;
    RequestPaint();
    // A hidden list has no rows on screen to report; showing it repaints.
    if (shown_.load() && model_.rowCount() > 0 && model_.RefreshVisibleKeys()) {
      const int reason = model_.changeReason();
      model_.ResetChangeReason();  // the next event says why it came, not why this one did
      const std::string keys = model_.visibleKeys();
      Raise(kListEventVisibleRows, reason, keys);
    }
  }

  void OnClick(int32_t, int32_t y) override {
    if (!created_.load()) return;
    std::string text;
    int row;
    {
      std::lock_guard<std::recursive_mutex> hold(drawLock_);
      row = model_.ClickAt(y);
      text = model_.selectedText();
      if (row == 0) {  // the header: selection cleared, no event
        Repaint();
        return;
      }
    }
    Raise(kListEventRowClick, row, text);
    Repaint();
  }

  void NotifyDoubleClick() override {
    std::string text;
    int row;
    {
      std::lock_guard<std::recursive_mutex> hold(drawLock_);
      row = model_.selectedRow();
      text = model_.selectedText();
    }
    Raise(kListEventRowDoubleClick, row, text);
  }

  void ScrollLine(int32_t direction) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    if (model_.ScrollLine(direction)) Repaint();
  }

  void DrawHeader() override { RequestPaintIfCreated(); }
  void DrawRows() override { Repaint(); }
  void DrawScrollBar() override { RequestPaintIfCreated(); }

  bool HitThumb(int32_t x, int32_t y) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    return model_.HitThumb(x, y);
  }

  bool HitTrack(int32_t x, int32_t y) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    return model_.HitTrack(x, y);
  }

  void BeginThumbDrag(int32_t y) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    model_.BeginThumbDrag(y);
    RequestPaintIfCreated();
  }

  void DragThumb(int32_t y) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    if (model_.DragThumb(y)) Repaint();
  }

  void PageTo(int32_t y) override {
    std::lock_guard<std::recursive_mutex> hold(drawLock_);
    if (model_.PageTo(y)) Repaint();
  }

 private:
  ~ObjectListImpl() = default;

  // Holding drawLock_.
  void SetColumnTexts(std::string_view titles, std::string_view widths, const char* numberWidth) {
    std::string t(titles), w(widths);
    if (rowNumbers_) {
      t = "\xD0\xF2\xBA\xC5|" + t;  // "序号" in GBK
      w = numberWidth + w;
    }
    titles_ = ParseTitles(t);
    widths_ = ParseWidths(w);
  }

  // The host's callback, through the binding (never after Destroy).
  void Raise(int event, int a, const std::string& text) {
    if (!callback_) return;
    binding_->Call([&] { callback_(id_, event, a, reinterpret_cast<intptr_t>(text.c_str())); });
  }

  void RequestPaintIfCreated() {
    if (created_.load()) RequestPaint();
  }

  // Any thread: one paint on the GUI thread, however many requests come
  // before it runs. The queued call holds the binding, never the object.
  void RequestPaint() {
    if (!qApp || paintPending_.exchange(true)) return;
    std::shared_ptr<Binding> binding = binding_;
    QMetaObject::invokeMethod(
        qApp, [binding, this] { binding->Call([this] { PaintOnGuiThread(); }); }, Qt::QueuedConnection);
  }

  // GUI thread: paints now, or when the interval since the last paint is up.
  void PaintOnGuiThread() {
    if (!canvas_) {
      paintPending_.store(false);
      return;
    }
    auto now = std::chrono::steady_clock::now();
    if (now < lastPaint_ + kPaintInterval) {
      if (!timerArmed_) {
        timerArmed_ = true;
        // Rounded up: a timer that fired early would only wait once more.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(lastPaint_ + kPaintInterval - now);
        std::shared_ptr<Binding> binding = binding_;
        QTimer::singleShot(wait, Qt::PreciseTimer, canvas_.data(), [binding, this] {
          binding->Call([this] {
            timerArmed_ = false;
            PaintOnGuiThread();
          });
        });
      }
      return;
    }
    lastPaint_ = now;
    paintPending_.store(false);  // before the copy: a later change asks again
    canvas_->RenderNow();
  }

  // GUI thread, called by the canvas.
  QImage Render(QSize size) {
    ListRenderState state;
    {
      std::lock_guard<std::recursive_mutex> hold(drawLock_);
      state.width = size.width();
      state.height = size.height();
      state.headerHeight = model_.headerHeight();
      state.rowHeight = model_.rowHeight();
      state.titles = titles_;
      state.widths = widths_;
      state.rowNumbers = rowNumbers_;
      state.empty = model_.rowCount() == 0;
      if (state.empty) everEmpty_ = true;  // from now on clears show the empty-list colour
      state.everEmpty = everEmpty_;
      state.emptyText = emptyText_;
      state.firstRow = model_.firstRow();
      for (int r = model_.firstRow(), end = model_.lastDrawnRow(); r <= end; ++r)
        state.rows.push_back(model_.row(r).text);
      state.lastRowOnScreen = !state.empty && model_.lastDrawnRow() == model_.rowCount();
      state.selectedRow = model_.selectedRow();
      ListModel::Thumb thumb = model_.thumb();
      state.thumbTop = thumb.top;
      state.thumbHeight = thumb.height;
      state.dragging = model_.dragging();
      state.colours = colours_;
    }
    ImageCanvas canvas(size, state.everEmpty ? state.colours.emptyBackground : state.colours.background,
                       &textRuns_);
    RenderList(state, canvas);
    return canvas.TakeImage();
  }

  // GUI thread, through the binding.
  void OnShown(bool shown) {
    shown_.store(shown);
    if (shown) Repaint();
  }

  LibraryContext& context_;
  const std::shared_ptr<Binding> binding_;

  mutable std::recursive_mutex drawLock_;
  // Guarded by drawLock_:
  ListModel model_;
  std::vector<QString> titles_;
  std::vector<int32_t> widths_;
  QString emptyText_ = QStringLiteral("当前列表无记录！");
  bool everEmpty_ = false;
  int id_ = 0;
  bool rowNumbers_ = false;
  ListColours colours_ = DarkListColours();
  ListEventCallback callback_;  // set by Create before created_

  std::atomic<bool> created_{false};
  std::atomic<bool> shown_{false};
  std::atomic<bool> paintPending_{false};

  // GUI thread only:
  QPointer<PwCanvas> canvas_;
  std::chrono::steady_clock::time_point lastPaint_{};
  bool timerArmed_ = false;
  TextRunCache textRuns_;  // most cells read the same from one paint to the next

  std::mutex quoteLock_;
  QuoteSnapshot lastQuote_{};  // guarded by quoteLock_
};

}  // namespace

PlotwickObject* NewObjectList(LibraryContext& context) { return new ObjectListImpl(context); }

}  // namespace plotwick
