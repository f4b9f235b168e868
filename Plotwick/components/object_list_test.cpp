/*
 * Exercises the object list through its calls, its events and its painted pixels. One plain test
 * draws a hand-built state on a recording canvas; the others run on a fixture that makes real
 * lists in a host window and records what their callbacks report. Rows go in with UpsertRow, the
 * canvas gets synthetic mouse and wheel events, and the tests then drain the recorder by event
 * kind or sample the rendered frame. Since events pile up until taken, a test discards those of
 * its setup before it counts new ones. The last tests add worker threads, teardown under load and
 * screenshots.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Plotwick/components/dispatch_thread.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/list_render.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/components/recording_canvas.h"
#include "Plotwick/testing/gui_testing.h"
#include "common/qt/colorref.h"
#include "plotwick/object_list.h"
#include "plotwick/window_messages.h"

namespace plotwick {
namespace {

using ostrevin::Rgb;
using testing::Gbk;
using testing::PixelAt;
using testing::SaveScreenshot;
using testing::WaitFor;

// One recorded callback: the event code, its number argument, and a copy of the text that came as
// the pointer argument.
struct Event {
  int event, a;
  std::string text;
};

// Records the list's events from any thread.
class Recorder {
 public:
  // The returned function captures this recorder, so it must outlive the lists that call it. The
  // last argument is read as a NUL-terminated string and copied under the lock, so the sender's
  // buffer is not needed after the call.
  ListEventCallback Callback() {
    return [this](int, int event, int a, intptr_t b) {
      std::lock_guard<std::mutex> hold(mu_);
      events_.push_back({event, a, reinterpret_cast<const char*>(b)});
    };
  }
  // Removes and returns the events of one kind in arrival order; the others stay queued in their
  // order. A second call with no new events in between therefore returns nothing, which the tests
  // use to start counting afresh.
  std::vector<Event> Take(int event) {
    std::lock_guard<std::mutex> hold(mu_);
    std::vector<Event> out, rest;
    for (Event& e : events_) (e.event == event ? out : rest).push_back(e);
    events_ = rest;
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<Event> events_;
};

// A list of header 20 and rows 24 in a 400 x 260 frame: 10 rows on screen.
class ListTest : public testing::HostWindowTest {
 protected:
  ListTest() : frame_(new QWidget(host())) {
    frame_->setGeometry(0, 0, 400, 260);
    frame_->show();
  }
  // Destroys the lists while the recorder their callbacks point to still exists, then runs the
  // pending events so that queued deletions finish before the members go. A test that destroys a
  // list itself must first take it out of lists_, or it would be destroyed twice.
  ~ListTest() override {
    for (ObjectList* l : lists_) l->Destroy();
    testing::PumpEvents();
  }

  // Builds a list the fixture owns through lists_. Unset arguments get the fixture's defaults: the
  // recorder as callback, header 20 and rows 24. The parent in args is always overwritten, so
  // another parent has to come as the second parameter.
  ObjectList* Make(ListCreateArgs args, QWidget* parent = nullptr) {
    auto* list = static_cast<ObjectList*>(NewObjectList(context()));
    lists_.push_back(list);
    args.parent = parent ? parent : frame_;
    if (!args.callback) args.callback = recorder_.Callback();
    if (args.headerHeight == 0) args.headerHeight = 20;
    if (args.rowHeight == 0) args.rowHeight = 24;
    list->Create(args);
    list->SetBounds(RectRecord{0, 0, 400, 260});
    return list;
  }
  ObjectList* Make() {
    ListCreateArgs args;
    args.titles = "a|b";
    args.widths = "100|-1";
    return Make(args);
  }
  // Finds one canvas below the parent. With two lists in the same parent it can return only one of
  // them, so tests that look at pixels keep one list to a parent.
  PwCanvas* CanvasOf(QWidget* parent = nullptr) { return (parent ? parent : frame_)->findChild<PwCanvas*>(); }
  // The picture after everything asked for so far has been painted.
  QImage Painted(QWidget* parent = nullptr) {
    // Waits up to 300 ms for the render count to pass its present value. The outcome is not
    // checked: with no render due, the latest frame comes back after the wait.
    PwCanvas* c = CanvasOf(parent);
    int before = c->render_count();
    WaitFor([&] { return c->render_count() > before; }, 300);
    return c->frame();
  }
  // Both ends are included. In an empty list starting from 1, row i holds "r<i>|x@_k<i>", so row
  // number and key number agree until something is removed. Keys already present are replaced, not
  // added.
  void Keyed(ObjectList* list, int from, int to) {
    for (int i = from; i <= to; ++i) list->UpsertRow(("r" + std::to_string(i) + "|x@_k" + std::to_string(i)).c_str());
  }

  QWidget* frame_;
  Recorder recorder_;
  std::vector<ObjectList*> lists_;
};

// Rendering needs no window: the state is filled by hand and the drawing calls are read back as
// text. The two rows stand at positions 57 and 58 of the whole list, so the second one is the
// selected row.
TEST(ListRender, CellsNumbersAndShades) {
  ListRenderState s;
  s.width = 400;
  s.height = 100;
  s.headerHeight = 20;
  s.rowHeight = 30;
  s.titles = {QStringLiteral("序号"), QStringLiteral("代码"), QStringLiteral("价")};
  s.widths = {40, 80, -1};
  s.rowNumbers = true;
  s.firstRow = 57;
  s.rows = {"cu2501|3500/3499@255@_cu2501", Gbk("東|x")};  // 東 is 96 7C: its trail is no separator
  s.selectedRow = 58;
  s.empty = false;
  s.lastRowOnScreen = true;
  s.colours = DarkListColours();
  RecordingCanvas c(400, 100);
  RenderList(s, c);
  std::vector<std::string> texts = c.Lines("TextOut");
  auto has = [&](const std::string& needle) {
    for (const std::string& t : texts)
      if (t.find(needle) != std::string::npos) return true;
    return false;
  };
  // Row numbers count in the whole list; the key is not drawn; "/" makes
  // two lines and "@255" the colour.
  EXPECT_TRUE(has("\"57\""));
  EXPECT_TRUE(has("\"58\""));
  EXPECT_TRUE(has("color=255 font=微软雅黑/9 \"3500\""));
  EXPECT_TRUE(has("color=255 font=微软雅黑/9 \"3499\""));
  EXPECT_FALSE(has("@_"));
  EXPECT_TRUE(has("\"東\""));
  EXPECT_TRUE(has("\"x\""));
  // Odd screen position dark, the selected row its own fill.
  std::vector<std::string> fills = c.Lines("FillRect");
  // The order of the fills matters for the indexes below: row 57 covers y 20 to 50, right under
  // the header, and row 58 covers y 50 to 80.
  ASSERT_EQ(fills.size(), 4u);  // clear, header band, two rows
  EXPECT_EQ(fills[2], "FillRect 0,20,400,50 color=" + std::to_string(Rgb(0, 0, 0)));
  EXPECT_EQ(fills[3], "FillRect 0,50,400,80 color=" + std::to_string(Rgb(0, 80, 160)));
}

// Three appends to a visible list give three events, each with the keys then on screen, newest
// first. Rows are found by key, so the second B takes the place of the first at index 1.
TEST_F(ListTest, AppendsReportVisibleKeysBottomUpAndReplacementsStayInPlace) {
  ObjectList* list = Make();
  list->UpsertRow("A@_A");
  list->UpsertRow("B@_B");
  list->UpsertRow("C@_C");
  std::vector<Event> ev = recorder_.Take(kListEventVisibleRows);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev.back().a, 1);
  EXPECT_EQ(ev.back().text, "@_C,@_B,@_A,");
  list->UpsertRow("B2@_B");  // same keys on screen: no event
  EXPECT_TRUE(recorder_.Take(kListEventVisibleRows).empty());
  std::vector<std::string> rows;
  EXPECT_EQ(list->CopyRows(&rows), 3);
  EXPECT_EQ(rows[1], "B2@_B");
  // A future's key is not its option's key.
  list->UpsertRow("opt@_cu2501C70000");
  list->UpsertRow("fut@_cu2501");
  EXPECT_EQ(list->GetRowCount(), 5);
  // Only the row whose whole key matches goes. A prefix match would also have hit
  // "@_cu2501C70000", and the count would have dropped to 3 instead of 4.
  list->RemoveRow("@_cu2501");
  EXPECT_EQ(list->GetRowCount(), 4);
  list->CopyRows(&rows);
  EXPECT_EQ(rows.back(), "opt@_cu2501C70000");
}

// Row 2 spans y 44 to 67 (header 20 plus one row of 24), so a click at 49 lands 5 pixels inside
// it.
TEST_F(ListTest, ClicksAndDoubleClicks) {
  ObjectList* list = Make();
  Keyed(list, 1, 3);
  PwCanvas* canvas = CanvasOf();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(50, 20 + 24 + 5));
  std::vector<Event> clicks = recorder_.Take(kListEventRowClick);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].a, 2);
  EXPECT_EQ(clicks[0].text, "r2|x@_k2");  // as stored, key included
  EXPECT_EQ(list->GetSelectedText(), "r2|x@_k2");
  QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(50, 20 + 24 + 5));
  std::vector<Event> doubles = recorder_.Take(kListEventRowDoubleClick);
  ASSERT_EQ(doubles.size(), 1u);
  EXPECT_EQ(doubles[0].a, 2);
  // The double click also sends ordinary presses. Their click events are dropped here, so that the
  // next check sees only what the header click raises.
  recorder_.Take(kListEventRowClick);
  // The header clears the selection and raises nothing.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(50, 5));
  EXPECT_TRUE(recorder_.Take(kListEventRowClick).empty());
  EXPECT_EQ(list->GetSelectedText(), "");
  // Below the last row: -1 and an empty text.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(50, 200));
  clicks = recorder_.Take(kListEventRowClick);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].a, -1);
  EXPECT_EQ(clicks[0].text, "");
}

// Follows one list of 100 rows through three ways of scrolling. Each must raise exactly one
// visible-rows event, and its number tells the cause: 0 for the track, 3 for the wheel, 2 for the
// thumb.
TEST_F(ListTest, ScrollingByTrackWheelAndThumb) {
  ObjectList* list = Make();
  Keyed(list, 1, 100);
  recorder_.Take(kListEventVisibleRows);
  PwCanvas* canvas = CanvasOf();
  // A track click near the top shows the first rows; its event says 0,
  // not the reason of the appends before it.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(392, 21));
  std::vector<Event> ev = recorder_.Take(kListEventVisibleRows);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].a, 0);
  // Keys run bottom up, so with rows 1 to 10 on screen the text must end in "@_k1,". The comma
  // keeps "@_k10," from matching, and 5 is the length of that ending.
  EXPECT_EQ(ev[0].text.rfind("@_k1,"), ev[0].text.size() - 5);
  // One wheel event moves one row, however far it turned.
  QWheelEvent wheel(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -360),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // The turn of -360 is three usual steps of 120, yet the screen goes only from rows 1-10 to rows
  // 2-11, so "@_k11," comes first.
  QCoreApplication::sendEvent(canvas, &wheel);
  ev = recorder_.Take(kListEventVisibleRows);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].a, 3);
  EXPECT_EQ(ev[0].text.substr(0, 6), "@_k11,");
  // The thumb (24 px, now at the top of the track) dragged to the end.
  QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(392, 25));
  // No button changes during a move, but the left one is given as held, which marks the move as a
  // drag. Its y of 400 lies beyond the list's bottom at 260, so the scroll has to stop at the last
  // row.
  QMouseEvent move(QEvent::MouseMove, QPointF(392, 400), canvas->mapToGlobal(QPointF(392, 400)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &move);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(392, 400));
  ev = recorder_.Take(kListEventVisibleRows);
  // One event for press, move and release together: the press on the thumb and the release must
  // not report anything of their own.
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].a, 2);
  EXPECT_EQ(ev[0].text.substr(0, 7), "@_k100,");
}

// Thirty appends to a hidden list raise no event, and no keys count as visible. Showing the parent
// then gives a single event for the last ten rows, 21 to 30, starting with the newest.
TEST_F(ListTest, AHiddenListReportsOnceWhenShown) {
  QWidget* box = new QWidget(host());
  box->setGeometry(0, 300, 400, 260);
  box->hide();
  ListCreateArgs args;
  args.titles = "a";
  args.widths = "-1";
  ObjectList* list = Make(args, box);
  Keyed(list, 1, 30);
  EXPECT_TRUE(recorder_.Take(kListEventVisibleRows).empty());
  EXPECT_EQ(list->GetVisibleKeys(), "");
  box->show();
  testing::PumpEvents();
  std::vector<Event> ev = recorder_.Take(kListEventVisibleRows);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].text.substr(0, 6), "@_k30,");
  list->Repaint();
  EXPECT_TRUE(recorder_.Take(kListEventVisibleRows).empty());  // once, not at every repaint
}

// The callback reads list, which is set only when Make returns, so the test relies on no
// visible-rows event during creation.
TEST_F(ListTest, TheEventCallbackMayCallTheList) {
  ObjectList* list = nullptr;
  std::vector<std::string> seen;
  ListCreateArgs args;
  args.titles = "a";
  args.widths = "-1";
  args.callback = [&](int, int event, int, intptr_t b) {
    if (event != kListEventVisibleRows) return;
    seen.push_back(reinterpret_cast<const char*>(b));
    // Nested calls run at once on this thread: a read, and a replacement.
    EXPECT_EQ(list->GetVisibleKeys(), seen.back());
    // Replaces a row under a key already on screen, so the visible keys stay the same and no
    // further event is raised. An added row would change them and call back into this function
    // again.
    list->UpsertRow("again@_k1");
  };
  list = Make(args);
  Keyed(list, 1, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "@_k2,@_k1,");
  EXPECT_EQ(list->GetRowCount(), 2);
}

// Removing a row above the selection moves the selection's number down by one, from 5 to 4, while
// its text stays. Shades belong to screen positions instead: first white, second grey, and so on,
// wherever the list is scrolled.
TEST_F(ListTest, SelectionFollowsItsRowAndShadesFollowTheScreen) {
  ListCreateArgs args;
  args.titles = "a";
  args.widths = "-1";
  args.lightTheme = 1;
  ObjectList* list = Make(args);
  Keyed(list, 1, 12);  // rows 3..12 on screen
  list->SelectRow(5);
  list->RemoveRow("@_k4");
  EXPECT_EQ(list->GetSelectedText(), "r5|x@_k5");
  QImage p = Painted();
  // Rows 2..11 on screen; row 5 is now the 4th row, 3rd on screen.
  EXPECT_EQ(PixelAt(p, 200, 20 + 12), Rgb(255, 255, 255));
  EXPECT_EQ(PixelAt(p, 200, 20 + 24 + 12), Rgb(220, 220, 220));
  EXPECT_EQ(PixelAt(p, 200, 20 + 2 * 24 + 12), Rgb(156, 156, 156));
  EXPECT_EQ(PixelAt(p, 200, 20 + 3 * 24 + 12), Rgb(220, 220, 220));
  list->ScrollLine(1);  // one row up: the shades stay with the screen, the selection moves
  p = Painted();
  EXPECT_EQ(PixelAt(p, 200, 20 + 12), Rgb(255, 255, 255));
  EXPECT_EQ(PixelAt(p, 200, 20 + 2 * 24 + 12), Rgb(255, 255, 255));
  EXPECT_EQ(PixelAt(p, 200, 20 + 3 * 24 + 12), Rgb(156, 156, 156));
  // Replacing all rows drops the selection, even though there are still rows at low positions.
  list->SetRows({"a", "b"});
  EXPECT_EQ(list->GetSelectedText(), "");
}

// The grid line right of the row numbers shows the column's width: its colour is looked for at x
// 40, then at x 42.
TEST_F(ListTest, RowNumberColumnWidthsAndClones) {
  ListCreateArgs args;
  args.titles = "a|b";
  args.widths = "100|-1";
  args.rowNumbers = 1;
  args.lightTheme = 1;
  ObjectList* list = Make(args);
  Keyed(list, 1, 3);
  const int y = 20 + 12;
  EXPECT_EQ(PixelAt(Painted(), 40, y), Rgb(96, 96, 96));  // "序号" is 40 wide at Create
  // Setting columns also empties the list, so the rows must be added again before the next
  // picture.
  list->SetColumns("a|b", "100|-1");
  EXPECT_EQ(list->GetRowCount(), 0);
  Keyed(list, 1, 3);
  QImage p = Painted();
  EXPECT_EQ(PixelAt(p, 42, y), Rgb(96, 96, 96));  // and 42 after SetColumns
  EXPECT_NE(PixelAt(p, 40, y), Rgb(96, 96, 96));
  // A clone keeps the rows but has no window until its own Create.
  auto* copy = static_cast<ObjectList*>(list->Clone());
  EXPECT_FALSE(copy->IsCreated());
  EXPECT_EQ(copy->GetRowCount(), 3);
  // "@_k2" must be found among the copied keys and replaced; had only the rows been copied, this
  // would append a fourth one.
  copy->UpsertRow("r9|x@_k2");
  EXPECT_EQ(copy->GetRowCount(), 3);  // its keys came along
  copy->Destroy();
}

// Deliver's result goes up and down with the lists that registered the code: 1 with one list, 2
// once the second takes over the codes, 1 again after the first is destroyed. The setting's name
// ends in the list's id, here 7, which is how the second list finds the codes.
TEST_F(ListTest, ViewCodesRouteQuotesAndAreRemembered) {
  DispatchThread thread(context().dispatch());
  int id = thread.Start();
  ListCreateArgs args;
  args.id = 7;
  args.titles = "a";
  args.widths = "-1";
  ObjectList* list = Make(args);
  list->SetViewCodes("IF2501,IH2501");
  EXPECT_EQ(context().ReadObjectSetting("ListViewCode7", "ObjectList"), "@IF2501@IH2501");
  QuoteSnapshot q{};
  EXPECT_EQ(context().dispatch().Deliver("IH2501", &q), 1);
  EXPECT_EQ(context().dispatch().Deliver("IF2502", &q), 0);
  EXPECT_EQ(thread.Post(id, DispatchQuoteMessage, "IF2501", &q, sizeof q), 1);
  // A list made later with the same id takes the remembered codes.
  ObjectList* again = Make(args);
  (void)again;
  EXPECT_EQ(context().dispatch().Deliver("IF2501", &q), 2);
  list->Destroy();
  // The destroyed list was made first, so it is the first entry; it must leave before the
  // fixture's destructor runs.
  lists_.erase(lists_.begin());
  EXPECT_EQ(context().dispatch().Deliver("IF2501", &q), 1);
  thread.Stop();
}

// Four threads replace the 200 rows over and over while this thread scrolls and paints. Thread t
// writes keys 1+t, 5+t, 9+t and so on, so no key has two writers and the final text of each row is
// known.
TEST_F(ListTest, ThreadsUpsertWhileTheGuiScrolls) {
  ObjectList* list = Make();
  Keyed(list, 1, 200);
  constexpr int kThreads = 4, kRounds = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([list, t] {
      for (int round = 0; round < kRounds; ++round)
        for (int k = 1 + t; k <= 200; k += kThreads)
          list->UpsertRow(("v" + std::to_string(round) + "|x@_k" + std::to_string(k)).c_str());
    });
  }
  PwCanvas* canvas = CanvasOf();
  std::atomic<int> done{0};
  // Joins the workers on a thread of its own, so that the GUI thread stays free to scroll and
  // process events until they end.
  std::thread watcher([&] {
    for (auto& th : threads) th.join();
    done = 1;
  });
  int line = 0;
  while (!done) {
    list->ScrollLine(line++ % 40 < 20 ? 1 : 2);
    // Clicks walk over the track: the offset stays within 0 to 239, so y runs from 20 to 259,
    // below the header and inside the list.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(392, 20 + (line * 7) % 240));
    QCoreApplication::processEvents();
  }
  watcher.join();
  std::vector<std::string> rows;
  ASSERT_EQ(list->CopyRows(&rows), 200);
  // The last round is 299, so each row must read "v299|x" with its own key, still at its first
  // position.
  for (int k = 1; k <= 200; ++k) EXPECT_EQ(rows[k - 1], "v" + std::to_string(kRounds - 1) + "|x@_k" + std::to_string(k));
}

// Each thread uses 50 keys in a range of its own (0-49, 1000-1049 and so on), so the 2,000 calls
// leave at most 200 rows and many of them are replacements.
TEST_F(ListTest, DestroyWithPaintsAndPostsUnderWay) {
  DispatchThread thread(context().dispatch());
  int id = thread.Start();
  ObjectList* list = Make();
  list->SetViewCodes("IF2501");
  std::atomic<bool> posting{true};
  std::thread poster([&] {
    QuoteSnapshot q{};
    while (posting) thread.Post(id, DispatchQuoteMessage, "IF2501", &q, sizeof q);
  });
  std::vector<std::thread> upserts;
  for (int t = 0; t < 4; ++t)
    upserts.emplace_back([list, t] { for (int i = 0; i < 500; ++i) list->UpsertRow(("x@_k" + std::to_string(t * 1000 + i % 50)).c_str()); });
  // These threads call the list through a plain pointer and must end before Destroy. The poster
  // names only a code, so it may keep running.
  for (auto& u : upserts) u.join();
  // Paints are queued and quotes keep arriving while the list goes.
  QPointer<PwCanvas> canvas = CanvasOf();
  list->Destroy();
  lists_.clear();
  // Runs the queued deletion of the canvas, which clears the guarded pointer checked next.
  testing::PumpEvents();
  EXPECT_TRUE(canvas.isNull());
  // The poster uses the dispatch thread, so it is stopped and joined before that thread is.
  posting = false;
  poster.join();
  thread.Stop();
  EXPECT_EQ(context().dispatch().size(), 0u);
}

TEST_F(ListTest, Screenshots) {
  // List 103 as the desktop program makes it: light, row numbers, 2,000 quote rows.
  QWidget* big = new QWidget(host());
  big->setGeometry(0, 0, 1280, 720);
  host()->resize(1280, 720);
  big->show();
  ListCreateArgs args;
  args.id = 103;
  // The arguments hold plain pointers, so the converted text is kept in a named variable that
  // lives past Make.
  const std::string titles = Gbk("代码|时间|最新价|涨幅%|涨跌|买一价|买一量|卖一价|卖一量|最高价|最低价|持仓量|成交量");
  args.titles = titles.c_str();
  args.widths = "50|78|50|45|40|50|42|50|42|48|48|58|58|60|-1";
  args.headerHeight = 24;
  args.rowHeight = 24;
  const std::string empty = Gbk("无订阅行情数据！");
  args.emptyText = empty.c_str();
  args.rowNumbers = 1;
  args.lightTheme = 1;
  ObjectList* list = Make(args, big);
  list->SetBounds(RectRecord{0, 0, 1280, 720});
  SaveScreenshot(Painted(big), "list_103_empty");
  for (int i = 0; i < 2000; ++i) {
    std::string code = "cu" + std::to_string(2501 + i);
    // Three text colours take turns by row: 128, 8421376 (0x808000) and 6316128 (0x606060).
    uint32_t c = i % 3 == 0 ? 128 : i % 3 == 1 ? 8421376 : 6316128;
    std::string cc = "@" + std::to_string(c);
    list->UpsertRow((code + "|09:30:01:500|71230" + cc + "|0.52" + cc + "|370" + cc + "|71220" + cc + "|12|71230" + cc +
                     "|8|71500" + cc + "|70800" + cc + "|183220|52310@_" + code)
                        .c_str());
  }
  // With 29 rows on screen (720 less the header of 24, divided by 24) the list shows rows 1972 to
  // 2000, so row 1995 is selected in view.
  list->SelectRow(1995);
  QImage p = Painted(big);
  SaveScreenshot(p, "list_103_2000_rows");
  // The list stands at its end with the thumb at the bottom, so 2 pixels below the header the bare
  // track shows.
  EXPECT_EQ(PixelAt(p, 1272, 24 + 2), Rgb(228, 228, 228));  // the track

  ListCreateArgs dark;
  dark.titles = "a|b/c|d";
  dark.widths = "80|120|-1";
  // This list goes into the fixture's own frame, so Painted without a parent finds its canvas and
  // not the big one.
  ObjectList* d = Make(dark);
  d->SetRows({"one|3500/3499@255|x", "two|1/2|y@32768", "three|4|z"});
  d->SelectRow(2);
  SaveScreenshot(Painted(), "list_dark");
}

}  // namespace
}  // namespace plotwick
