// Behaviour of the system-configuration page's "基本配置" and
// "无人值守(7*24)" groups, and the daily restart.
//
//  - Start with the session: the box shows whether the autostart entry
//    exists; ticking writes it (the program's absolute path and its
//    configuration folder), unticking deletes it. A failure is a status
//    line and the box shows the truth.
//  - File log, on top, transparency and the unattended flags are saved at
//    once; the file log and the restart flags act at once too.
//  - OnAutoRestartTimer (every second once a restart flag is on) reads the
//    China Standard Time hour and minute from the Clock and the guard
//    IsReStarRun: in the first 45 minutes of an hour the guard returns to
//    "0"; from minute 50 of 20:xx (night flag) or 08:xx (morning flag) with
//    no guard, RestartProgram runs.
//  - RestartProgram checks first (the program file resolves, the arguments
//    were kept; else a status line and the program stays up), writes the
//    guard, asks for the restart and closes the window the normal way; main
//    then starts the program again in the same process (restart.h).
//
// GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "Velquist/pages/settings_access.h"

class QCheckBox;

namespace velquist {

class AppState;
class Clock;
class FeedbackSink;
class MainWindow;
class OstrevinBridge;
class RestartRequest;

class SystemPageController : public QObject {
 public:
  struct Deps {
    MainWindow* window = nullptr;
    OstrevinBridge* bridge = nullptr;
    AppState* state = nullptr;
    SettingsAccess settings;
    FeedbackSink* sink = nullptr;     // status lines
    const Clock* clock = nullptr;
    RestartRequest* restart = nullptr;  // null: a restart is refused
    QString autostartPath;            // the entry's file
    QString program;                  // absolute path of the executable
    QStringList programArgs;          // what the entry passes (--config-dir DIR)
    // The window's stored on-top state and its toggle (the title bar's
    // "配置" toggles the same state).
    std::function<bool()> onTopState;
    std::function<void()> toggleOnTop;
  };

  explicit SystemPageController(Deps d);

  // The autostart box at window creation: whether the entry exists.
  void RestoreAutoRun();

  void OnAutoRunClicked(bool checked);
  void OnServiceLogClicked(bool checked);
  void OnTopMostClicked();
  void OnTransparencyChanged(int position);
  void OnRestartFlagClicked(QCheckBox* box, bool checked);
  void OnUnattendedFlagClicked(QCheckBox* box, bool checked);
  void OnAutoRestartTimer();
  // True when the restart is under way (the window is closing).
  bool RestartProgram();

 private:
  void Status(const QString& line);

  Deps d_;
  int64_t failedHour_ = -1;  // the hour whose restart failed its check
};

}  // namespace velquist
