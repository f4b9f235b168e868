// The program as a user runs it, for the end-to-end tests: the real engine
// and component libraries, settings and data in a temporary folder, and the
// simulated front in this process, so the thread checker watches the whole
// run.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "ctp/sim_front.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/globals.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/main_window_factory.h"
#include "Velquist/app/program_paths.h"
#include "Velquist/app/secret_store.h"
#include "Velquist/app/settings.h"
#include "Velquist/app/start_sequence.h"
#include "Velquist/engine_link/host_events.h"

namespace velquist::testing {

class EndToEndTest : public ::testing::Test {
 protected:
  // One setting a user made before the first start; section null is the
  // program's own.
  struct Setting {
    const char* key;
    QString value;
    const char* section = nullptr;
  };

  // The temporary folders and the started front.
  void SetUp() override;
  // As the program ends: the window closed, the exit routine, the window
  // deleted; then the front stops and the globals go.
  void TearDown() override;

  // Writes the front's two addresses (one market-data and one trader
  // front) and then settings into the program's Velquist.ini, sealing the
  // secrets under the folder's own key. Before StartProgram.
  void WriteSettings(std::initializer_list<Setting> settings);
  // Starts as the program's main does (globals, engine-event route, engine)
  // and shows the main window.
  void StartProgram();

  // Short names, as the test bodies read them; set by StartProgram.
  std::unique_ptr<VelquistGlobals> g;
  MainWindow* w = nullptr;  // the shown main window

 private:
  QTemporaryDir dir_;
  ProgramPaths paths_;
  std::unique_ptr<ostrevin::simfront::SimFront> front_;
  ProgramHooks hooks_;  // holds the window's runtime: outlives the globals
  std::unique_ptr<QWidget> window_;
};

// Pumps the GUI thread until done() holds or ms have passed; done() is
// tried about every 20 ms.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);  // conditions that ask the engine or a socket are not asked in a busy loop
  }
  return done();
}

inline void EndToEndTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  ostrevin::simfront::SimFrontConfig config;
  config.reference_dir = VELQUIST_CTP_DATA;
  front_ = std::make_unique<ostrevin::simfront::SimFront>(config);
  std::string error;
  ASSERT_TRUE(front_->Start(&error)) << error;

  paths_.configDir = dir_.path() + "/config";
  paths_.dataHome = dir_.path() + "/data";
  paths_.lockFile = dir_.path() + "/Velquist.lock";
  paths_.engineLibrary = VELQUIST_ENGINE_LIBRARY;
  paths_.plotwickLibrary = VELQUIST_PLOTWICK_LIBRARY;
  ASSERT_TRUE(MakePrivateDir(paths_.configDir));
  ASSERT_TRUE(MakePrivateDir(paths_.dataHome));
}

inline void EndToEndTest::TearDown() {
  if (window_) {
    window_->close();
    ExitCleanup(*g);
    InstallHostEventRoute(nullptr);
    window_.reset();
  }
  if (front_) front_->Stop();
  g.reset();  // before the temporary folder goes
  hooks_ = {};
}

inline void EndToEndTest::WriteSettings(std::initializer_list<Setting> settings) {
  FeedbackSink sink;
  QString error;
  auto secrets = SecretStore::Open(paths_.KeyFile().toStdString(), &error);
  ASSERT_TRUE(secrets) << error.toStdString();
  Settings s(paths_.IniFile(), paths_.dataHome, secrets.get(), &sink);
  auto write = [&](const Setting& one) {
    const bool written = one.section ? s.WriteSetting(one.key, one.value, one.section)
                                     : s.WriteSetting(one.key, one.value);
    EXPECT_TRUE(written) << one.key;
  };
  write({"DQHQHOSTNUM", "1", "DQHQHOST"});
  write({"HQHOST1", QString::fromStdString(front_->md_address()), "DQHQHOST"});
  write({"TRADEHOSTNUM", "1", "TRADEHOST"});
  write({"TRADEHOST1", QString::fromStdString(front_->td_address()), "TRADEHOST"});
  for (const Setting& one : settings) write(one);
}

inline void EndToEndTest::StartProgram() {
  hooks_ = MainWindowHooks();
  g = CreateGlobals(paths_);
  hooks_.beforeInit(*g);
  InstallHostEventRoute(g->route.get());
  StartEngine(*g);
  window_ = hooks_.makeMainWindow(*g);
  window_->show();
  w = static_cast<MainWindow*>(window_.get());
}

}  // namespace velquist::testing
