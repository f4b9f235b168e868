// The system configuration page: start with the session, file log, on
// top, transparency, the unattended flags and the daily restart's timer.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdlib>
#include <ctime>

#include "Velquist/app/autostart.h"
#include "Velquist/pages/system_fixture.h"

namespace velquist {
namespace {

// What a desktop reads back from an Exec value: the string escapes first,
// then the quoting (the two steps a desktop takes).
QStringList ParseExec(const QString& value) {
  // First pass, the string escapes. An unknown escape yields the character itself, so two
  // backslashes become one and a backslash at the very end stays as it is.
  QString s;
  for (int i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const QChar n = value[++i];
      s += n == 's' ? QChar(' ') : n == 'n' ? QChar('\n') : n == 't' ? QChar('\t') : n == 'r' ? QChar('\r') : n;
    } else {
      s += value[i];
    }
  }
  QStringList args;
  QString cur;
  // any records that an argument has begun. A quoted empty argument is therefore kept, while
  // several spaces in a row add nothing.
  bool quoted = false, any = false;
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (quoted) {
      // Backslash and "%%" are undone inside quotes only. The file text \\"hi\\" left the first
      // pass as \"hi\" and becomes "hi" here.
      if (c == '\\' && i + 1 < s.size()) cur += s[++i];
      else if (c == '"') quoted = false;
      else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') cur += s[++i];
      else cur += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ') {
      if (any) args << cur;
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) args << cur;
  return args;
}

// Takes the first line that starts with the five characters "Exec=". Without one the result is a
// null string, which ParseExec turns into an empty list, so a comparison with real arguments
// fails.
QString ExecLine(const QByteArray& entry) {
  for (const QByteArray& line : entry.split('\n'))
    if (line.startsWith("Exec=")) return QString::fromUtf8(line.mid(5));
  return QString();
}

TEST(AutostartEntryTest, ExecArgumentsAreQuotedForDesktopEntries) {
  // The expected text carries both layers. A backslash is doubled by the quoting and doubled again
  // by the string escape, giving four; "$" gains one backslash from the quoting, which the escape
  // turns into two; "%" is only doubled.
  const struct {
    const char* arg;
    const char* quoted;
  } cases[] = {
      {"/opt/velquist/bin/Velquist", R"("/opt/velquist/bin/Velquist")"},
      {"/home/a b/Velquist", R"("/home/a b/Velquist")"},
      {"/tmp/100%/Velquist", R"("/tmp/100%%/Velquist")"},
      {R"(/tmp/say "hi")", R"("/tmp/say \\"hi\\"")"},
      {"/tmp/$HOME", R"("/tmp/\\$HOME")"},
      {"/tmp/`id`", R"("/tmp/\\`id\\`")"},
      {R"(/tmp/back\slash)", R"("/tmp/back\\\\slash")"},
      {"/tmp/中文", R"("/tmp/中文")"},
  };
  for (const auto& c : cases) {
    const QString arg = QString::fromUtf8(c.arg);
    EXPECT_EQ(DesktopExecArgument(arg), QString::fromUtf8(c.quoted)) << c.arg;
  }
  // A program and folder with a space, "%" and a quote come back whole.
  const QString program = QString::fromUtf8("/opt/My Apps/100% \"real\"/Velquist");
  const QStringList args = {"--config-dir", QString::fromUtf8("/home/u/配置 $x\\y")};
  QByteArray entry;
  ASSERT_TRUE(AutostartEntry(program, args, &entry));
  EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\nName=OstrevinService\nExec="));
  // Comparing the parsed arguments checks the meaning of the line, so this holds for any spelling
  // that a desktop would read back the same way.
  EXPECT_EQ(ParseExec(ExecLine(entry)), QStringList{program} + args);
  // A line break cannot be carried by an Exec line.
  EXPECT_FALSE(AutostartEntry(program, {"--config-dir", "/tmp/a\nb"}, &entry));
}

// Gives each test a restart request made from a complete argument list, so Check has a program and
// arguments to work with. A test that needs a failing check replaces restart_ before it calls
// Open.
class SystemPageTest : public testing::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    const char* argv[] = {"Velquist", "--config-dir", "/tmp/x", nullptr};
    restart_ = std::make_unique<RestartRequest>(3, const_cast<char**>(argv));
  }
  // Plays a second start inside one test: the stored settings and the entry file stay, and the
  // window and its handlers are made afresh. The handlers go first because they work on the
  // window's widgets.
  void Reopen() {
    handlers_.reset();
    window_.reset();
    Open();
  }
  // A missing file and an empty one both give an empty array, so tests that care about existence
  // ask QFile::exists.
  QByteArray Autostart() {
    QFile f(AutostartFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(SystemPageTest, TheAutostartBoxShowsAndWritesTheEntry) {
  // Default "1", no entry: the box shows what the session will do.
  Open();
  EXPECT_FALSE(Page().autoRun->isChecked());
  EXPECT_FALSE(state_.AutoRunOn.load());
  EXPECT_EQ(Ini("IsAutoRun"), "");  // start-up writes nothing

  // The controller keeps its own copy of the program path from its construction, so a changed
  // program_ takes effect only after Reopen.
  program_ = QString::fromUtf8("/opt/My Apps/100% \"v\"/Velquist");
  Reopen();
  Page().autoRun->click();
  EXPECT_EQ(Ini("IsAutoRun"), "1");
  EXPECT_TRUE(state_.AutoRunOn.load());
  const QByteArray entry = Autostart();
  EXPECT_EQ(ParseExec(ExecLine(entry)), (QStringList{program_, "--config-dir", dir_.path()}));
  EXPECT_TRUE(QDir(QFileInfo(AutostartFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden).size() == 1)
      << "no temporary file is left beside the entry";

  // Unticked with a stored "1", the entry exists: the box follows the entry.
  settings_->WriteSetting("IsAutoRun", "0");
  Reopen();
  EXPECT_TRUE(Page().autoRun->isChecked());
  // The box came up ticked from the entry in spite of the stored "0", so this click unticks it and
  // deletes the file.
  Page().autoRun->click();
  EXPECT_FALSE(QFile::exists(AutostartFile()));
  EXPECT_EQ(Ini("IsAutoRun"), "0");
  Page().autoRun->click();
  // Writing again must give the same bytes as the first time, so the entry depends on the program
  // and its arguments alone.
  EXPECT_EQ(Autostart(), entry);
}

TEST_F(SystemPageTest, AnEntryThatCannotBeWrittenLeavesTheBoxUnticked) {
  QDir().mkpath(dir_.path() + "/xdg");
  // A plain file in the folder's place makes the write fail for every user, including root, whom
  // permission bits would not stop.
  QFile blocker(dir_.path() + "/xdg/autostart");  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Open();
  Page().autoRun->click();
  EXPECT_FALSE(Page().autoRun->isChecked());
  EXPECT_EQ(Ini("IsAutoRun"), "0");
  const QStringList lines = StatusLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().startsWith("Velquist错误：开机自动启动项写入失败：")) << lines.last().toStdString();
}

TEST_F(SystemPageTest, FileLogTransparencyAndOnTop) {
  Open();
  window_->show();
  // The result is dropped on purpose: reading the calls here keeps those of the start-up out of
  // the check that follows.
  Calls();
  Page().fileLog->click();  // restored ticked (the default)
  EXPECT_EQ(CallsNamed("SetFileLog"), QStringList{"SetFileLog(0)"});
  EXPECT_EQ(Ini("IsWriteServiceLog"), "0");
  EXPECT_FALSE(state_.FileLogOn.load());

  for (auto [position, alpha] : {std::pair{55, 200}, {200, 55}, {1, 254}}) {
    Page().opacity->setValue(position);
    // windowOpacity is a fraction, so it is scaled back and rounded before the comparison.
    // Position 55 gives alpha 200, held as about 0.784, and 0.784 times 255 rounds to 200.
    EXPECT_EQ(qRound(window_->windowOpacity() * 255), alpha) << position;
    EXPECT_EQ(Ini("WindowToumindu"), QString::number(position));
  }
  EXPECT_EQ(Page().opacity->pageStep(), 5);
  EXPECT_EQ(Page().opacity->tickInterval(), 20);

  ASSERT_FALSE(controller_->AlwaysOnTop());
  Page().onTop->click();
  EXPECT_EQ(Ini("WindowUpDown"), "1");
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(Page().onTop->isChecked());
  Page().onTop->click();
  EXPECT_EQ(Ini("WindowUpDown"), "0");
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(Page().onTop->isChecked());
  // The title bar's button toggles the same state; the box then follows it.
  window_->titleBar->onTop->click();
  EXPECT_TRUE(controller_->AlwaysOnTop());
  // The click toggles the stored state from on to off, and the handler then copies that state to
  // the box. Both end up off whatever tick the box had before the click.
  Page().onTop->click();
  EXPECT_FALSE(controller_->AlwaysOnTop());
  EXPECT_FALSE(Page().onTop->isChecked());
}

TEST_F(SystemPageTest, UnattendedFlagsAreStoredAndTheRestartFlagsStartTheTimer) {
  Open();
  ASSERT_FALSE(window_->restartTimer->isActive());
  Calls();
  Page().autoUpdateProducts->click();
  Page().autoUpdateMain->click();
  Page().autoSubscribe->click();
  EXPECT_EQ(Ini("IsAutoUpProInstru"), "1");
  EXPECT_EQ(Ini("IsAutoUpMainSecend"), "1");
  EXPECT_EQ(Ini("IsAutoSubInstrument"), "1");
  EXPECT_TRUE(state_.AutoUpdateProductsOn && state_.AutoUpdateMainOn && state_.AutoSubscribeOn);
  EXPECT_TRUE(Calls().isEmpty());  // nothing reaches the engine
  // The three flags above are stored without starting the timer; a restart flag is what starts it.
  EXPECT_FALSE(window_->restartTimer->isActive());

  Page().morningRestart->click();
  EXPECT_EQ(Ini("IsAutoStartStopMorning"), "1");
  EXPECT_TRUE(state_.MorningRestartOn.load());
  EXPECT_TRUE(window_->restartTimer->isActive());
  EXPECT_EQ(window_->restartTimer->interval(), 1000);
  Page().morningRestart->click();  // unticking leaves the timer running
  EXPECT_EQ(Ini("IsAutoStartStopMorning"), "0");
  EXPECT_TRUE(window_->restartTimer->isActive());
}

// The restart windows in China Standard Time, whatever the machine's zone.
TEST_F(SystemPageTest, TheTimerRestartsOncePerWindowAndRearmsTheGuard) {
  const char* oldTz = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = oldTz ? oldTz : "";
  // New York is 13 hours behind China in December, so 20:50 there is 07:50 here. Code that read
  // the machine's local hour would miss the window and fail the rows.
  setenv("TZ", "America/New_York", 1);
  tzset();
  Open();
  window_->show();
  struct Step {
    bool night, morning;
    int hour, minute;
    const char* guardBefore;  // nullptr: missing
    bool restarts;
    const char* guardAfter;
  };
  // Each row sets its own flags, guard and time, so the rows stand alone. They cover the minutes
  // on both sides of the limits: 49 and 50 for the window, 44 for clearing the guard.
  const Step steps[] = {
      {true, false, 20, 49, "0", false, "0"},
      {true, false, 20, 50, "0", true, "1"},
      {true, false, 20, 55, "1", false, "1"},  // the restarted program
      {true, false, 20, 59, "1", false, "1"},
      {true, false, 21, 0, "1", false, "0"},
      {true, false, 20, 50, nullptr, true, "1"},
      {true, false, 8, 50, "0", false, "0"},   // the morning window is off
      {false, true, 8, 50, "0", true, "1"},
      {false, true, 7, 30, "1", false, "0"},   // an old guard is cleared
      {false, true, 8, 50, "0", true, "1"},
      {false, false, 20, 50, "1", false, "1"}, // both off: nothing, guard untouched
      {false, false, 7, 30, "1", false, "1"},
      {true, true, 8, 59, "0", true, "1"},
      {true, true, 20, 44, "1", false, "0"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.hour << ":" << s.minute << " guard " << (s.guardBefore ? s.guardBefore : "-"));
    state_.NightRestartOn = s.night;
    state_.MorningRestartOn = s.morning;
    settings_->WriteSetting("IsReStarRun", s.guardBefore ? s.guardBefore : "");
    clock_.SetCst(2026, 12, 28, s.hour, s.minute, 30);
    // A row that restarts leaves the request set and the window closed. Both are undone here, or
    // the next row would see the old outcome.
    restart_->Cancel();
    window_->show();
    // Called directly, so the result depends on the test's clock and not on waiting for real
    // seconds.
    System().OnAutoRestartTimer();
    EXPECT_EQ(restart_->requested(), s.restarts);
    EXPECT_EQ(window_->isVisible(), !s.restarts);
    EXPECT_EQ(Ini("IsReStarRun"), s.guardAfter);
  }
  // The zone belongs to the whole process, so later tests need it back. An unset TZ is removed
  // again, since an empty one would mean UTC.
  if (oldTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST_F(SystemPageTest, ARestartThatFailsItsCheckKeepsTheProgramUp) {
  const char* argv[] = {"Velquist", nullptr};
  restart_ = std::make_unique<RestartRequest>(1, const_cast<char**>(argv), "/nonexistent/Velquist");
  Open();
  window_->show();
  state_.NightRestartOn = true;
  clock_.SetCst(2026, 12, 28, 20, 50, 0);
  System().OnAutoRestartTimer();
  EXPECT_FALSE(restart_->requested());
  EXPECT_TRUE(window_->isVisible());
  // The check comes before the guard is written, so a refused restart leaves no guard behind.
  EXPECT_EQ(Ini("IsReStarRun"), "");
  QStringList lines = StatusLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("Velquist错误：自动重启无法进行（程序文件/nonexistent/Velquist无法解析："))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith("），程序继续运行"));
  // Not again every second of the same window.
  clock_.SetCst(2026, 12, 28, 20, 51, 0);
  System().OnAutoRestartTimer();
  EXPECT_EQ(StatusLines().size(), 1);
  // No restart entry at all is refused the same way.
  QString why;
  EXPECT_FALSE(RestartRequest(0, nullptr).Check(&why));
  EXPECT_FALSE(why.isEmpty());
}

}  // namespace
}  // namespace velquist
