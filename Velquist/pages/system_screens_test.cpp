// The program's own wiring (CreateGlobals, MainWindowHooks) over the fake
// engine and the real component library: the system configuration page,
// the TDX group during an import and the sharing page's messages as a person
// sees them, saved as PNG files in the build folder.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "common/codepage.h"
#include "ostrevin/host_callback.h"
#include "plotwick/tab_group.h"
#include "Velquist/app/settings.h"
#include "Velquist/engine_link/host_events.h"
#include "Velquist/testing/screens_fixture.h"

namespace velquist {
namespace {

using testing::Settle;

class SystemScreensTest : public testing::ScreensTest {
 protected:
  void SetUp() override {
    // A fatal failure inside a called function returns from that function only. The macro stops
    // this one as well, so the later lines do not run on a half-built fixture.
    ASSERT_NO_FATAL_FAILURE(ScreensTest::SetUp());
    // Set before the globals are opened, so an autostart path looked up from then on lies in the
    // temporary folder and not in the user's own.
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/xdg").toUtf8());  // the autostart entry's home
    ASSERT_NO_FATAL_FAILURE(OpenGlobals("Rk7mQ2xWp9LtY4bN"));
    Settings& s = *globals_->settings;
    s.WriteSetting("IsAutoStartStopNight", "1");
    s.WriteSetting("IsAutoSubInstrument", "1");
    s.WriteSetting("IsStartSocketService", "1");
    s.WriteSetting("HttpServiceTypeID", "5");
    s.WriteSetting("http_codes", "cu2505,m2505");
    s.WriteSetting("TDXDataPath", dir_.path() + "/tdx");
    s.WriteSetting("TdxDayKlineToQvData", "1");
    s.WriteSetting("WindowToumindu", "20");
    // The globals already exist at this point, so the flags are set by hand beside their stored
    // values.
    globals_->state.NightRestartOn = true;
    globals_->state.AutoSubscribeOn = true;
    ShowWindow([&] {
      // The route is in place before Init hands over the callback, so an event raised at once has
      // somewhere to go.
      InstallHostEventRoute(globals_->route.get());
      globals_->bridge->Init(paths_.dataHome + "/ApiConData/", paths_.dataHome + "/Ostrevin/",
                             VelquistHostCallback);
    });
  }
  void TearDown() override {
    ScreensTest::TearDown();
    qunsetenv("XDG_CONFIG_HOME");
  }
  void SaveMessage(const QString& caption, const QString& text, const QString& name) {
    // Shown with show and not exec, which would block in its own event loop before the picture
    // could be saved.
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, window_.get());
    box.show();
    Save(&box, name);
  }
};

TEST_F(SystemScreensTest, SystemPageTdxImportAndMessages) {
  globals_->tab100->SelectItem(5);
  Settle();
  SystemPage& p = *W().systemPage;
  EXPECT_TRUE(p.nightRestart->isChecked());
  EXPECT_TRUE(W().restartTimer->isActive());
  EXPECT_EQ(p.httpType->currentText(), "Ticks");
  // The link joins the key given to OpenGlobals, the name of the stored type and the stored codes.
  EXPECT_EQ(p.httpLink->text(), "Http://127.0.0.1:9713/?Key=Rk7mQ2xWp9LtY4bN&type=Ticks&InstrumentID=cu2505,m2505");
  p.notice->setText(QStringLiteral("收盘后数据中心维护30分钟"));
  Save(window_.get(), "system_page");

  globals_->tab100->SelectItem(4);
  W().dataCentrePage->tdxSync->click();
  EXPECT_FALSE(W().dataCentrePage->tdxSync->isEnabled());
  // The engine sends its text in the ANSI code page, so the UTF-8 literal is converted before it
  // is raised.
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
