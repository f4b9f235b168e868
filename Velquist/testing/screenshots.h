// Where tests write the pictures a person looks at, and the pause that lets
// the window finish drawing first. The including target defines
// VELQUIST_SCREENSHOT_DIR, a folder of the build tree.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QThread>

namespace velquist::testing {

// The PNG file of that name in the screenshot folder, which is made first.
inline QString ScreenshotPath(const QString& name) {
  QDir().mkpath(QStringLiteral(VELQUIST_SCREENSHOT_DIR));
  return QStringLiteral(VELQUIST_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
}

// Lets the GUI thread deliver what is queued and repaint (about 0.3 s).
inline void Settle() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

}  // namespace velquist::testing
