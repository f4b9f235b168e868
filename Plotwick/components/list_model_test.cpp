#include "Plotwick/components/list_model.h"

#include <gtest/gtest.h>

namespace plotwick {
namespace {

std::vector<std::string> Texts(const ListModel& m) {
  std::vector<std::string> out;
  for (int r = 1; r <= m.rowCount(); ++r) out.push_back(m.row(r).text);
  return out;
}

// A list of header 20 and rows 24 whose body is 240 pixels: 10 rows on screen.
ListModel Sized(int keyColumn = 0) {
  ListModel m(keyColumn);
  m.SetHeights(20, 24);
  m.SetSize(400, 260);
  return m;
}

void Keyed(ListModel* m, int n) {
  for (int i = 1; i <= n; ++i) m->UpsertRow("r" + std::to_string(i) + "@_k" + std::to_string(i));
}

TEST(ListModel, UpsertAndRemoveByWholeKeys) {
  struct Step { std::string op, text; std::vector<std::string> rows; };
  const Step steps[] = {
      {"upsert", "opt@_cu2501C70000", {"opt@_cu2501C70000"}},
      {"upsert", "fut@_cu2501", {"opt@_cu2501C70000", "fut@_cu2501"}},  // no containment
      {"upsert", "fut2@_cu2501", {"opt@_cu2501C70000", "fut2@_cu2501"}},
      {"upsert", "x@_CU2501", {"opt@_cu2501C70000", "fut2@_cu2501", "x@_CU2501"}},  // case counts
      {"remove", "@_cu2501", {"opt@_cu2501C70000", "x@_CU2501"}},
      {"remove", "@_cu250", {"opt@_cu2501C70000", "x@_CU2501"}},       // a key is whole
      {"upsert", "fut3@_cu2501", {"opt@_cu2501C70000", "x@_CU2501", "fut3@_cu2501"}},  // removed: appends
      {"remove", "OPT", {"x@_CU2501", "fut3@_cu2501"}},                // other texts: containment, any case
      {"remove", "", {"x@_CU2501", "fut3@_cu2501"}},                   // empty matches nothing
      {"upsert", "nokey", {"x@_CU2501", "fut3@_cu2501", "nokey"}},
      {"upsert", "nokey", {"x@_CU2501", "fut3@_cu2501", "nokey", "nokey"}},
      {"upsert", "fut4@_cu2501", {"x@_CU2501", "fut4@_cu2501", "nokey", "nokey"}},
  };
  ListModel m = Sized();
  for (const Step& s : steps) {
    if (s.op == "upsert") m.UpsertRow(s.text);
    else m.RemoveRow(s.text);
    EXPECT_EQ(Texts(m), s.rows) << s.op << " " << s.text;
  }
}

TEST(ListModel, SetRowsStayUnknownAndKeyColumnKeys) {
  ListModel m = Sized(1);
  m.SetRows({"cu2501|1", "al2501|2"});
  m.UpsertRow("cu2501|3");  // SetRows rows are never replaced: a second row
  m.UpsertRow("cu2501|4");
  EXPECT_EQ(Texts(m), (std::vector<std::string>{"cu2501|1", "al2501|2", "cu2501|4"}));
  EXPECT_EQ(m.lastVisibleRow(), 3);
  m.RefreshVisibleKeys();
  EXPECT_EQ(m.visibleKeys(), "cu2501,al2501,cu2501,");
}

TEST(ListModel, ReplacementReportsWhetherOnScreen) {
  ListModel m = Sized();
  Keyed(&m, 30);  // rows 21..30 on screen
  EXPECT_EQ(m.UpsertRow("new@_k25"), ListModel::Upsert::kReplacedOnScreen);
  EXPECT_EQ(m.UpsertRow("new@_k5"), ListModel::Upsert::kReplacedOffScreen);
  EXPECT_EQ(m.UpsertRow("new@_k31"), ListModel::Upsert::kAppended);
  EXPECT_EQ(m.row(5).text, "new@_k5");
  EXPECT_EQ(m.lastVisibleRow(), 31);
  EXPECT_EQ(m.changeReason(), 1);
}

TEST(ListModel, SelectionFollowsItsRow) {
  ListModel m = Sized();
  Keyed(&m, 5);
  m.SelectRow(3);
  m.RemoveRow("@_k1");  // above: the selection moves up with its row
  EXPECT_EQ(m.selectedRow(), 2);
  EXPECT_EQ(m.selectedText(), "r3@_k3");
  m.UpsertRow("R3@_k3");
  EXPECT_EQ(m.selectedText(), "R3@_k3");
  m.RemoveRow("@_k5");  // below: unchanged
  EXPECT_EQ(m.selectedRow(), 2);
  m.RemoveRow("@_k3");
  EXPECT_EQ(m.selectedRow(), -1);
  EXPECT_EQ(m.selectedText(), "");
  m.SelectRow(1);
  m.SetRows({"a", "b"});  // a refill clears it
  EXPECT_EQ(m.selectedRow(), -1);
  m.SelectRow(9);
  EXPECT_EQ(m.selectedRow(), -1);
}

TEST(ListModel, ScrollGeometry) {
  ListModel m = Sized();
  Keyed(&m, 100);
  EXPECT_EQ(m.visibleRows(), 10);
  EXPECT_EQ(m.lastVisibleRow(), 100);
  EXPECT_EQ(m.thumb().height, 24);
  EXPECT_EQ(m.thumb().top, 20 + 216);
  EXPECT_TRUE(m.HitThumb(390, 240));
  EXPECT_FALSE(m.HitThumb(383, 240));
  EXPECT_TRUE(m.HitTrack(384, 20));
  // Track clicks at both ends.
  EXPECT_TRUE(m.PageTo(21));
  EXPECT_EQ(m.lastVisibleRow(), 10);
  EXPECT_EQ(m.thumb().top, 20);
  EXPECT_TRUE(m.PageTo(260));
  EXPECT_EQ(m.lastVisibleRow(), 100);
  EXPECT_TRUE(m.PageTo(140));  // half way
  EXPECT_EQ(m.lastVisibleRow(), 50);
  // One line at a time, stopping at the ends.
  m.ResetChangeReason();
  EXPECT_TRUE(m.ScrollLine(1));
  EXPECT_EQ(m.lastVisibleRow(), 49);
  EXPECT_EQ(m.changeReason(), 3);
  m.PageTo(21);
  EXPECT_FALSE(m.ScrollLine(1));
  EXPECT_TRUE(m.ScrollLine(2));
  EXPECT_EQ(m.lastVisibleRow(), 11);
  // The thumb never gets shorter than 20 pixels.
  Keyed(&m, 1000);
  EXPECT_EQ(m.thumb().height, 20);
}

TEST(ListModel, ThumbDrag) {
  ListModel m = Sized();
  Keyed(&m, 100);
  m.PageTo(21);  // thumb at the top: 20..44
  m.BeginThumbDrag(30);  // grabbed 10 px below its top
  EXPECT_TRUE(m.dragging());
  EXPECT_TRUE(m.DragThumb(30 + 108));  // half of the 216 px of travel
  EXPECT_EQ(m.lastVisibleRow(), 55);
  EXPECT_EQ(m.changeReason(), 2);
  EXPECT_TRUE(m.DragThumb(1000));
  EXPECT_EQ(m.lastVisibleRow(), 100);
  EXPECT_FALSE(m.DragThumb(2000));  // already at the end
  EXPECT_TRUE(m.DragThumb(-50));
  EXPECT_EQ(m.lastVisibleRow(), 10);
}

TEST(ListModel, AllRowsOnScreen) {
  ListModel m = Sized();
  Keyed(&m, 4);
  EXPECT_EQ(m.thumb().top, 22);
  EXPECT_EQ(m.thumb().height, 48);
  EXPECT_FALSE(m.HitThumb(390, 30));
  EXPECT_FALSE(m.PageTo(200));
  EXPECT_FALSE(m.ScrollLine(2));
  m.BeginThumbDrag(30);
  EXPECT_FALSE(m.DragThumb(100));
  EXPECT_FALSE(m.dragging());
  EXPECT_EQ(m.lastVisibleRow(), 4);
}

TEST(ListModel, ClicksAndVisibleKeys) {
  ListModel m = Sized();
  Keyed(&m, 3);
  EXPECT_EQ(m.ClickAt(20 + 24 + 3), 2);
  EXPECT_EQ(m.selectedText(), "r2@_k2");
  EXPECT_EQ(m.ClickAt(5), 0);  // header
  EXPECT_EQ(m.selectedRow(), -1);
  EXPECT_EQ(m.ClickAt(20 + 3 * 24 + 1), -1);  // below the last row
  EXPECT_TRUE(m.RefreshVisibleKeys());
  EXPECT_EQ(m.visibleKeys(), "@_k3,@_k2,@_k1,");
  EXPECT_FALSE(m.RefreshVisibleKeys());
  Keyed(&m, 20);
  // A click below the rows drawn selects nothing, even where a row would be.
  m.PageTo(21);
  EXPECT_EQ(m.ClickAt(20 + 10 * 24 + 5), -1);
  EXPECT_EQ(m.ClickAt(20 + 9 * 24 + 5), 10);
}

TEST(ListModel, DegenerateSizes) {
  ListModel m;
  m.SetHeights(20, 0);  // a zero row height counts 1
  m.SetSize(100, 10);   // no body at all
  EXPECT_EQ(m.visibleRows(), 1);
  Keyed(&m, 5);
  EXPECT_FALSE(m.PageTo(15));
  EXPECT_EQ(m.ClickAt(20), 5);
  // A taller list keeps showing the same first rows with the thumb in its track.
  ListModel t = Sized();
  Keyed(&t, 100);
  t.PageTo(21);
  t.SetSize(400, 20 + 24 * 20);
  EXPECT_EQ(t.firstRow(), 1);
  EXPECT_EQ(t.thumb().top, 20);
}

}  // namespace
}  // namespace plotwick
