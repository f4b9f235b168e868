/*
 * Supports GUI tests in three ways: it probes images pixel by pixel, runs the event loop by hand,
 * and sets up a host window with a library context. The image searches all compare through
 * PixelAt, so colours are COLORREF values everywhere. WaitFor and PumpEvents also deliver deferred
 * deletes, which the fixture's teardown relies on.
 */
#include "Plotwick/testing/gui_testing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QThread>

#include "common/codepage.h"
#include "common/qt/colorref.h"

namespace plotwick::testing {

std::string ScreenshotFolder() { return PLOTWICK_SCREENSHOT_DIR; }

std::string SaveScreenshot(const QImage& image, const std::string& name) {
  QDir().mkpath(QString::fromStdString(ScreenshotFolder()));
  const std::string path = ScreenshotFolder() + "/" + name + ".png";
  return image.save(QString::fromStdString(path), "PNG") ? path : std::string();
}

uint32_t PixelAt(const QImage& image, int x, int y) {
  // No real pixel equals this value, because a COLORREF has a zero top byte.
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFFFFFFFFu;
  return ostrevin::ColorrefFromColor(image.pixelColor(x, y));
}

int CountPixels(const QImage& image, const QRect& area, uint32_t color) {
  int n = 0;
  const QRect a = area.intersected(image.rect());
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x)
      if (PixelAt(image, x, y) == color) ++n;
  return n;
}

bool AreaIs(const QImage& image, const QRect& area, uint32_t color) {
  // An empty or partly outside area fails instead of passing on the pixels that happen to exist.
  return !area.isEmpty() && image.rect().contains(area) && CountPixels(image, area, color) == area.width() * area.height();
}

QRect BoundsOf(const QImage& image, uint32_t color) {
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (PixelAt(image, x, y) == color) r |= QRect(x, y, 1, 1);
  return r;
}

QRect InkBounds(const QImage& image, uint32_t background) {
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (PixelAt(image, x, y) != background) r |= QRect(x, y, 1, 1);
  return r;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    // One last check, in case the condition came true just as time ran out.
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents alone can leave deleteLater objects waiting when no event loop is running, so
    // they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

void PumpEvents() {
  // Repeats because handling one event may post another.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

std::string Gbk(const char* utf8) { return ostrevin::Utf8ToAnsi(utf8); }

HostWindowTest::HostWindowTest()
    : context_(std::make_unique<LibraryContext>(folder_.path().toStdString())), host_(std::make_unique<QWidget>()) {
  context_->set_started(true);
  host_->resize(800, 600);
  host_->show();
}

HostWindowTest::~HostWindowTest() {
  // The window and its child widgets go first, while the context still exists.
  host_.reset();
  PumpEvents();
}

}  // namespace plotwick::testing
