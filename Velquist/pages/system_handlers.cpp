/*
 * Builds the sharing and system page controllers from one set of dependencies and links them to
 * the main window through hooks. The window controller arrives later through Attach, so callbacks
 * that need it look it up when they are called.
 */
#include "Velquist/pages/system_handlers.h"

#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/main_window_controller.h"
#include "Velquist/pages/sharing_controller.h"
#include "Velquist/pages/system_page_controller.h"

namespace velquist {

SystemHandlers::SystemHandlers(SystemHandlersDeps d) {
  SharingController::Deps s;
  s.page = d.window->systemPage;
  s.dataCentre = d.window->dataCentrePage;
  s.bridge = d.bridge;
  s.state = d.state;
  s.settings = d.settings;
  s.prompts = d.prompts;
  s.opener = d.opener;
  sharing_ = std::make_unique<SharingController>(std::move(s));

  SystemPageController::Deps c;
  c.window = d.window;
  c.bridge = d.bridge;
  c.state = d.state;
  c.settings = d.settings;
  c.sink = d.sink;
  c.clock = d.clock;
  c.restart = d.restart;
  c.autostartPath = d.autostartPath;
  c.program = d.program;
  c.programArgs = d.programArgs;
  // Before Attach, controller_ is null: the state reads as false and the toggle does nothing.
  c.onTopState = [this] { return controller_ && controller_->AlwaysOnTop(); };
  c.toggleOnTop = [this] {
    if (controller_) controller_->OnOnTopClicked();
  };
  system_ = std::make_unique<SystemPageController>(std::move(c));
}

// Joins while both controllers still exist, before the members are destroyed.
SystemHandlers::~SystemHandlers() { JoinWorkers(); }

void SystemHandlers::JoinWorkers() { sharing_->JoinTest(); }

void SystemHandlers::AddHooks(PageHooks& hooks) {
  hooks.restoreAutoRun = [this] { system_->RestoreAutoRun(); };
  hooks.buildHttpTestUrl = [this] { sharing_->BuildHttpTestUrl(); };
  // The earlier handler is copied and still gets every message except TDX import lines. The hooks
  // capture this, so they must not be called once this object is gone.
  auto previous = hooks.feedback;
  hooks.feedback = [this, previous](const FeedbackMessage& m) {
    if (m.code == kTdxImportLineCode)
      sharing_->OnTdxImportLine(m.payload);
    else if (previous)
      previous(m);
  };
}

}  // namespace velquist
