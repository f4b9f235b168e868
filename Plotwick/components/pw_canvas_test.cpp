/*
 * Drives a real canvas in a host window and checks what reaches its window procedure and its
 * renderer. The fixture records each message and answers 1, so tests look up the log by message
 * number. Queued renders and deletions need the GUI thread's event loop, so the order of pumping
 * events, clearing the log and checking matters in these tests.
 */
#include "Plotwick/components/pw_canvas.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Plotwick/components/canvas.h"
#include "Plotwick/testing/gui_testing.h"
#include "plotwick/window_messages.h"

namespace plotwick {
namespace {

using testing::HostWindowTest;
using testing::PixelAt;
using testing::WaitFor;

PlotwickObject* const kSomeObject = reinterpret_cast<PlotwickObject*>(0x1000);

struct Message {
  uint32_t msg;
  uintptr_t w;
  intptr_t l;
};

class PwCanvasTest : public HostWindowTest {
 protected:
  // binding_ is declared before canvas_, so it exists when the canvas is given it. The host owns
  // the canvas, and the QPointer turns null once the widget is deleted.
  PwCanvasTest() : binding_(Binding::Make(kSomeObject)), canvas_(new PwCanvas(binding_, host())) {
    canvas_->setGeometry(10, 10, 120, 80);
    canvas_->SetWindowProc([this](QWidget*, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      messages_.push_back({m, w, l});
      return 1;
    });
    canvas_->show();
  }
  std::vector<Message> Of(uint32_t m) const {
    std::vector<Message> out;
    for (const auto& x : messages_)
      if (x.msg == m) out.push_back(x);
    return out;
  }

  std::shared_ptr<Binding> binding_;
  QPointer<PwCanvas> canvas_;
  std::vector<Message> messages_;
};

TEST_F(PwCanvasTest, RenderRequestsFromAnyThreadCoalesceIntoOneRenderOfTheLatestState) {
  std::mutex mu;  // the object's lock
  int value = 0;
  canvas_->SetRenderer([&](QSize size) {
    int v;
    {
      std::lock_guard<std::mutex> hold(mu);
      v = value;
    }
    ImageCanvas c(size, static_cast<uint32_t>(v));
    return c.TakeImage();
  });
  std::thread writer([&] {
    for (int i = 1; i <= 500; ++i) {
      {
        std::lock_guard<std::mutex> hold(mu);
        value = i;
      }
      canvas_->RequestRender();
    }
  });
  // The GUI thread blocks in join and runs no queued call meanwhile. The first request queues a
  // render and the other 499 find the flag still set.
  writer.join();
  // The value is used as the canvas colour, so a pixel of 500 shows that the render read the last
  // value written, not the one current at the first request.
  ASSERT_TRUE(WaitFor([&] { return canvas_->render_count() > 0 && PixelAt(canvas_->frame(), 0, 0) == 500u; }));
  // The GUI thread was busy elsewhere: 500 requests made one render.
  EXPECT_EQ(canvas_->render_count(), 1);
  EXPECT_EQ(canvas_->frame().size(), QSize(120, 80));
  testing::SaveScreenshot(canvas_->grab().toImage(), "pw_canvas_render");
}

TEST_F(PwCanvasTest, InputBecomesWindowMessages) {
  QTest::mouseClick(canvas_, Qt::LeftButton, Qt::ShiftModifier, QPoint(7, 33));
  auto down = Of(kWmLButtonDown);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(LParamX(down[0].l), 7);
  EXPECT_EQ(LParamY(down[0].l), 33);
  EXPECT_EQ(down[0].w, kMkLButton | kMkShift);
  ASSERT_EQ(Of(kWmLButtonUp).size(), 1u);
  QTest::mouseDClick(canvas_, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
  EXPECT_EQ(Of(kWmLButtonDblClk).size(), 1u);
  QTest::mouseClick(canvas_, Qt::RightButton, Qt::NoModifier, QPoint(1, 2));
  EXPECT_EQ(Of(kWmRButtonDown).size(), 1u);

  // An angle delta of -120 must come back from the high word still negative, with the key bits
  // alone in the low word.
  QWheelEvent wheel(QPointF(20, 30), canvas_->mapToGlobal(QPointF(20, 30)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(canvas_, &wheel);
  auto w = Of(kWmMouseWheel);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(WheelDelta(w[0].w), -120);
  EXPECT_EQ(w[0].w & 0xFFFF, kMkControl);
  EXPECT_EQ(LParamX(w[0].l), 20);
  EXPECT_EQ(LParamY(w[0].l), 30);

  QTest::keyClick(canvas_, Qt::Key_Down);
  QTest::keyClick(canvas_, Qt::Key_A);
  QTest::keyClick(canvas_, Qt::Key_PageUp);
  auto keys = Of(kWmKeyDown);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].w, static_cast<uintptr_t>(kVkDown));
  EXPECT_EQ(keys[1].w, static_cast<uintptr_t>('A'));
  EXPECT_EQ(keys[2].w, static_cast<uintptr_t>(kVkPrior));
  EXPECT_EQ(VirtualKeyOf(Qt::Key_5, Qt::KeypadModifier), kVkNumpad0 + 5);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_F5, Qt::NoModifier), kVkF1 + 4);

