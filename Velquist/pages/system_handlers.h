// The handlers of the sharing services, the TDX import and the system
// configuration page, wired to the main window like PageHandlers: they fill
// the window's page hooks (the autostart box at restore, the test address
// at the first activation, the engine's TDX import lines).
//
// Make it after the MainWindow and before its controller (AddHooks goes into
// the controller's deps), then Attach the controller. JoinWorkers (also run
// by the destructor) waits for a running data-centre test.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "Velquist/pages/settings_access.h"

namespace velquist {

class AppState;
class Clock;
class FeedbackSink;
class MainWindow;
class MainWindowController;
class OstrevinBridge;
class Prompts;
class RestartRequest;
class SharingController;
class SystemPageController;
class UrlOpener;
struct PageHooks;

struct SystemHandlersDeps {
  MainWindow* window = nullptr;
  OstrevinBridge* bridge = nullptr;
  AppState* state = nullptr;
  SettingsAccess settings;
  Prompts* prompts = nullptr;
  FeedbackSink* sink = nullptr;
  UrlOpener* opener = nullptr;
  const Clock* clock = nullptr;
  RestartRequest* restart = nullptr;
  QString autostartPath;
  QString program;            // absolute path of the executable
  QStringList programArgs;    // what a session start passes
};

class SystemHandlers {
 public:
  explicit SystemHandlers(SystemHandlersDeps deps);
  ~SystemHandlers();
  SystemHandlers(const SystemHandlers&) = delete;
  SystemHandlers& operator=(const SystemHandlers&) = delete;

  void AddHooks(PageHooks& hooks);
  // The on-top state lives in the controller.
  void Attach(MainWindowController* controller) { controller_ = controller; }
  void JoinWorkers();

  SharingController& sharing() { return *sharing_; }
  SystemPageController& system() { return *system_; }

 private:
  MainWindowController* controller_ = nullptr;
  std::unique_ptr<SharingController> sharing_;
  std::unique_ptr<SystemPageController> system_;
};

}  // namespace velquist
