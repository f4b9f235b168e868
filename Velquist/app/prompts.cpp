#include "Velquist/app/prompts.h"

#include "Velquist/app/feedback_sink.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace velquist {

bool QtPrompts::OnGuiThread() const {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void QtPrompts::LogInstead(const QString& caption, const QString& text) {
  sink_.PostLog(caption + text);
}

void QtPrompts::Message(const QString& text, const QString& caption) {
  if (!OnGuiThread()) return LogInstead(caption, text);
  QMessageBox::information(QApplication::activeWindow(), caption, text, QMessageBox::Ok);
}

bool QtPrompts::Question(const QString& text, const QString& caption) {
  if (!OnGuiThread()) {
    LogInstead(caption, text);
    return false;
  }
  return QMessageBox::question(QApplication::activeWindow(), caption, text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString QtPrompts::Folder(const QString& caption, const QString& start) {
  if (!OnGuiThread()) {
    LogInstead(caption, QString());
    return QString();
  }
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, start);
}

}  // namespace velquist
