// A test fixture for screenshots of the program's own window: its wiring
// (CreateGlobals, MainWindowHooks) over the fake engine and the real
// component library, settings and data in a temporary folder. The including
// target defines VELQUIST_REAL_PLOTWICK and VELQUIST_SCREENSHOT_DIR.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

#include "Velquist/app/globals.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/main_window_factory.h"
#include "Velquist/app/program_paths.h"
#include "Velquist/engine_link/host_events.h"
#include "Velquist/testing/fake_engine.h"
#include "Velquist/testing/scripted_prompts.h"
#include "Velquist/testing/screenshots.h"

namespace velquist::testing {

class ScreensTest : public ::testing::Test {
 protected:
  // A fresh fake engine and folder; the test sets up the fake's answers,
  // then calls OpenGlobals.
  void SetUp() override {
    ASSERT_TRUE(fake_.ok());
    fake_.reset();
    ASSERT_TRUE(dir_.isValid());
  }
  // As the program ends: the exit routine, then the window goes.
  void TearDown() override {
    if (globals_) ExitCleanup(*globals_);
    InstallHostEventRoute(nullptr);
    window_.reset();
  }

  // The program's globals over the folder (scripted prompts), with the
  // data folder in it and httpKey as the HTTP key. The test then writes its
  // settings and calls ShowWindow.
  void OpenGlobals(const QString& httpKey) {
    paths_.configDir = dir_.path() + "/config";
    paths_.dataHome = dir_.path() + "/data";
    paths_.lockFile = dir_.path() + "/Velquist.lock";
    paths_.engineLibrary = VELQUIST_FAKE_ENGINE;
    paths_.plotwickLibrary = VELQUIST_REAL_PLOTWICK;
    MakePrivateDir(paths_.configDir);
    globals_ = CreateGlobals(paths_, std::make_unique<ScriptedPrompts>());
    globals_->state.EditTexts([&](AppTexts& t) {
      t.DataPath = paths_.dataHome + "/Ostrevin/";
      t.HttpKey = httpKey;
    });
    ASSERT_TRUE(globals_->loader->IsLoaded());
  }
  // The main window as the program makes it, shown and drawn;
  // beforeWindow runs once the engine-event handler is in place.
  void ShowWindow(const std::function<void()>& beforeWindow = {}) {
    hooks_ = MainWindowHooks();
    hooks_.beforeInit(*globals_);
    if (beforeWindow) beforeWindow();
    window_ = hooks_.makeMainWindow(*globals_);
    window_->show();
    Settle();
  }

  MainWindow& W() { return *static_cast<MainWindow*>(window_.get()); }
  // w as a person sees it, once it is drawn.
  void Save(QWidget* w, const QString& name) {
    Settle();
    EXPECT_TRUE(w->grab().save(ScreenshotPath(name))) << name.toStdString();
  }

  FakeEngineControl fake_{VELQUIST_FAKE_ENGINE};
  QTemporaryDir dir_;
  ProgramPaths paths_;
  std::unique_ptr<VelquistGlobals> globals_;
  ProgramHooks hooks_;
  std::unique_ptr<QWidget> window_;
};

}  // namespace velquist::testing
