// Hands messages from any thread to the GUI thread.
//
// Post() copies nothing itself (the caller passes its own copy of any text or
// record as a QByteArray), queues the message and returns at once: it never
// waits for the GUI thread, whatever that thread is doing. Messages are
// delivered on the GUI thread, one at a time, in the order Post() queued them
// (so per posting thread in that thread's order), to the handler set with
// SetHandler(). A message that arrives while no handler is set is dropped.
// After Close() every Post() is dropped and nothing more is delivered.
//
// Make the sink on the GUI thread, after QApplication and before anything
// can post (the engine's Init); it must outlive every poster.
#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace velquist {

struct FeedbackMessage {
  int code = 0;         // an engine event code, or a program code such as 8001
  intptr_t value = 0;   // a number; never an address (addresses die with the call)
  QByteArray payload;   // the poster's copy of a text (GBK) or a record
};

// Velquist's own log lines travel as code 74400 (the engine's log-line code)
// with the GBK line as payload, so they reach the status bar like the
// engine's.
constexpr int kLogLineCode = 74400;

class FeedbackSink {
 public:
  using Handler = std::function<void(const FeedbackMessage&)>;

  FeedbackSink();
  ~FeedbackSink();
  FeedbackSink(const FeedbackSink&) = delete;
  FeedbackSink& operator=(const FeedbackSink&) = delete;

  // GUI thread. Replaces the handler; an empty one drops messages.
  void SetHandler(Handler handler);

  // Any thread; never blocks on the GUI thread.
  void Post(int code, intptr_t value, QByteArray payload = QByteArray());
  // A log line of the program's own (UTF-8 source text), as code 74400.
  void PostLog(const QString& line);

  // Any thread. Drops queued and later messages.
  void Close();

  // GUI thread: delivers what is queued now (tests; the event loop does it
  // by itself).
  void DeliverQueued();

 private:
  QObject context_;  // lives on the GUI thread; delivery runs in its queue
  std::mutex mutex_;
  std::deque<FeedbackMessage> queue_;
  bool scheduled_ = false;
  bool closed_ = false;
  Handler handler_;  // GUI thread only
};

}  // namespace velquist