  // Negative positions (a drag out of the widget) keep their sign.
  EXPECT_EQ(LParamX(MakePointLParam(-5, -300)), -5);
  EXPECT_EQ(LParamY(MakePointLParam(-5, -300)), -300);
}

TEST_F(PwCanvasTest, AReleasedBindingGetsNoMoreCalls) {
  int renders = 0;
  canvas_->SetRenderer([&](QSize) {
    ++renders;
    return QImage();
  });
  // Delivers what show left queued before the log is cleared; otherwise such a message could be
  // taken for one sent after Release.
  testing::PumpEvents();
  messages_.clear();
  binding_->Release();
  canvas_->RequestRender();
  canvas_->RenderNow();
  QTest::mouseClick(canvas_, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  testing::PumpEvents();
  EXPECT_EQ(renders, 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PwCanvasTest, DeletionFromAnotherThreadHappensOnTheGuiThreadAndSkipsAGoneWidget) {
  QPointer<QWidget> w = canvas_.data();
  // join returns once the deletion is queued; the WaitFor below lets it run.
  std::thread([w] { DeleteOnGuiThread(w); }).join();
  EXPECT_FALSE(canvas_.isNull());  // not yet: queued to the GUI thread
  ASSERT_TRUE(WaitFor([&] { return canvas_.isNull(); }));

  auto* parent = new QWidget(host());
  QPointer<QWidget> child = new PwCanvas(binding_, parent);
  std::thread([child] { DeleteOnGuiThread(child); }).join();
  delete parent;  // the parent goes first, taking the child
  // The queued deletion runs now, with a pointer that is already null; a plain pointer would
  // delete the child twice.
  testing::PumpEvents();
  EXPECT_TRUE(child.isNull());
}

TEST(FrameHelpersTest, SwapIntsAndRaiseWindow) {
  int a = 1, b = 2;
  SwapInts(&a, &b, 3);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  QWidget parent;
  parent.resize(100, 100);
  auto* low = new QWidget(&parent);
  auto* high = new QWidget(&parent);
  low->setGeometry(1, 2, 30, 40);
  EXPECT_TRUE(RaiseWindow(low));
  // high was made later and so lay on top; raise moves low to the end of the parent's child list,
  // which is the topmost place.
  EXPECT_EQ(parent.children().last(), low);
  EXPECT_EQ(low->geometry(), QRect(1, 2, 30, 40));
  EXPECT_FALSE(RaiseWindow(nullptr));
  (void)high;
}

}  // namespace
}  // namespace plotwick
