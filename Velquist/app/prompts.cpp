/*
 * Shows a dialog when someone can answer it, and otherwise logs the text and gives a negative
 * answer. Each prompt tests CanAsk() before it touches a widget, since Qt allows widgets on the
 * GUI thread alone.
 */
#include "Velquist/app/prompts.h"

#include "Velquist/app/feedback_sink.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdio>

namespace velquist {

bool QtPrompts::CanAsk() const {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() &&
         QGuiApplication::platformName() != QLatin1String("offscreen");
}

void QtPrompts::LogInstead(const QString& caption, const QString& text) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::fprintf(stderr, "%s%s\n", caption.toUtf8().constData(), text.toUtf8().constData());
  }
  // No separator is added, so a caption must bring its own: "提示：" and "同步缓存？" become "提示：同步缓存？".
  sink_.PostLog(caption + text);
}

void QtPrompts::Message(const QString& text, const QString& caption) {
  if (!CanAsk()) return LogInstead(caption, text);
  QMessageBox::information(QApplication::activeWindow(), caption, text, QMessageBox::Ok);
}

bool QtPrompts::Question(const QString& text, const QString& caption) {
  if (!CanAsk()) {
    LogInstead(caption, text);
    return false;
  }
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  // The program's own answers, whatever translations Qt has.
  box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
  box.button(QMessageBox::No)->setText(QStringLiteral("否"));
  // Escape or closing the window counts as the No button, the only one with a rejecting role, so
  // it gives false too.
  return box.exec() == QMessageBox::Yes;
}

QString QtPrompts::Folder(const QString& caption, const QString& start) {
  if (!CanAsk()) {
    LogInstead(caption, QString());
    return QString();
  }
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, start);
}

}  // namespace velquist
