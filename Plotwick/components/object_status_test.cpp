/*
 * Checks the status bar in two ways: its drawing routine on a recording canvas, and the real
 * object in a host window. The fixture makes a bar with a fixed clock, waits for a render and
 * hands back the frame, whose pixels show colours and opacity. Further tests send messages from
 * several threads and check that the timer goes away with the bar.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <thread>
#include <vector>

#include "Plotwick/components/object_status_impl.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/components/recording_canvas.h"
#include "Plotwick/components/status_render.h"
#include "Plotwick/testing/gui_testing.h"
#include "common/qt/colorref.h"

namespace plotwick {
namespace {

using ostrevin::Rgb;
using testing::Gbk;
using testing::PixelAt;
using testing::SaveScreenshot;
using testing::WaitFor;

constexpr int64_t k0930 = 1735695000;  // 2025-01-01 09:30:00 CST

class StatusTest : public testing::HostWindowTest {
 protected:
  // A test that destroys the bar itself must set bar_ to null, or it would be destroyed a second
  // time here.
  ~StatusTest() override {
    if (bar_) bar_->Destroy();
    testing::PumpEvents();
  }
  // The status bar as the desktop program makes it: clock on, the frame's
  // background, the default text colour, "微软雅黑" 9 pt.
  ObjectStatusImpl* Make(bool clock, std::optional<uint32_t> background = Rgb(32, 32, 32)) {
    // The clock stands still, so the bar shows 09:30:00 whenever it is painted.
    bar_ = new ObjectStatusImpl(context(), [] { return k0930; });
    StatusCreateArgs a;
    a.parent = host();
    a.clock = clock;
    a.backgroundColor = background;
    face_ = Gbk("微软雅黑");
    FontRecord font{{0, 0, 0, 0, 0}, 9, face_.c_str()};
    a.font = &font;
    EXPECT_NE(bar_->Create(a), nullptr);
    face_ = "overwritten";  // the bar keeps its own copy of the face
    bar_->SetBounds(RectRecord{0, 576, 600, 24});
    return bar_;
  }
  QImage Painted() {
    auto* c = static_cast<PwCanvas*>(*bar_->GetHandleAddress());
    int before = c->render_count();
    // With the clock on, 2000 ms is twice the tick, so a render comes even if no message asked for
    // one.
    WaitFor([&] { return c->render_count() > before; }, 2000);
    return c->frame();
  }

  ObjectStatusImpl* bar_ = nullptr;
  std::string face_;
};

// The same clock box that SetBounds works out for a bar 600 by 24: left edge 600 - 60 = 540, full
// height.
StatusState Wide(const QString& message) {
  StatusState s;
  s.message = message;
  s.clock = true;
  s.clockLeft = 540;
  s.clockWidth = 60;
  s.clockHeight = 24;
  s.time = QStringLiteral("09:30:00");
  return s;
}

TEST(StatusRender, ClockBoxAndCuts) {
  RecordingCanvas c(600, 24);
  RenderStatus(Wide(QStringLiteral("连接成功")), c);
  std::vector<std::string> rects = c.Lines("Rectangle");
  ASSERT_EQ(rects.size(), 1u);
  // The box of 540 to 600 is drawn 2 pixels in at the left, top and right and 1 at the bottom; the
  // time starts 2 pixels further in, at 544.
  EXPECT_NE(rects[0].find("Rectangle 542,2,598,23"), std::string::npos) << rects[0];
  std::vector<std::string> texts = c.Lines("TextOut");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("TextOut 24,"), std::string::npos);
  EXPECT_NE(texts[0].find("\"连接成功\""), std::string::npos);
  EXPECT_NE(texts[1].find("TextOut 544,"), std::string::npos);
  // Too long: cut at floor(600 / 12 x 2) = 100 GBK bytes, whole characters:
  // "a" and 49 characters (99 bytes); a 50th would make 101.
  QString longText = QStringLiteral("a") + QString(60, QChar(0x56FD));
  RecordingCanvas d(600, 24);
  RenderStatus(Wide(longText), d);
  std::string shown = d.Lines("TextOut")[0];
  EXPECT_NE(shown.find("\"" + (QStringLiteral("a") + QString(49, QChar(0x56FD))).toStdString() + "\""), std::string::npos);
  // 3 bytes, lowered to 2: "ab", never "ab" and half a character.
  EXPECT_EQ(StatusCutLength(QStringLiteral("ab") + QString(3, QChar(0x56FD)), 18, 12), 2);
  // The result counts characters, not bytes: 24 / 12 x 2 = 4 bytes hold "a" and one two-byte
  // character (3 bytes), as a second would need 5.
  EXPECT_EQ(StatusCutLength(QStringLiteral("a") + QString(3, QChar(0x56FD)), 24, 12), 2);
  // Empty text with a character width of 0 must give 0, without dividing by that width.
  EXPECT_EQ(StatusCutLength(QString(), 600, 0), 0);
}

TEST_F(StatusTest, ColourZeroKeepsTheColourAndOthersTakeTheTimeToo) {
  Make(true);
  std::string msg = Gbk("行情连接成功");
  bar_->SetMessage(msg.c_str(), Rgb(255, 0, 0));
  // The second call repeats the text with colour 0, so the red of the first must still be there in
  // the picture.
  bar_->SetMessage(msg.c_str(), 0);
  QImage p = Painted();
  SaveScreenshot(p, "status_bar");
  // The message and the time are both red, the clock box black-ish.
  QRect time = testing::BoundsOf(p.copy(540, 0, 60, 24), Rgb(255, 0, 0));
  EXPECT_FALSE(time.isNull());
  QRect text = testing::BoundsOf(p.copy(24, 0, 200, 24), Rgb(255, 0, 0));
  EXPECT_FALSE(text.isNull());
  EXPECT_EQ(PixelAt(p, 545, 3), Rgb(32, 32, 32));
  ASSERT_NE(bar_->timer(), nullptr);
  EXPECT_EQ(bar_->timer()->interval(), 1000);
}

TEST_F(StatusTest, ClockOffHasNoTimerAndNoBox) {
  Make(false);
  EXPECT_EQ(bar_->timer(), nullptr);
  RecordingCanvas c(600, 24);
  StatusState s = Wide(QStringLiteral("x"));
  s.clock = false;
  RenderStatus(s, c);
  EXPECT_TRUE(c.Lines("Rectangle").empty());
  EXPECT_EQ(c.Lines("TextOut").size(), 1u);
}

TEST_F(StatusTest, PaintedAtHalfOpacityOverItsParent) {
  QPalette pal = host()->palette();
  pal.setColor(QPalette::Window, Qt::white);
  host()->setPalette(pal);
  host()->setAutoFillBackground(true);
  Make(false, Rgb(0, 0, 0));
  // Called only to wait for the bar's first render; the frame itself is opaque, so the blend is
  // read from a grab of the host.
  Painted();
  QImage shot = host()->grab().toImage();
  uint32_t c = PixelAt(shot, 300, 576 + 12);  // black at alpha 128 over white
  int r = static_cast<int>(c & 0xFF);
  // Black at 128 of 255 leaves 127 of the white below it; the margin of 3 allows for rounding.
  EXPECT_NEAR(r, 127, 3);
}

// Passes a temporary string with each call, which works because the bar converts the text before
// SetMessage returns.
TEST_F(StatusTest, MessagesFromFourThreads) {
  Make(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) bar_->SetMessage(("t" + std::to_string(t) + " " + std::to_string(i)).c_str(), 0);
    });
  std::atomic<int> joined{0};
  // The joining happens off the GUI thread, which meanwhile has to run the queued paints.
  std::thread joiner([&] {
    for (auto& th : threads) th.join();
    joined = 1;
  });
  while (!joined) QCoreApplication::processEvents();
  joiner.join();
  // Asks for one more paint after the threads have ended.
  bar_->SetMessage("last", 0);
  QImage p = Painted();
  EXPECT_FALSE(p.isNull());
}

// The guarded pointer turns null only when the timer is really deleted, and that deletion is
// queued, so events are run before the check.
TEST_F(StatusTest, NoTickAfterDestroy) {
  Make(true);
  QPointer<QTimer> timer = bar_->timer();
  ASSERT_FALSE(timer.isNull());
  bar_->Destroy();
  bar_ = nullptr;
  testing::PumpEvents();
  EXPECT_TRUE(timer.isNull());  // the timer went with the canvas
}

}  // namespace
}  // namespace plotwick
