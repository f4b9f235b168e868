// The questions the program asks its user, behind one seam so tests can
// script the answers.
//
// QtPrompts shows a dialog when called on the GUI thread. On any other
// thread it shows nothing: the text goes to the feedback sink as a log line
// and the answer is "no" (Question false, Folder empty), so a worker thread
// never waits for a person. On the offscreen platform (nobody can see or
// answer a dialog) it does the same on the GUI thread and also writes the
// text to stderr.
#pragma once

#include <QString>

namespace velquist {

class FeedbackSink;

class Prompts {
 public:
  virtual ~Prompts() = default;
  // An information box with one OK button.
  virtual void Message(const QString& text, const QString& caption) = 0;
  // A yes/no question; true only for yes.
  virtual bool Question(const QString& text, const QString& caption) = 0;
  // A folder chooser starting at start; the chosen absolute folder, or ""
  // when cancelled.
  virtual QString Folder(const QString& caption, const QString& start) = 0;
};

class QtPrompts : public Prompts {
 public:
  // sink receives the off-GUI-thread texts; it must outlive this object.
  explicit QtPrompts(FeedbackSink& sink) : sink_(sink) {}

  void Message(const QString& text, const QString& caption) override;
  bool Question(const QString& text, const QString& caption) override;
  QString Folder(const QString& caption, const QString& start) override;

 private:
  // True when a dialog can be shown: GUI thread, a visible platform.
  bool CanAsk() const;
  void LogInstead(const QString& caption, const QString& text);

  FeedbackSink& sink_;
};

}  // namespace velquist
