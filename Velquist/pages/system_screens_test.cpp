// The program's own wiring (CreateGlobals, MainWindowHooks) over the fake
// engine and the real component library: the system configuration page,
// the TDX group during an import and the sharing page's messages as a person
// sees them, saved as PNG files in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

#include "common/codepage.h"
#include "ostrevin/host_callback.h"
#include "plotwick/tab_group.h"
#include "Velquist/app/globals.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/main_window_factory.h"
#include "Velquist/testing/fake_engine.h"
#include "Velquist/testing/scripted_prompts.h"

namespace velquist {
namespace {

void Settle() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

QString ScreenshotPath(const QString& name) {
  QDir().mkpath(QStringLiteral(VELQUIST_SCREENSHOT_DIR));
  return QStringLiteral(VELQUIST_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
}

class SystemScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.ok());
    fake_.reset();
    ASSERT_TRUE(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/xdg").toUtf8());  // the autostart entry's home
    ProgramPaths paths;
    paths.configDir = dir_.path() + "/config";
    paths.dataHome = dir_.path() + "/data";
    paths.lockFile = dir_.path() + "/Velquist.lock";
    paths.engineLibrary = VELQUIST_FAKE_ENGINE;
    paths.plotwickLibrary = VELQUIST_REAL_PLOTWICK;
    MakePrivateDir(paths.configDir);
    auto prompts = std::make_unique<testing::ScriptedPrompts>();
    globals_ = CreateGlobals(paths, std::move(prompts));
    globals_->state.EditTexts([&](AppTexts& t) {
      t.DataPath = paths.dataHome + "/Ostrevin/";
      t.HttpKey = "Rk7mQ2xWp9LtY4bN";
    });
    ASSERT_TRUE(globals_->loader->IsLoaded());
    Settings& s = *globals_->settings;
    s.WriteSetting("IsAutoStartStopNight", "1");
    s.WriteSetting("IsAutoSubInstrument", "1");
    s.WriteSetting("IsStartSocketService", "1");
    s.WriteSetting("HttpServiceTypeID", "5");
    s.WriteSetting("http_codes", "cu2505,m2505");
    s.WriteSetting("TDXDataPath", dir_.path() + "/tdx");
    s.WriteSetting("TdxDayKlineToQvData", "1");
    s.WriteSetting("WindowToumindu", "20");
    globals_->state.NightRestartOn = true;
    globals_->state.AutoSubscribeOn = true;
    hooks_ = MainWindowHooks();
    hooks_.beforeInit(*globals_);
    InstallHostEventRoute(globals_->route.get());
    globals_->bridge->Init(paths.dataHome + "/ApiConData/", paths.dataHome + "/Ostrevin/", VelquistHostCallback);
    window_ = hooks_.makeMainWindow(*globals_);
    window_->show();
    Settle();
  }
  void TearDown() override {
    if (globals_) ExitCleanup(*globals_);
    InstallHostEventRoute(nullptr);
    window_.reset();
    qunsetenv("XDG_CONFIG_HOME");
  }
  MainWindow& W() { return *static_cast<MainWindow*>(window_.get()); }
  void Save(QWidget* w, const QString& name) {
    Settle();
    EXPECT_TRUE(w->grab().save(ScreenshotPath(name))) << name.toStdString();
  }
  void SaveMessage(const QString& caption, const QString& text, const QString& name) {
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, window_.get());
    box.show();
    Save(&box, name);
  }

  testing::FakeEngineControl fake_{VELQUIST_FAKE_ENGINE};
  QTemporaryDir dir_;
  std::unique_ptr<VelquistGlobals> globals_;
  ProgramHooks hooks_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(SystemScreensTest, SystemPageTdxImportAndMessages) {
  globals_->tab100->SelectItem(5);
  Settle();
  SystemPage& p = *W().systemPage;
  EXPECT_TRUE(p.nightRestart->isChecked());
  EXPECT_TRUE(W().restartTimer->isActive());
  EXPECT_EQ(p.httpType->currentText(), "Ticks");
  EXPECT_EQ(p.httpLink->text(), "Http://127.0.0.1:9713/?Key=Rk7mQ2xWp9LtY4bN&type=Ticks&InstrumentID=cu2505,m2505");
  p.notice->setText(QStringLiteral("收盘后数据中心维护30分钟"));
  Save(window_.get(), "system_page");

  globals_->tab100->SelectItem(4);
  W().dataCentrePage->tdxSync->click();
  EXPECT_FALSE(W().dataCentrePage->tdxSync->isEnabled());
  const std::string line = ostrevin::Utf8ToAnsi("QVAPI消息：通达信K线数据导入，合约[a2601]交易日:20260105周期：Min5当日新增记录：12。");
  fake_.raiseText(EventLogText, 0, line.c_str());
  Settle();
  EXPECT_FALSE(W().dataCentrePage->tdxProgress->text().isEmpty());
  Save(window_.get(), "data_centre_tdx_import");

  SaveMessage(QStringLiteral("设置Key提示："), QStringLiteral("Http共享数据服务Key只能由5-64个字母、数字或-._~组成！"),
              "message_http_key");
  SaveMessage(QStringLiteral("数据测试提示："), QStringLiteral("你将测试使用TCP连接获取数据，获取的数据请在日志中查看！"),
              "message_data_centre_test");
}

}  // namespace
}  // namespace velquist
