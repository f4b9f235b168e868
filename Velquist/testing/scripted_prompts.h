// Prompts for tests: records every prompt and answers from a script.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>

#include "Velquist/app/prompts.h"

namespace velquist::testing {

// Stands in for the program's dialogs by logging each prompt and answering from two queues, one
// for yes/no and one for folders. A test queues answers first, the code under test takes them in
// order through the overrides, and the test reads the log afterwards. One mutex covers both queues
// and the log, so prompts may come from another thread than the test's.
class ScriptedPrompts : public Prompts {
 public:
  // Answers for the next questions (front first); none left: false.
  void QueueAnswer(bool yes) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_.push_back(yes);
  }
  void QueueFolder(const QString& folder) {
    std::lock_guard<std::mutex> lock(mu_);
    folders_.push_back(folder);
  }
  // "message:<caption>|<text>", "question:...", "folder:..." in call order.
  QStringList Asked() const {
    std::lock_guard<std::mutex> lock(mu_);
    return asked_;
  }
  // Empties the log alone; answers still queued stay and go to the next prompts.
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    asked_.clear();
  }

  void Message(const QString& text, const QString& caption) override {
    std::lock_guard<std::mutex> lock(mu_);
    asked_ << QStringLiteral("message:") + caption + QLatin1Char('|') + text;
  }
  bool Question(const QString& text, const QString& caption) override {
    std::lock_guard<std::mutex> lock(mu_);
    asked_ << QStringLiteral("question:") + caption + QLatin1Char('|') + text;
    if (answers_.empty()) return false;
    bool a = answers_.front();
    answers_.pop_front();
    return a;
  }
  QString Folder(const QString& caption, const QString& start) override {
    std::lock_guard<std::mutex> lock(mu_);
    asked_ << QStringLiteral("folder:") + caption + QLatin1Char('|') + start;
    // With no folder queued the result is a null string, and the prompt is logged all the same.
    if (folders_.empty()) return QString();
    QString f = folders_.front();
    folders_.pop_front();
    return f;
  }

 private:
  mutable std::mutex mu_;
  std::deque<bool> answers_;
  std::deque<QString> folders_;
  QStringList asked_;
};

}  // namespace velquist::testing
