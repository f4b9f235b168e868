// DispatchHostEvent: what the program does with each engine event, on the
// thread that delivers it (log lines on the writing thread, the others on
// the engine's dispatch thread). It never waits for the GUI thread:
//  - login flags are atomics of AppState, set here;
//  - control changes travel as copies through the feedback sink to the GUI
//    thread (OnFeedbackMessage), in order, never blocking; after the sink is
//    closed (the window is gone) they are dropped;
//  - log lines and trader errors go straight to the status bar, which may
//    be called from any thread;
//  - quotes go to QuoteRows on this thread;
//  - the automatic subscription after a login is handed to the subscribe
//    worker; the trader login (LoginTrade) returns at once.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class ObjectStatus;

namespace velquist {

class AppState;
class FeedbackSink;
class QuoteRows;

class HostEventDispatcher {
 public:
  struct Hooks {
    // Starts SubscribeBySettings on the subscribe worker.
    std::function<void()> autoSubscribe;
    // Logs in to the trader front (LoginTrade with the stored password).
    std::function<void()> loginTrade;
    // Sees every engine log line (GBK) on the writing thread; it must not
    // wait for the GUI thread.
    std::function<void(const char* gbk)> logLine;
  };

  HostEventDispatcher(AppState& state, FeedbackSink& sink, QuoteRows& rows, Hooks hooks);

  // The status bar the texts go to; null drops them (the last one is kept
  // and shown when a bar is set). GUI thread.
  void SetStatusBar(ObjectStatus* status);

  // One event; a and b as HostCallback gave them.
  void Dispatch(int code, intptr_t a, intptr_t b);

  // Shows a GBK text in the status bar (colour kept). Any thread.
  void ShowStatusText(const char* gbk);

 private:
  AppState& state_;
  FeedbackSink& sink_;
  QuoteRows& rows_;
  Hooks hooks_;

  std::mutex statusMutex_;  // guards status_ and pendingText_, not the bar's calls
  ObjectStatus* status_ = nullptr;
  std::string pendingText_;
};

}  // namespace velquist
